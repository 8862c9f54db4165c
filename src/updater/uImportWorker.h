#pragma once

// ImportWorker runs one feed import at a time on a thread of its own, with a connection of its own to
// the database file, and reports back by Qt signals, all emitted on the thread that owns the worker (the
// window's), in the order of the import's reports, finished() last. The main connection, and its read-only
// flag, play no part: the window stays responsive and may read the old rows until the import commits.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "updater/uFeedBody.h"
#include "updater/uImport.h"

class QThread;

class ImportWorker : public QObject {
    Q_OBJECT
public:
    // Diagnostic log (WriteLog); may be empty. Called on the worker's thread.
    using DiagLog = std::function<void(const QString&)>;

    explicit ImportWorker(QObject* parent = nullptr);
    // Asks a running import to stop (it rolls back) and waits for its thread.
    ~ImportWorker() override;

    // Starts feed n's import of `body` on the database file `dbPath`; the body is kept until the import
    // has ended. Refused (false, nothing starts) while an import runs: re-entry is not possible.
    bool Start(int feed, const QString& dbPath, FeedBodyPtr body, DiagLog diagLog = {});
    bool Start(int feed, const QString& dbPath, QByteArray body, DiagLog diagLog = {}) {
        return Start(feed, dbPath, FeedBody::InMemory(std::move(body)), std::move(diagLog));
    }
    bool Running() const { return thread_ != nullptr; }
    // Asks the running import to stop between items; it rolls back and reports finished().
    void Cancel() { cancel_ = true; }

signals:
    // A line for the update window's log.
    void logLine(const QString& line);
    // A failure of the import, after its line went out by logLine.
    void failed(const UpdateFailure& failure);
    // The progress gauge. Item steps (3/4) arrive at most every few tens of milliseconds.
    void gaugeChanged(int value);
    // The import has ended and its thread is gone (Running() is false); result.downloads lists the
    // files to fetch. Delivered once per Start.
    void finished(const ImportResult& result);

private:
    void Done();

    std::unique_ptr<QThread> thread_;
    std::atomic<bool> cancel_{false};
    ImportResult result_;
};
