#pragma once

// `ArchiveWorker`: the work of the unpacking that grows with an archive's members (reading its listing,
// checking, measuring, moving and removing its files), run away from the window's thread.

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QThread;

// Runs pieces of work one after another on a thread of its own; each one's done follows on the thread
// that owns the worker, by a queued call, once the work has returned. The work is told when it should
// stop (Cancel) and looks at that between its steps.
class ArchiveWorker : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(const std::atomic<bool>& cancelled)>;
    explicit ArchiveWorker(QObject* parent = nullptr);
    // Cancel.
    ~ArchiveWorker() override;

    // Queues work; done (may be empty) follows once it has returned, unless Cancel comes first. Neither
    // may throw.
    void Run(Work work, std::function<void()> done = {});
    // Work is running or queued.
    bool Busy() const { return thread_ != nullptr || !queue_.empty(); }
    // Tells the running work to stop, waits for it and drops the queue; no done follows for any of them.
    void Cancel();

private:
    struct Job {
        Work work;
        std::function<void()> done;
    };
    void StartNext();
    void Ended(unsigned generation);

    std::deque<Job> queue_;
    std::unique_ptr<QThread> thread_;
    std::function<void()> done_; // of the running work
    std::atomic<bool> cancelled_{false};
    unsigned generation_ = 0; // a Cancel makes the ends already posted stale
};
