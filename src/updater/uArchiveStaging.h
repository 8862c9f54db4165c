#pragma once

// The staging folder an archive is extracted into before its members move into "info/"
// (`StagingFolder`), the moves out of it, written down before they are made (`WriteMoves`, `MoveStaged`),
// and what a killed program left behind (`RemoveLeftStaging`).

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// "info/.unpack-XXXXXX", with the archiver's output folder "out" inside it. A lock file inside it tells
// that a running program uses it. Removed, with everything in it, when the object goes.
class StagingFolder {
public:
    // infoFolder ends with '/'.
    explicit StagingFolder(const QString& infoFolder);
    bool IsValid() const { return valid_; }
    QString Path() const { return dir_.path(); }
    QString Output() const { return dir_.path() + QStringLiteral("/out"); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<QLockFile> lock_; // released before dir_ is removed
    bool valid_ = false;
};

// One file of a staging folder and where it goes: relative to the folder's "out" and to "info/".
struct StagedMove {
    QString staged;
    QString target;
};

// Writes down the moves of stagingFolder's files into "info/" before the first of them is made, so that
// a program killed among them has the rest made at the next start: an archive lands whole or not at
// all. False when they could not be written whole.
bool WriteMoves(const QString& stagingFolder, const std::vector<StagedMove>& moves);

// True when stagingFolder/out/staged is a plain file inside "out" and the folder of infoFolder/target
// (made when missing) lies inside infoFolder; both folders end without '/'.
bool MovePossible(const QString& stagingFolder, const QString& infoFolder, const StagedMove& move);

// Renames stagingFolder/out/staged to infoFolder/target; false when that failed.
bool MoveStaged(const QString& stagingFolder, const QString& infoFolder, const StagedMove& move);

// Removes the staging folders in infoFolder (ending with '/') that no running program holds: those of an
// earlier run that was killed while unpacking. When that run was killed among its moves into "info/",
// the moves it had written down and not yet made are made first. Returns how many were removed.
int RemoveLeftStaging(const QString& infoFolder);
