/*
 * Builds the certificate authorities for https requests to the update site. SiteAuthorities
 * chooses the system's set, either from the files that SSL_CERT_FILE and SSL_CERT_DIR name or from
 * Qt's system store, then appends the PEM certificates of caFile.
 */
#include "updater/uSiteTrust.h"

#include <QDir>
#include <QFileInfo>
#include <QSslConfiguration>

namespace {

// The certificates of the PEM files in folder (not below it).
QList<QSslCertificate> FolderCertificates(const QString& folder) {
    QList<QSslCertificate> certificates;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files)
        certificates += QSslCertificate::fromPath(file.absoluteFilePath(), QSsl::Pem);
    return certificates;
}

} // namespace

QList<QSslCertificate> SiteAuthorities(const QString& caFile, const QProcessEnvironment& environment,
                                       const std::function<void(const QString&)>& log) {
    const QString systemFile = environment.value(QStringLiteral("SSL_CERT_FILE"));
    const QString systemDirs = environment.value(QStringLiteral("SSL_CERT_DIR"));
    if (caFile.isEmpty() && systemFile.isEmpty() && systemDirs.isEmpty())
        return {};
    QList<QSslCertificate> authorities;
    // Once either variable is set, Qt's system store is not read at all, so SSL_CERT_FILE alone
    // replaces it.
    if (systemFile.isEmpty() && systemDirs.isEmpty()) {
        authorities = QSslConfiguration::systemCaCertificates();
    } else {
        if (!systemFile.isEmpty())
            authorities += QSslCertificate::fromPath(systemFile, QSsl::Pem);
        // SSL_CERT_DIR lists folders separated by colons: "/a::/b" gives /a and /b, with the empty
        // part skipped, and each folder is read flat.
        for (const QString& folder : systemDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            authorities += FolderCertificates(folder);
    }
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> added = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (added.isEmpty())
            log(QStringLiteral("No certificate in ") + caFile);
        authorities += added;
    }
    return authorities;
}
