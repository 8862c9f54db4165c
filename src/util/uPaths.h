#pragma once

// The path rules: separators (`Slashes`), stored paths joined and resolved (`JoinPath`, `FolderOf`,
// `LocalPath`, `ResolvePath`), whether a path lies inside a folder (`LiesInFolder`, and `InsideFolder` for
// a stored path) and whether a name that comes from outside stays inside the folder it is taken in
// (`SafeRelativeName`). Stored data, links and
// the publisher's files write Windows paths (backslashes, "..\\" steps, any letter case); these functions
// turn them into paths on this machine, and nothing else in the program judges a path.

#include <QString>

// Every '\' becomes '/'.
QString Slashes(QString path);

// base and relative with every '\' turned into '/'; each leading "../" of relative takes the last folder
// off base (an empty base stays empty); then base + relative.
QString JoinPath(const QString& base, const QString& relative);

// The folder part of path up to and including its last '/' (or '\'); empty when it has none.
QString FolderOf(const QString& path);

// Turns a stored path (backslashes, Windows letter case) into a path on this machine: '\' and '/'
// both become '/'; when the exact path does not exist, each component below programFolder is
// matched without regard to case. Paths outside programFolder are only converted, never searched.
QString ResolvePath(const QString& path, const QString& programFolder = QString());

// path as a file name on this machine: '\' turned into '/', relative paths taken below programFolder,
// then resolved like every stored path (ResolvePath).
QString LocalPath(const QString& path, const QString& programFolder);

// Whether the folder itself counts as lying inside it.
enum class FolderItself { Excluded, Included };

// The one test of "inside this folder". True when path, a path on this machine as it is written (a
// relative one taken in the working folder), lies below folder. Both are judged where they really are:
// "." and ".." steps resolved and symbolic links followed, an existing path by its real location, one that
// does not exist by the real location of its deepest existing folder; a link that leads nowhere on the way
// is outside. The folder is the same with or without its final '/', and a folder's name is never taken for
// the start of a longer one ("/data2" is not inside "/data"). The folder itself lies inside only with
// FolderItself::Included. Empty texts and texts holding a NUL lie nowhere.
bool LiesInFolder(const QString& path, const QString& folder, FolderItself itself = FolderItself::Excluded);

// LiesInFolder for a stored path (a link, a tag, a field of arch.db): the file LocalPath(path, folder)
// names, so '\' is taken for '/', a relative path lies below folder and the letter case is matched as
// ResolvePath does. What is opened afterwards must be that same LocalPath.
bool InsideFolder(const QString& path, const QString& folder, FolderItself itself = FolderItself::Excluded);

// True when a name that comes from outside (a feed's file name, an archive's member path), taken below a
// folder, stays inside it: not empty or blank, no control character, no ':' (no drive, no stream), not
// absolute (also after leading blanks) and no ".." component (also with blanks around it); '\' counts as
// a folder separator. Lexical only: where it lands on disk is InsideFolder's question.
bool SafeRelativeName(const QString& name);
