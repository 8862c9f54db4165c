#pragma once

// Unpacking of article archives with the 7-Zip command line (`ArchiveUnpacker`), and the check of the
// archive's members (`ArchiveMember`, `CheckMembers`).

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QProcess;
class QTemporaryDir;

// One entry of an archive's listing.
struct ArchiveMember {
    QString path; // as the archive names it
    bool folder = false;
    bool link = false; // a symbolic or hard link
};

// Reads the members out of the technical listing of "7zz l -slt -ba".
std::vector<ArchiveMember> ParseListing(const QString& listing);

// Whether a member would land outside the output folder or is a link: an absolute path (also with a
// drive letter or a leading backslash), a ".." component, a link, or a path that passes through a
// link member of the same archive.
bool RefusedMember(const ArchiveMember& member, const std::vector<ArchiveMember>& all);

// The archiver: "info/7zz" or "info/7z" of the program folder when present, else "7zz" or "7z" on
// the PATH; empty when there is none.
QString FindArchiver(const QString& programFolder);

// Unpacks archives one after another into the program folder's "info/": each is listed first, then
// extracted with "x -y" into a staging folder inside "info/", and its members are moved from there into
// "info/", existing files overwritten. Members that are absolute, climb out with "..", are links or pass
// through a link are refused and left out. Never blocks: the archiver runs as a child process, never
// through a shell. Everything that goes wrong is told through the log callback.
class ArchiveUnpacker : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString programFolder; // ends with '/'
        // The archiver to run; empty: FindArchiver. A path that does not exist is a missing archiver.
        QString archiver;
        // A run of the archiver that takes longer is ended as failed.
        int timeoutMs = 10 * 60 * 1000;
    };
    // windowLog: a line for the update window's log; diagnostic: a line for the diagnostic log.
    ArchiveUnpacker(Options options, std::function<void(const QString&)> windowLog,
                    std::function<void(const QString&)> diagnostic, QObject* parent = nullptr);
    ~ArchiveUnpacker() override;

    // Queues the archive at path (a file below "info/"). Unpacked follows once for it.
    void Unpack(const QString& path);
    bool Idle() const;
    // Ends the archiver at once, removes the staging folder, drops the queue; nothing half-moved into
    // info/. No Unpacked follows for the archives dropped.
    void Stop();

signals:
    // path as given to Unpack; ok when the archiver ran to its end and the members were moved.
    void Unpacked(const QString& path, bool ok);

private:
    enum class Step { List, Extract };
    void StartNext();
    void RunArchiver(Step step, const QStringList& arguments);
    void OnArchiverEnded(int exitCode, bool crashed);
    void Extract(const QString& listing);
    bool MoveMembers();
    void Finish(bool ok);
    QString Name() const;

    Options options_;
    std::function<void(const QString&)> windowLog_;
    std::function<void(const QString&)> diagnostic_;
    QStringList queue_;
    QString current_;
    QString archiver_;
    Step step_ = Step::List;
    QProcess* process_ = nullptr;
    std::vector<ArchiveMember> members_;
    std::unique_ptr<QTemporaryDir> staging_;
};
