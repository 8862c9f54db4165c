#pragma once

// The staging folder an archive is extracted into before its members move into "info/"
// (`StagingFolder`), the moves out of it, written down before they are made (`WriteMoves`,
// `StagedMoves`), and what a killed program left behind (`RemoveLeftStaging`).

#include <QHash>
#include <QIODevice>
#include <QLockFile>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// "info/.unpack-XXXXXX", with the archiver's output folder "out" inside it. A lock file inside it tells
// that a running program uses it. Removed, with everything in it whatever bytes its names hold, when the
// object goes.
class StagingFolder {
public:
    // infoFolder ends with '/'.
    explicit StagingFolder(const QString& infoFolder);
    ~StagingFolder();
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    bool IsValid() const { return valid_; }
    QString Path() const { return dir_.path(); }
    QString Output() const { return dir_.path() + QStringLiteral("/out"); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QLockFile> lock_; // released before dir_ is removed
    bool valid_ = false;
};

// One file of a staging folder and where it goes: relative to the folder's "out" and to "info/"; made is
// the highest folder of target that the move makes (relative to "info/", empty when its folder exists).
struct StagedMove {
    QString staged;
    QString target;
    QString made = {};
};

// Writes down the moves of stagingFolder's files into "info/" before the first of them is made, so that
// a program killed among them has the rest made at the next start: an archive lands whole or not at
// all. False when they could not be written whole.
bool WriteMoves(const QString& stagingFolder, const std::vector<StagedMove>& moves);

// The moves of one staging folder into "info/" (both folders given without a final '/').
class StagedMoves {
public:
    StagedMoves(const QString& stagingFolder, const QString& infoFolder);
    struct Verdict {
        bool ok = false;  // out/staged is a plain file inside "out", and the folder of info/target lies
                          // inside "info/" or would be made below a folder that does
        QString made;     // the highest folder the move makes
        qint64 bytes = 0; // of the staged file
    };
    // Looks at the move; nothing is made on disk.
    Verdict Check(const StagedMove& move);
    // Makes the folders of the move, checks that they lie inside "info/" and renames out/staged to
    // info/target. When the file does not land, the folders made for it (move.made and below, those
    // left empty) are removed. False when it did not land.
    bool Make(const StagedMove& move);
    // Removes the folders made for a move that did not land: those from its target's folder up to
    // move.made that are empty and lie inside "info/".
    void RemoveMade(const StagedMove& move);

private:
    struct Folder {
        bool inside = false;
        QString made;
    };
    bool InInfo(const QString& path) const;
    Folder TargetFolder(const QString& relative);
    bool StagedFolderInside(const QString& relative);

    QString out_;
    QString info_;
    QString outCanonical_;
    QString infoCanonical_;
    QHash<QString, Folder> folders_;     // target folders looked at, relative to "info/"
    QHash<QString, bool> stagedFolders_; // folders of staged files looked at, relative to "out"
    QSet<QString> madeFolders_;          // target folders made or found inside "info/" by Make
};

// Makes the moves that the journal (as WriteMoves wrote it) names and that are still to be made, from
// stagingFolder's "out" into infoFolder, each checked as StagedMoves checks it; a move whose staged file
// is gone was made already.
void FinishMoves(const QString& stagingFolder, const QString& infoFolder, QIODevice& journal);

// Removes the staging folders in infoFolder (ending with '/') that no running program holds: those of an
// earlier run that was killed while unpacking. When that run was killed among its moves into "info/",
// the moves it had written down and not yet made are made first, and the folders made for those that
// do not land are removed. Returns how many were removed.
int RemoveLeftStaging(const QString& infoFolder);
