#pragma once

// The staging folder an archive is extracted into before its members move into "info/"
// (`StagingFolder`), and the removal of the ones a killed program left behind (`RemoveLeftStaging`).

#include <QLockFile>
#include <QString>
#include <QTemporaryDir>
#include <memory>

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

// Removes the staging folders in infoFolder (ending with '/') that no running program holds: those of an
// earlier run that was killed while unpacking. Returns how many were removed.
int RemoveLeftStaging(const QString& infoFolder);
