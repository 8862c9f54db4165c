#pragma once

// Unpacking of article archives with the system's 7-Zip command line (`ArchiveUnpacker`).

#include "updater/uArchiveLimits.h"
#include "updater/uArchiveListing.h"
#include "updater/uArchiveWorker.h"
#include "updater/uUpdateFailure.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QProcess;
class StagingFolder;

// Unpacks archives one after another into the program folder's "info/": each is listed first and refused
// whole when its sizes or its member count pass the limits; then it is extracted with "x -y" into a staging
// folder inside "info/", and its members are moved from there into "info/", existing files overwritten,
// without execute bits. Members that are absolute, climb out with "..", are links or pass through a link are
// refused and left out; Windows names ("stati\win.htm") land in their folder. An extraction that writes more
// than the listing announced is ended as refused. Never blocks: the archiver runs as a child process, never
// through a shell, and dies with the program; the work that grows with the members (the listing read and
// checked, the staging folder measured, the members moved, the staging folder removed) runs on a worker
// thread, in time linear in the members. Everything that goes wrong is told through the log callback; a
// run of refused members is named up to kNamedRefusals, then counted.
//
// The archiver is the system's (FindArchiver), never a program inside the program folder or the user's
// data folder: updates write there. A staging folder left by a killed program is removed on construction.
class ArchiveUnpacker : public QObject {
    Q_OBJECT
public:
    static constexpr int kNamedRefusals = 20;
    // A line for the window's log; a failure's line is also reported by Failed.
    struct LogLine {
        QString text;
        bool failure = false;
    };
    struct Options {
        QString programFolder; // ends with '/'
        // The archiver to run; empty: FindArchiver on the PATH. Either way it is refused inside the
        // folders that updates write (UpdateWrittenFolders). A path that does not exist is a missing
        // archiver.
        QString archiver;
        // A run of the archiver that takes longer is ended as failed.
        int timeoutMs = 10 * 60 * 1000;
        ArchiveLimits limits;
        // How often the staging folder is measured while the archiver extracts.
        int watchMs = 200;
    };
    // windowLog: a line for the update window's log; diagnostic: a line for the diagnostic log.
    ArchiveUnpacker(Options options, std::function<void(const QString&)> windowLog,
                    std::function<void(const QString&)> diagnostic, QObject* parent = nullptr);
    ~ArchiveUnpacker() override;

    // Queues the archive at path (a file below "info/"). Unpacked follows once for it, unless Stop comes
    // first.
    void Unpack(const QString& path);
    bool Idle() const;
    // Ends the archiver at once, removes the staging folder, drops the queue; nothing half-moved into
    // info/ (moves already under way are finished first). No Unpacked follows for the archive under way
    // nor for the dropped ones.
    void Stop();

signals:
    // path as given to Unpack; ok when the archiver ran to its end and the members were moved.
    void Unpacked(const QString& path, bool ok);
    // A failure of the archive under way, after its line went to the window's log: the archive refused
    // whole, not unpacked, a member refused or not written.
    void Failed(const UpdateFailure& failure);

private:
    enum class Step { List, Extract };
    // What the listing says, read on the worker.
    struct Plan;
    QString Archiver() const;
    void StartNext();
    void RunArchiver(Step step, const QStringList& arguments);
    void EndArchiver();
    void OnArchiverEnded(int exitCode, bool crashed);
    void Planned(Plan& plan);
    void Measure();
    void Land();
    void Finish(bool ok);
    void Log(const std::vector<LogLine>& lines);
    // A failure of the archive under way: its line to the window's log, then Failed.
    void Fail(const QString& line);
    QString Name() const;

    Options options_;
    std::function<void(const QString&)> windowLog_;
    std::function<void(const QString&)> diagnostic_;
    QStringList queue_;
    QString current_;
    QString archiver_;
    Step step_ = Step::List;
    QProcess* process_ = nullptr;
    QTimer watch_;
    std::shared_ptr<const std::vector<ArchiveMember>> members_; // those to extract and move
    qint64 listedBytes_ = 0;
    QElapsedTimer sinceMeasured_; // since the last measurement of the staging folder ended
    qint64 lastMeasureMs_ = 0;    // how long it took
    std::shared_ptr<StagingFolder> staging_;
    ArchiveWorker worker_; // the listing, the moves, the removal of staging folders
    ArchiveWorker meter_;  // the staging folder measured while the archiver extracts
};
