/*
 * Writes a verified edition into a bundle file and keeps and prunes the feed answers stored by
 * their hashes. SaveEditionBundle adds the four texts, then each feed answer and program file the
 * manifest lists, but only after re-hashing each one. Entries this machine lacks or holds in
 * changed form are left out.
 */
#include "updater/uEditionSave.h"

#include "signing/uEditionBundle.h"
#include "updater/uDownloads.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <cstdio>
#include <unistd.h>

namespace {

// The file holds exactly the entry's bytes.
bool Matches(const QString& path, const edition::Entry& entry, const std::atomic<bool>& cancelled) {
    // The size is compared first, so a file of another length is rejected without being hashed.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != entry.size)
        return false;
    edition::Sha256Stream sha;
    // The file is hashed in 256 KiB pieces, with cancellation checked before each read.
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    for (;;) {
        if (cancelled)
            return false;
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        sha.Add(QByteArrayView(piece.constData(), n));
    }
    return sha.Finish() == entry.sha256;
}

QString AnswerPath(const QString& folder, const QByteArray& sha256) {
    return folder + QLatin1Char('/') + QString::fromLatin1(edition::HexText(sha256));
}

} // namespace

bool KeepAnswer(const QString& answersFolder, const QByteArray& sha256, const FeedBody& body) {
    if (!QDir().mkpath(answersFolder))
        return false;
    const QString target = AnswerPath(answersFolder, sha256);
    // A body held in a file gets a hard link under a temporary name, which is then renamed over
    // the target. The old ".link" name is removed first because link fails when the name exists.
    if (!body.FileName().isEmpty()) {
        const QString beside = target + QStringLiteral(".link");
        QFile::remove(beside);
        if (::link(QFile::encodeName(body.FileName()).constData(), QFile::encodeName(beside).constData()) ==
                0 &&
            ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(target).constData()) == 0)
            return true;
        QFile::remove(beside);
    }
    // Used when the body has no file or the link or rename failed.
    QSaveFile file(target);
    const QByteArrayView bytes = body.Bytes();
    return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), bytes.size()) == bytes.size() &&
           file.commit();
}

void PruneAnswers(const QString& answersFolder, const edition::Manifest& manifest) {
    QSet<QString> listed;
    for (const edition::Entry& entry : manifest.feeds)
        listed.insert(QString::fromLatin1(edition::HexText(entry.sha256)));
    const QDir folder(answersFolder);
    // Hidden files are included, so leftover ".link" names and anything else not named by a listed
    // hash are removed too.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (!listed.contains(name))
            QFile::remove(folder.filePath(name));
}

EditionSaveResult SaveEditionBundle(const EditionSaveSource& source, const QString& path,
                                    const std::atomic<bool>& cancelled) {
    EditionSaveResult result;
    edition::BundleWriter writer(path);
    // Each text pointer pairs with the bundle name of the same index in kBundleTexts.
    const QByteArray* texts[4] = {&source.texts.manifest, &source.texts.manifestSignature, &source.texts.keys,
                                  &source.texts.keysSignature};
    for (int i = 0; i < 4; ++i) {
        if (!writer.Add(QLatin1String(edition::kBundleTexts[i]), *texts[i])) {
            result.error = writer.Error();
            return result;
        }
    }
    // Returns false only when writing fails; a missing or mismatching local file is skipped and
    // not counted.
    auto add = [&](const edition::Entry& entry, const QString& local, int& count) {
        if (local.isEmpty() || !Matches(local, entry, cancelled))
            return true; // not held (or changed since): the bundle goes without it
        if (!writer.AddFile(entry.name, local, entry.size)) {
            result.error = writer.Error();
            return false;
        }
        ++count;
        return true;
    };
    for (const edition::Entry& entry : source.manifest.feeds)
        if (!add(entry, AnswerPath(source.answersFolder, entry.sha256), result.answers))
            return result;
    for (const edition::Entry& entry : source.manifest.files) {
        const QString local = LocalPathOf(entry.name);
        // Files outside the three known site folders have no local path and are skipped.
        if (!add(entry, local.isEmpty() ? QString() : source.programFolder + local, result.files))
            return result;
    }
    // A cancelled Matches only skips entries, so cancellation is reported here rather than
    // finishing a partial bundle.
    if (cancelled) {
        result.error = QStringLiteral("stopped");
        return result;
    }
    result.ok = writer.Finish();
    if (!result.ok)
        result.error = writer.Error();
    return result;
}
