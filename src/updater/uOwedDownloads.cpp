/*
 * Keeps the downloads owed by committed imports, keyed by target path, in a text file of the
 * program folder with one kind, tab, name line per target. The constructor loads the file. Add
 * writes it at once; Settle writes it through a one-second single-shot timer, or at once when
 * nothing is left; the destructor writes whatever is still pending. dirty_ marks the map as ahead
 * of the file, and Save clears it only when the file was written or is gone. RemoveLeftovers reads
 * the same map to decide which partial and temporary files below the program folder are kept.
 */
#include "updater/uOwedDownloads.h"

#include "updater/uFileDownloads.h"
#include "util/uPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace {

struct KindName {
    DownloadKind kind;
    const char* name;
};
// KindText and KindOf both scan this table, so each kind's word is written and read back the same
// way.
constexpr KindName kKinds[] = {{DownloadKind::Banner, "banner"},
                               {DownloadKind::Logo, "logo"},
                               {DownloadKind::Picture, "picture"},
                               {DownloadKind::Archive, "archive"}};

QString KindText(DownloadKind kind) {
    for (const KindName& k : kKinds) {
        if (k.kind == kind)
            return QLatin1String(k.name);
    }
    return QString();
}

bool KindOf(const QString& text, DownloadKind& kind) {
    for (const KindName& k : kKinds) {
        if (text == QLatin1String(k.name)) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

// The data folders that downloads write into; never removed themselves.
const QStringList& DataFolders() {
    static const QStringList folders{QStringLiteral("info"), QStringLiteral("banners"),
                                     QStringLiteral("prices")};
    return folders;
}

} // namespace

OwedDownloads::OwedDownloads(QString programFolder, std::function<void(const QString&)> diagnostic,
                             QObject* parent)
    : QObject(parent), programFolder_(std::move(programFolder)), diagnostic_(std::move(diagnostic)) {
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(1000);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { Save(); });
    Load();
}

OwedDownloads::~OwedDownloads() {
    Save();
}

void OwedDownloads::Load() {
    QFile file(Path());
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Reading stops at kMaxFileBytes, so a larger file loses its tail instead of being loaded
    // whole.
    const QByteArray bytes = file.read(kMaxFileBytes);
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        DownloadKind kind{};
        // A line with no tab, one that starts with the tab (tab 0), or an unknown word is skipped.
        // For example, "logo\tx.png" gives kind Logo and name x.png.
        if (tab <= 0 || !KindOf(QString::fromLatin1(line.left(tab)), kind))
            continue;
        const QString name = QString::fromUtf8(line.mid(tab + 1));
        if (!FeedFileAccepted(kind, name))
            continue;
        const Download download = MakeDownload(kind, name);
        // The key is the path MakeDownload derives, and emplace keeps an existing entry, so when
        // two lines name the same target the first one stays.
        owed_.emplace(download.localPath, download);
    }
}

std::vector<Download> OwedDownloads::All() const {
    std::vector<Download> all;
    all.reserve(owed_.size());
    for (const auto& [path, download] : owed_)
        all.push_back(download);
    return all;
}

void OwedDownloads::Add(const std::vector<Download>& downloads) {
    for (const Download& d : downloads) {
        // emplace leaves an already owed target as it is, so only new targets mark the map dirty.
        // Save still runs, but it returns at once when nothing changed.
        if (owed_.emplace(d.localPath, d).second)
            dirty_ = true;
    }
    Save();
}

void OwedDownloads::Settle(const QString& localPath) {
    if (owed_.erase(localPath) == 0)
        return;
    dirty_ = true;
    // The last one settled is written at once: an update that ended well leaves no file behind.
    if (owed_.empty())
        Save();
    else
        SaveSoon();
}

void OwedDownloads::SaveSoon() {
    // A running timer is not restarted, so a steady stream of settles is still written within a
    // second of the first one.
    if (!saveTimer_.isActive())
        saveTimer_.start();
}

bool OwedDownloads::Save() {
    // Stopping the timer first keeps a pending timeout from writing again after this call.
    saveTimer_.stop();
    if (!dirty_)
        return true;
    if (owed_.empty()) {
        // The call succeeds when the file is gone, whether it was removed now or never existed.
        // dirty_ stays set only while the file is still there.
        dirty_ = !(QFile::remove(Path()) || !QFileInfo::exists(Path()));
        return !dirty_;
    }
    QByteArray text;
    for (const auto& [path, download] : owed_)
        text += KindText(download.kind).toLatin1() + '\t' + download.name.toUtf8() + '\n';
    QSaveFile file(Path());
    // QSaveFile replaces the old file only on commit. A failed write therefore leaves the previous
    // list in place and dirty_ set for the next Save.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (diagnostic_)
            diagnostic_(QStringLiteral("Cannot write ") + Path() + QStringLiteral(": ") + file.errorString());
        return false;
    }
    dirty_ = false;
    return true;
}

void OwedDownloads::RemoveEmptyFolders(QString folder) const {
    const QDir program(programFolder_);
    while (true) {
        // The loop walks upward one folder per turn. It stops outside the program folder, at a
        // data folder itself, at a link, or at the first folder rmdir refuses, which includes any
        // folder that is not empty. For example, empty info/a/b removes b, then a, and stops at
        // info.
        const QString relative = program.relativeFilePath(folder);
        if (!LiesInFolder(folder, programFolder_) || DataFolders().contains(relative) ||
            QFileInfo(folder).isSymLink() || !QDir().rmdir(folder))
            return;
        folder = QFileInfo(folder).absolutePath();
    }
}

int OwedDownloads::RemoveLeftovers() {
    int removed = 0;
    QSet<QString> resumed;
    for (const auto& [path, download] : owed_) {
        // The partial of each owed archive is the one a later download resumes, so it is kept.
        if (download.kind == DownloadKind::Archive)
            resumed.insert(QDir::cleanPath(FileDownloads::PartialPath(programFolder_ + path)));
    }
    // Partials of archives owed no more.
    QDirIterator it(programFolder_ + QStringLiteral("info"), {QStringLiteral(".*.part")},
                    QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    QStringList stale;
    while (it.hasNext()) {
        // Both sides go through cleanPath, so the set lookup compares paths spelled the same way.
        const QString partial = QDir::cleanPath(it.next());
        if (!resumed.contains(partial))
            stale << partial;
    }
    for (const QString& partial : stale) {
        if (QFile::remove(partial)) {
            ++removed;
            RemoveEmptyFolders(QFileInfo(partial).absolutePath());
        }
    }
    // Beside an owed target: the temporary file a killed download left (the target's name and six
    // characters), and the folders made for it, when empty.
    for (const auto& [path, download] : owed_) {
        const QFileInfo target(programFolder_ + path);
        const QDir folder = target.absoluteDir();
        if (folder.exists()) {
            // For target logo.png this matches logo.png.Ab12Cd, but not logo.png.part, whose
            // suffix has four characters.
            const QRegularExpression temporary(QLatin1Char('^') +
                                               QRegularExpression::escape(target.fileName()) +
                                               QStringLiteral("\\.[A-Za-z0-9]{6}$"));
            const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
            for (const QString& entry : entries) {
                if (temporary.match(entry).hasMatch() && QFile::remove(folder.filePath(entry)))
                    ++removed;
            }
        }
        // This runs whether or not the target's folder exists. rmdir fails on a missing folder,
        // and the walk upward stops there.
        RemoveEmptyFolders(folder.absolutePath());
    }
    return removed;
}
