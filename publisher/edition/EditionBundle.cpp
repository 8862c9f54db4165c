/*
 * Packs the signed edition now served into one bundle file. The served manifest is parsed first
 * and checked against the file in the folder the link resolves to. Then the four texts go in,
 * followed by each feed answer and each edition file in the manifest's order. Each entry's file is
 * checked by size before it is added. Any mismatch or writer failure throws, so a result is
 * returned only after Finish succeeds.
 */
#include "EditionBundle.h"

#include "EditionSigning.h"
#include "signing/uEditionBundle.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <stdexcept>

namespace publisher {

namespace {

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

QByteArray ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

} // namespace

BundleResult WriteServedBundle(const QString& www, const QString& path) {
    const std::optional<edition::Manifest> manifest = ServedManifest(www);
    if (!manifest)
        Fail(www + QStringLiteral(" serves no signed edition: publish it with --key first"));
    // The folder the link points at now, so that a publishing meanwhile cannot mix two editions.
    const QString editionDir = QFileInfo(www + QStringLiteral("/current")).canonicalFilePath();
    // The order must match edition::kBundleTexts, since text i is added under the name at index i.
    const QString texts[4] = {editionDir + QLatin1Char('/') + QLatin1String(ManifestName()),
                              editionDir + QLatin1Char('/') + QLatin1String(ManifestSignatureName()),
                              www + QStringLiteral("/keys.txt"), www + QStringLiteral("/keys.txt.minisig")};
    // The manifest was parsed through the link, and this reads it under the resolved folder. A
    // difference means the link moved between the two reads.
    if (ReadText(texts[0]) != manifest->Text())
        Fail(QStringLiteral("the edition served changed while its bundle was written"));
    QHash<QString, QString> answers;
    for (const auto& [query, file] : FeedAnswerFiles(editionDir))
        answers.insert(query, file);

    edition::BundleWriter writer(path);
    BundleResult result;
    for (int i = 0; i < 4; ++i)
        if (!writer.Add(QLatin1String(edition::kBundleTexts[i]), ReadText(texts[i])))
            Fail(writer.Error());
    const auto add = [&](const edition::Entry& entry, const QString& file) {
        // A feed name with no answer file gets an empty path from QHash::value and fails here, as
        // does a size that differs from the manifest's. Only sizes are compared here.
        if (file.isEmpty() || QFileInfo(file).size() != entry.size)
            Fail(QStringLiteral("the edition does not hold ") + entry.name +
                 QStringLiteral(" as its manifest names it"));
        if (!writer.AddFile(entry.name, file, entry.size))
            Fail(writer.Error());
    };
    for (const edition::Entry& entry : manifest->feeds) {
        add(entry, answers.value(entry.name));
        ++result.answers;
    }
    for (const edition::Entry& entry : manifest->files) {
        add(entry, editionDir + QLatin1Char('/') + entry.name);
        ++result.files;
    }
    if (!writer.Finish())
        Fail(writer.Error());
    // The reported size is read from the file at `path` after Finish.
    result.bytes = QFileInfo(path).size();
    return result;
}

} // namespace publisher
