#pragma once

// Which 7-Zip command line the updater runs (`FindArchiver`): the system's, never one from a folder that
// updates write into.

#include <QString>
#include <QStringList>

// The folders an update writes into, each with its final '/': the program folder and the user's data
// folder. Anything found there may have come from the publisher's site.
QStringList UpdateWrittenFolders(const QString& programFolder);

// Whether path lies inside one of folders or is one of them (LiesInFolder): through its links.
bool LiesInside(const QString& path, const QStringList& folders);

struct ArchiverChoice {
    QString path;        // the archiver to run, resolved through its links; empty when there is none
    QStringList refused; // candidates passed over because they lie inside a refused folder
};

// The first of "7zz" and "7z" found on searchPaths (empty: the PATH), resolved through its links, that is
// an executable file outside every one of refusedFolders.
ArchiverChoice FindArchiver(const QStringList& refusedFolders, const QStringList& searchPaths = {});
