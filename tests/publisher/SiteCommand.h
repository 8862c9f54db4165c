#pragma once

// velomar-site's commands and Debian's minisign run as child processes, each bounded in time.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/SiteProcess.h"

struct CommandRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool Ok() const { return finished && exitCode == 0; }
    std::string What() const { return (out + err).toStdString(); }
};

// `program` with `args`, `input` on its standard input (then closed), at most `seconds`.
inline CommandRun RunCommand(const QString& program, const QStringList& args, const QByteArray& input = {},
                             int seconds = 120) {
    QProcess p;
    p.start(program, args);
    CommandRun run;
    if (!p.waitForStarted(10000)) {
        run.err = "did not start: " + program.toLocal8Bit();
        return run;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(seconds * 1000)) {
        p.kill();
        p.waitForFinished(5000);
        run.err = "took over the time given";
        return run;
    }
    run.finished = p.exitStatus() == QProcess::NormalExit;
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

inline CommandRun RunSite(const QStringList& args, const QByteArray& input = {}) {
    return RunCommand(QString::fromStdString(SiteProcess::Executable()), args, input);
}

// `minisign -V`: the signature file of `file` (FILE.minisig) holds for the public key file.
inline CommandRun MinisignVerifies(const QString& publicKey, const QString& file) {
    return RunCommand(QStringLiteral("minisign"),
                      {QStringLiteral("-V"), QStringLiteral("-q"), QStringLiteral("-p"), publicKey,
                       QStringLiteral("-m"), file});
}

// The sample keys (data/publisher/keys/): SAMPLE keys, never for production.
inline QString SampleKey(const char* name) {
    return QStringLiteral(VELOMAR_SOURCE_DIR "/data/publisher/keys/") + QLatin1String(name);
}
// Those the sample publisher folder holds to publish with: the edition key and the key list.
inline QString SiteKey(const char* name) {
    return QStringLiteral(VELOMAR_SITE_DIR "/keys/") + QLatin1String(name);
}
