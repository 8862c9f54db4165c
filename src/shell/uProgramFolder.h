#pragma once

// Where the program folder is: beside the executable (the portable layout) or the user's own copy of the
// installed data folder.

#include <QString>
#include <QStringList>
#include <functional>

// The folders the choice is made from. Every folder ends with '/'.
struct FolderPlaces {
    QString executableFolder; // the folder of the running executable
    QString installedData;    // the installed data folder (share/velomar beside bin/)
    QString userData;         // the user's data folder (QStandardPaths::AppDataLocation)
    QStringList skip;         // names in the top of the copied folder left out (the executable, the log)
    // Whether the program may write in a folder and its arch.db; empty: asks the file system.
    std::function<bool(const QString& folder)> writable;
};

struct ProgramFolderChoice {
    QString folder;      // the program folder, with its final '/'
    bool filled = false; // the user's folder was filled from the installed copy in this call
    QString error;       // why the user's folder could not be filled; folder is then the installed copy
};

// The executable's folder when it holds arch.db and is writable: the program works there, as it always
// has. Otherwise, when an installed copy exists (arch.db in the executable's folder or in the installed
// data folder), the program works in the user's data folder, which is filled from that copy on first
// start so that the catalogue can be updated and saved without root. arch.db is copied last, under a
// temporary name renamed at the end: its presence marks a complete copy, and a start interrupted halfway
// fills the folder again. With no copy anywhere the executable's folder is used (the missing database is
// named at start-up).
ProgramFolderChoice ChooseProgramFolder(const FolderPlaces& places);

// The places of the running program: its executable's folder, "../share/velomar/" beside it and the
// user's data folder of the application.
FolderPlaces RunningFolderPlaces();

// Copies the files and folders of from into to (both end with '/'), leaving out the names in skip at the
// top, arch.db last and whole. Existing files are replaced. Returns an empty text or the reason of the
// first failure.
QString CopyDataFolder(const QString& from, const QString& to, const QStringList& skip = {});
