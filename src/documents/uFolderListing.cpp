#include "documents/uFolderListing.h"

#include "documents/uDocumentText.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

qint64 Nanoseconds(const timespec& t) {
    return static_cast<qint64>(t.tv_sec) * 1000000000 + static_cast<qint64>(t.tv_nsec);
}

// The stamp of a looked-at file: a file unpacked from an archive with its old modification time, or whose
// permissions changed, still counts as changed (its status change is later).
void Stamp(const struct stat& st, ListedFile& file) {
    file.size = static_cast<qint64>(st.st_size);
    file.changed = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// A name whose order by lowered name is the same whichever way the letters' cases are matched: ASCII and
// Cyrillic letters lower and fold alike; the no-break space, the guillemets, the dashes and quotes of
// general punctuation and the numero sign have no case.
bool PlainName(const QString& name) {
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = u < 0x80 || (u >= 0x400 && u <= 0x4FF) || u == 0xA0 || u == 0xAB || u == 0xBB ||
                           (u >= 0x2000 && u <= 0x206F) || u == 0x2116;
        if (!plain)
            return false;
    }
    return true;
}

bool EndsWithHtm(const QString& name) {
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

FolderListing ListedByQt(const QString& diskFolder) {
    FolderListing listing{diskFolder, {}};
    for (const QFileInfo& info : HtmFiles(diskFolder)) {
        ListedFile file = StampOf(info.filePath());
        file.name = info.fileName();
        listing.files.append(file);
    }
    return listing;
}

} // namespace

ListedFile StampOf(const QString& path) {
    ListedFile file;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        Stamp(st, file);
    return file;
}

FolderListing ListHtmFiles(const QString& diskFolder) {
    const Dir dir(opendir(QFile::encodeName(diskFolder).constData()));
    if (!dir)
        return ListedByQt(diskFolder);
    const int fd = dirfd(dir.get());
    struct Entry {
        ListedFile file;
        QString key; // the name lowered
    };
    std::vector<Entry> entries;
    while (const dirent* d = readdir(dir.get())) {
        const QByteArray raw(d->d_name);
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw || !PlainName(name))
            return ListedByQt(diskFolder);
        if (!EndsWithHtm(name))
            continue;
        Entry entry{{name, -1, -1}, name.toLower()};
        struct stat st {};
        if (fstatat(fd, d->d_name, &st, 0) == 0) {
            if (S_ISDIR(st.st_mode))
                continue; // a folder, or a link to one
            Stamp(st, entry.file);
        } else if (d->d_type == DT_DIR) {
            continue; // a folder that cannot be looked at
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    const auto tie = std::adjacent_find(entries.begin(), entries.end(),
                                        [](const Entry& a, const Entry& b) { return a.key == b.key; });
    if (tie != entries.end())
        return ListedByQt(diskFolder); // names alike but for case: Qt's own sort orders them
    FolderListing listing{diskFolder, {}};
    listing.files.reserve(static_cast<qsizetype>(entries.size()));
    for (Entry& e : entries)
        listing.files.append(std::move(e.file));
    return listing;
}
