#pragma once

// The built program started as the user starts it, as a process of its own: a copy of the program
// folder in a temporary home whose settings have the first-run questions answered, and the environment
// that keeps every start inside that home (settings, data, runtime folder; offscreen).

#include "support/FolderCopy.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

class ProgramCopy {
public:
    ProgramCopy() {
        CopyFolder(QStringLiteral(VELOMAR_DIST_DIR "/"), folder);
        QFile::setPermissions(folder + QStringLiteral("velomar"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            QSettings settings(home.path() + QStringLiteral("/.config/Velomar/Velomar.conf"),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("Start Page"), 1);
            settings.setValue(QStringLiteral("StartUpdate"), 1);
        }
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    }
    bool Valid() const { return home.isValid() && QFileInfo::exists(folder + QStringLiteral("velomar")); }

    // Starts the program with args, in the home folder.
    bool Start(QProcess& p, const QStringList& args, int waitMs = 20000) const {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(folder + QStringLiteral("velomar"), args);
        return p.waitForStarted(waitMs);
    }
    // p's exit code when it ends within waitMs; -2 when it did not (it is killed), -1 when it crashed.
    static int ExitCode(QProcess& p, int waitMs) {
        if (!p.waitForFinished(waitMs)) {
            p.kill();
            p.waitForFinished(5000);
            return -2;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/program/"); // the program folder's copy
    const QString runtime = home.path() + QStringLiteral("/run");     // XDG_RUNTIME_DIR
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};
