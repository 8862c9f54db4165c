/*
 * Runs one feed import on a thread of its own and hands its reports back to the worker's thread as
 * queued signals. Start builds the thread around a SignalSink whose callbacks post logLine, failed
 * and gaugeChanged onto the worker through invokeMethod. The thread then opens a Connection of its
 * own and calls RunImport, and an exception becomes a failure report and an error result. The
 * thread stores its result in result_ and queues Done as its last step. Done waits for the thread,
 * releases it and emits finished, so finished comes after every report posted before it. cancel_
 * is shared between the worker and the sink, which reads it in Cancelled().
 */
#include "updater/uImportWorker.h"

#include <QElapsedTimer>
#include <QThread>

#include "database/uDatabase.h"
#include "updater/uUpdateTexts.h"

namespace {

// Forwards an import's reports to the worker's signals, each posted to the worker's own thread so that
// every signal is emitted there, in order, whatever the connection type. Item steps of the gauge are thinned
// out so that a feed of a million items does not flood the window's event queue.
class SignalSink : public ImportSink {
public:
    SignalSink(std::atomic<bool>* cancel, ImportWorker::DiagLog diag, std::function<void(const QString&)> log,
               std::function<void(const UpdateFailure&)> failed, std::function<void(int)> gauge)
        : cancel_(cancel), diag_(std::move(diag)), log_(std::move(log)), failed_(std::move(failed)),
          gauge_(std::move(gauge)) {
        clock_.start();
    }
    void Log(const QString& line) override { log_(line); }
    void Failed(const UpdateFailure& failure) override {
        log_(failure.text);
        failed_(failure);
    }
    void Gauge(int value) override {
        // Only item steps are thinned. Any other value passes at once and restarts the clock, so
        // an item step 10 ms after the last forwarded value is dropped, while one 40 ms or more
        // after it goes through.
        const bool itemStep = value == gauge::kItemStarted || value == gauge::kItemEnded;
        if (itemStep && clock_.elapsed() < kItemGaugeEveryMs)
            return;
        clock_.restart();
        gauge_(value);
    }
    void WriteLog(const QString& text) override {
        if (diag_)
            diag_(text);
    }
    bool WriteLogEnabled() const override { return static_cast<bool>(diag_); }
    bool Cancelled() override { return cancel_->load(); }

private:
    static constexpr qint64 kItemGaugeEveryMs = 40;
    std::atomic<bool>* cancel_;
    ImportWorker::DiagLog diag_;
    std::function<void(const QString&)> log_;
    std::function<void(const UpdateFailure&)> failed_;
    std::function<void(int)> gauge_;
    QElapsedTimer clock_;
};

} // namespace

ImportWorker::ImportWorker(QObject* parent) : QObject(parent) {}

ImportWorker::~ImportWorker() {
    if (thread_) {
        // Setting the flag before the wait lets the import stop early instead of holding the
        // destructor for the whole feed.
        cancel_ = true;
        thread_->wait();
    }
}

bool ImportWorker::Start(int feed, const QString& dbPath, FeedBodyPtr body, DiagLog diagLog) {
    if (thread_ || !body)
        return false;
    cancel_ = false;
    // Reset before the thread exists. The thread writes result_ once, and Done reads it only after
    // wait, so the two threads never touch it at the same time.
    result_ = ImportResult();
    thread_.reset(QThread::create([this, feed, dbPath, body = std::move(body), diagLog = std::move(diagLog)] {
        SignalSink sink(
            &cancel_, diagLog,
            [this](const QString& line) {
                QMetaObject::invokeMethod(
                    this, [this, line] { emit logLine(line); }, Qt::QueuedConnection);
            },
            [this](const UpdateFailure& failure) {
                QMetaObject::invokeMethod(
                    this, [this, failure] { emit failed(failure); }, Qt::QueuedConnection);
            },
            [this](int value) {
                QMetaObject::invokeMethod(
                    this, [this, value] { emit gaugeChanged(value); }, Qt::QueuedConnection);
            });
        ImportResult result;
        try {
            Connection connection;
            connection.SetDatabase(dbPath);
            connection.Connect();
            result = RunImport(feed, connection, body->Bytes(), sink);
        } catch (const std::exception& e) {
            result.feed = feed;
            result.error = QString::fromUtf8(e.what());
            // Sent through the sink so that the failure's line goes out by logLine before failed,
            // as for failures the import reports itself.
            sink.Failed(updtext::ImportFailure(feed, result.error));
        }
        result_ = std::move(result);
        // Queued to the worker's thread. Done waits for this lambda to return before it reads
        // result_.
        QMetaObject::invokeMethod(this, &ImportWorker::Done, Qt::QueuedConnection);
    }));
    thread_->start();
    return true;
}

void ImportWorker::Done() {
    if (!thread_)
        return;
    // The thread has queued Done as its last step, so this wait only covers its return.
    thread_->wait();
    thread_.reset();
    // Moved out and reset, so the next Start begins from an empty result while finished carries
    // this one.
    const ImportResult result = std::move(result_);
    result_ = ImportResult();
    emit finished(result);
}
