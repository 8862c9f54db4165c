#pragma once

// The "*.htm" files of a folder on disk, listed as the document searches read them: `ListHtmFiles` gives
// the entries `HtmFiles` gives, in its order, with each file's size and time of change from the same look.

#include <QList>
#include <QString>

// One listed file: its name, and its size and time of change (the later of modification and status change,
// nanoseconds since the epoch); -1 both when the file could not be looked at.
struct ListedFile {
    QString name;
    qint64 size = -1;
    qint64 changed = -1;
};

// The files of one folder in listing order.
struct FolderListing {
    QString folder; // the folder on disk, as given
    QList<ListedFile> files;
    QString PathOf(const ListedFile& file) const { return folder + QLatin1Char('/') + file.name; }
};

// The size and time of change of the file at path; -1 both when it cannot be looked at.
ListedFile StampOf(const QString& path);

// The "*.htm" entries of the folder, whatever their attributes, that are not folders, by name without regard
// to case: the entries and order of HtmFiles, read with one directory pass and one look per entry relative
// to the open folder. A folder whose names the fast order cannot vouch for (names that differ in case only,
// letters beyond Latin and Cyrillic, names not in the file-name encoding) is listed by HtmFiles itself.
FolderListing ListHtmFiles(const QString& diskFolder);
