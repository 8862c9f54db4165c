#include "shell/uQtDesktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

// A price file or questionnaire that is not there is named to the user instead of nothing happening.
TEST(QtDesktopTest, MissingFileIsReported) {
    QTemporaryDir dir;
    QStringList reports;
    QtDesktop desktop(dir.path() + QLatin1Char('/'), nullptr,
                      [&reports](const QString& message) { reports << message; });
    desktop.OpenUrl(dir.path() + QStringLiteral("/prices/none.xls"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().startsWith(QStringLiteral("Файл не найден: ")))
        << reports.first().toStdString();
    EXPECT_TRUE(reports.first().endsWith(QStringLiteral("none.xls")));
}

// xdg-open starts even when the desktop has no program for a file type, and says so only by its exit
// code; a stand-in xdg-open at the front of the PATH gives each code. Only a clean 0 stays silent; 3 is
// no program for the type, 4 a program that failed on the file.
TEST(QtDesktopTest, OpenerExitCodeOtherThanZeroIsReported) {
    int argc = 1;
    char name[] = "shell_desktop_tests";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    QFile price(folder + QStringLiteral("price.xls"));
    ASSERT_TRUE(price.open(QIODevice::WriteOnly));
    price.close();
    const QByteArray oldPath = qgetenv("PATH");
    const QString argsFile = folder + QStringLiteral("args");
    const QString noProgram = QStringLiteral(": в системе не найдена программа, которая открывает такие "
                                             "файлы и адреса.");
    const QString programFailed = QStringLiteral(": программа, которая открывает такие файлы и адреса, "
                                                 "завершилась с ошибкой.");
    const std::pair<int, QString> cases[] = {{0, QString()}, {3, noProgram}, {4, programFailed}};
    for (const auto& [code, why] : cases) {
        SCOPED_TRACE(code);
        QFile script(folder + QStringLiteral("bin/xdg-open"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("bin")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(argsFile)
                         .arg(code)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        qputenv("PATH", (folder + QStringLiteral("bin:")).toUtf8() + oldPath);
        QStringList reports;
        {
            QtDesktop desktop(folder, nullptr, [&reports](const QString& message) { reports << message; });
            desktop.OpenUrl(QStringLiteral("price.xls"));
            QDeadlineTimer deadline(10000);
            do
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            while (desktop.PendingOpens() > 0 && !deadline.hasExpired());
            EXPECT_EQ(desktop.PendingOpens(), 0);
        }
        qputenv("PATH", oldPath);
        QFile args(argsFile);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(args.readAll()), folder + QStringLiteral("price.xls"));
        if (why.isEmpty()) {
            EXPECT_TRUE(reports.isEmpty()) << reports.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(reports.size(), 1);
            EXPECT_EQ(reports.first(),
                      QStringLiteral("Не удалось открыть ") + folder + QStringLiteral("price.xls") + why);
        }
    }
}
