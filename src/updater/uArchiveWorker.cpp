/*
 * Runs queued jobs one at a time, each on a fresh QThread. Run queues and StartNext launches the
 * front job. The thread posts Ended back to the worker's own thread, which joins it, calls done
 * and starts the next job. Cancel raises a generation counter, so an Ended already posted by a
 * cancelled job does nothing.
 */
#include "updater/uArchiveWorker.h"

#include <QThread>

ArchiveWorker::ArchiveWorker(QObject* parent) : QObject(parent) {}

ArchiveWorker::~ArchiveWorker() {
    Cancel();
}

void ArchiveWorker::Run(Work work, std::function<void()> done) {
    queue_.push_back({std::move(work), std::move(done)});
    if (!thread_)
        StartNext();
}

void ArchiveWorker::StartNext() {
    if (queue_.empty())
        return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    done_ = std::move(job.done);
    cancelled_ = false;
    const unsigned generation = generation_;
    thread_.reset(QThread::create([this, generation, work = std::move(job.work)]() mutable {
        try {
            work(cancelled_);
        } catch (...) {
        }
        work = nullptr; // what the work holds goes on this thread
        QMetaObject::invokeMethod(
            this, [this, generation] { Ended(generation); }, Qt::QueuedConnection);
    }));
    thread_->start();
}

void ArchiveWorker::Ended(unsigned generation) {
    if (generation != generation_ || !thread_)
        return;
    thread_->wait();
    thread_.reset();
    const std::function<void()> done = std::move(done_);
    done_ = nullptr;
    if (done) {
        try {
            done();
        } catch (...) {
        }
    }
    // A done that calls Run finds no thread and starts that job itself, so the next job is started
    // here only when none is running yet.
    if (!thread_)
        StartNext();
}

void ArchiveWorker::Cancel() {
    ++generation_;
    cancelled_ = true;
    if (thread_) {
        thread_->wait();
        thread_.reset();
    }
    done_ = nullptr;
    queue_.clear();
}
