#pragma once

// A publisher folder published as an edition for nginx, for the tests that serve one.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

#include "support/SiteProcess.h"

// `velomar-site publish`, bounded in time, with further arguments (`--key SECRET` signs it); its output
// on failure, "" on success.
inline std::string PublishEdition(const QString& root, const QString& www, int port,
                                  const QStringList& more = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(SiteProcess::Executable()),
            QStringList{QStringLiteral("publish"), QStringLiteral("--root"), root, QStringLiteral("--out"),
                        www, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port)} +
                more);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return "publish took over 60 s";
    }
    const std::string output = p.readAll().toStdString();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? std::string() : output;
}

// The line of an nginx http block that serves the edition published into www.
inline std::string Include(const QString& www) {
    return "include " + www.toStdString() + "/velomar.conf;";
}
