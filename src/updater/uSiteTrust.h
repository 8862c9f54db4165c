#pragma once

// The certificate authorities an https site of the update is checked against (`SiteAuthorities`).

#include <QList>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <functional>

// The system's authorities and those of the PEM file caFile, for HttpGet::SetCaCertificates. The system's
// are those of the files that SSL_CERT_FILE and SSL_CERT_DIR name when the environment sets either
// (OpenSSL's convention), else the system's store as Qt reads it. Empty when caFile is empty and the
// environment sets neither: Qt's default then stands, the system's store loaded on demand. A caFile that
// holds no certificate is written to `log` and adds nothing.
QList<QSslCertificate> SiteAuthorities(const QString& caFile, const QProcessEnvironment& environment,
                                       const std::function<void(const QString&)>& log);
