#pragma once

// The sample edition published signed and served by nginx on 127.0.0.1, and a program folder that trusts
// the sample publisher: for the tests of signed updates, from the site and from a bundle.

#include "updater/UpdateFixture.h"

#include "PublishedEdition.h"
#include "support/FolderCopy.h"
#include "support/NginxProcess.h"
#include "updater/uEditionState.h"
#include "updater/uEditionTrust.h"

#include <QProcess>

namespace signedsite {

inline QString SiteKeys() {
    return QString::fromStdString(SiteProcess::SampleRoot()) + QStringLiteral("/keys/");
}

inline minisign::PublicKey SampleRoot() {
    const auto keys = EditionTrust::FromFiles(
        {QStringLiteral(VELOMAR_SOURCE_DIR "/data/publisher/keys/sample-root.pub")}, {});
    return keys.empty() ? minisign::PublicKey{} : keys.front();
}

// A publisher folder published signed into a www of its own and served by nginx.
struct SignedSite {
    QTemporaryDir dir;
    QString www = dir.path() + QStringLiteral("/www");
    int port = NginxProcess::FreePort();
    std::unique_ptr<NginxProcess> nginx;
    std::string error;

    // root: the publisher folder (the sample one when empty); key: the edition key's secret file.
    explicit SignedSite(const QString& root = QString(),
                        const QString& key = SiteKeys() + "sample-edition.key",
                        const QStringList& more = {}) {
        Publish(root, key, more);
        if (!error.empty())
            return;
        for (const char* name : {"keys.txt", "keys.txt.minisig"})
            QFile::copy(SiteKeys() + QLatin1String(name), www + QLatin1Char('/') + QLatin1String(name));
        NginxOptions logged;
        logged.accessLog = true;
        nginx = std::make_unique<NginxProcess>(port, Include(www), logged);
        if (!nginx->Ok())
            error = nginx->Error();
    }
    void Publish(const QString& root, const QString& key, const QStringList& more = {}) {
        error = PublishEdition(root.isEmpty() ? QString::fromStdString(SiteProcess::SampleRoot()) : root, www,
                               port, QStringList{QStringLiteral("--key"), key} + more);
    }
    std::string Address() const { return nginx ? nginx->Address() : std::string(); }
};

// A program folder that trusts the sample publisher's root and requires a signature.
inline void Trust(UpdateFixture& f, bool require = true) {
    f.options.trust.roots = {SampleRoot()};
    f.options.trust.requireSignature = require;
    f.MakeWindow();
}

inline QString Joined(const UpdateFixture& f) {
    return f.window->LogLines().join(QLatin1Char('\n'));
}

// The files below the program folder's data folders.
inline QStringList DataFiles(const UpdateFixture& f) {
    QStringList files;
    for (const QString& entry : f.Tree())
        if (entry.startsWith(QLatin1String("program/")) &&
            !entry.startsWith(QLatin1String("program/arch.db")) &&
            !entry.startsWith(QLatin1String("program/log")) && !entry.contains(EditionState::FileName()) &&
            !entry.startsWith(QLatin1String("program/edition-cache")))
            files << entry;
    return files;
}

// A publisher folder for the next edition in `folder`: the sample one with every organisation renamed.
inline void MakeNextEdition(const QString& folder) {
    CopyFolder(QString::fromStdString(SiteProcess::SampleRoot()) + QLatin1Char('/'),
               folder + QLatin1Char('/'));
    Connection c;
    c.SetDatabase(folder + QStringLiteral("/arch.db"));
    auto q = DBCrate(c);
    q->Add(QStringLiteral("update organizations set name_org = name_org || ' (новое)'"));
    q->ExecSQL();
}

// `velomar-site bundle` of the edition `www` serves, into `path`; its output on failure, "" on success.
inline std::string WriteBundle(const QString& www, const QString& path) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(SiteProcess::Executable()),
            {QStringLiteral("bundle"), QStringLiteral("--out"), www, QStringLiteral("--bundle"), path});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return "bundle took over 60 s";
    }
    const std::string output = p.readAll().toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? std::string() : output;
}

} // namespace signedsite

using namespace signedsite;
