// The installation: `cmake --install` into a temporary prefix, then the installed program started
// offscreen on its installed data, as a user who has never run it.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a program to its end and returns all it printed. Stdout and stderr are merged, so an error
// message reaches the assertion text. If the time runs out, the process is killed and *exitCode is
// -1. A crash also gives -1, so only a normal exit reports the program's own code.
QString RunProgram(const QString& program, const QStringList& args, int timeoutMs, int* exitCode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // After the kill, a short bounded wait lets the process end before its remaining output is
        // read.
        p.waitForFinished(5000);
        *exitCode = -1;
    } else {
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

TEST(Install, InstalledProgramStartsOnItsDataInTheUsersFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.path() + QStringLiteral("/prefix");
    int code = 0;
    // Installs the already built tree into the temporary prefix, with up to two minutes for cmake.
    // A nonzero exit stops the test and shows cmake's output.
    const QString out = RunProgram(
        QStringLiteral(VELOMAR_CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(VELOMAR_BINARY_DIR), QStringLiteral("--prefix"), prefix},
        120000, &code);
    ASSERT_EQ(code, 0) << out.toStdString();

    // The layout: the executable, the sample folder without the executable, the desktop entry and icon.
    const QString data = prefix + QStringLiteral("/share/velomar/");
    // Each path is taken relative to the prefix and must be a regular file, not a folder. A
    // missing one is named in the failure message.
    for (const QString& file : {QStringLiteral("/bin/velomar"), QStringLiteral("/share/velomar/arch.db"),
                                QStringLiteral("/share/velomar/info/index.htm"),
                                QStringLiteral("/share/applications/velomar.desktop"),
                                QStringLiteral("/share/mime/packages/velomar-edition.xml"),
                                QStringLiteral("/share/icons/hicolor/scalable/apps/velomar.svg")})
        EXPECT_TRUE(QFileInfo(prefix + file).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("/bin/velomar")).isExecutable());
    // The data folder under share is the sample folder. The executable must exist only in bin, and
    // no log folder may be installed with the data.
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("velomar")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("log")));
    // A double-click on an edition bundle opens the update with it: the entry takes the type the MIME
    // package defines, and hands the file to --update-from.
    QFile entry(prefix + QStringLiteral("/share/applications/velomar.desktop"));
    QFile mime(prefix + QStringLiteral("/share/mime/packages/velomar-edition.xml"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly) && mime.open(QIODevice::ReadOnly));
    const QByteArray entryText = entry.readAll();
    const QByteArray mimeText = mime.readAll();
    // The newline on each side makes every check match a whole line, so a longer key or an extra
    // value on that line fails.
    EXPECT_TRUE(entryText.contains("\nMimeType=application/x-velomar-edition;\n"));
    EXPECT_TRUE(entryText.contains("\nExec=velomar --update-from %f\n"));
    EXPECT_TRUE(mimeText.contains("<mime-type type=\"application/x-velomar-edition\">"));
    EXPECT_TRUE(mimeText.contains("<glob pattern=\"*.velomar\"/>"));
    // The validator is optional: where it is not on PATH, this check is skipped. When it runs, it
    // must exit with 0 and print nothing, so warnings also fail the test.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        const QString complaints = RunProgram(
            validator, {prefix + QStringLiteral("/share/applications/velomar.desktop")}, 30000, &code);
        EXPECT_EQ(code, 0) << complaints.toStdString();
        EXPECT_TRUE(complaints.trimmed().isEmpty()) << complaints.toStdString();
    }

    // The package's documents: the copyright in Debian's machine-readable form, the changelog and the
    // manual page gzipped, the software centre's entry; versions as the build's.
    const QString doc = prefix + QStringLiteral("/share/doc/velomar/");
    QFile copyright(doc + QStringLiteral("copyright"));
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    const QByteArray copyrightText = copyright.readAll();
    EXPECT_TRUE(copyrightText.startsWith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_TRUE(copyrightText.contains("\nFiles: *\n"));
    EXPECT_TRUE(copyrightText.contains("\nLicense: proprietary\n"));
    // Unlike the validators, gzip is required, because without it neither the changelog nor the
    // manual page can be read.
    const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
    ASSERT_FALSE(gzip.isEmpty());
    // Decompresses with -dc to stdout and returns the text. A failed decompression is recorded,
    // but the test goes on with whatever was printed.
    auto unzipped = [&](const QString& file) {
        int status = 0;
        const QString text = RunProgram(gzip, {QStringLiteral("-dc"), file}, 30000, &status);
        EXPECT_EQ(status, 0) << file.toStdString();
        return text;
    };
    const QString version = QStringLiteral(VELOMAR_TEST_VERSION);
    const QString changelog = unzipped(doc + QStringLiteral("changelog.gz"));
    // The first changelog line must name the package, then the build's version in parentheses,
    // then a space: "velomar (" + version + ") ".
    EXPECT_TRUE(changelog.startsWith(QStringLiteral("velomar (") + version + QStringLiteral(") ")))
        << changelog.toStdString();
    // dpkg-parsechangelog is given a file with -l, so the unzipped text is first written into the
    // temporary folder. Its Version field, trimmed, must equal the build's version exactly.
    const QString parser = QStandardPaths::findExecutable(QStringLiteral("dpkg-parsechangelog"));
    if (!parser.isEmpty()) {
        QFile plain(dir.path() + QStringLiteral("/changelog"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write(changelog.toUtf8());
        plain.close();
        const QString parsed = RunProgram(
            parser, {QStringLiteral("-l"), plain.fileName(), QStringLiteral("-SVersion")}, 30000, &code);
        EXPECT_EQ(code, 0) << parsed.toStdString();
        EXPECT_EQ(parsed.trimmed(), version);
    }
    const QString manual = unzipped(prefix + QStringLiteral("/share/man/man1/velomar.1.gz"));
    // Only the first 80 characters are shown on failure, which is enough for the .TH header line.
    EXPECT_TRUE(manual.startsWith(QStringLiteral(".TH VELOMAR 1 "))) << manual.left(80).toStdString();
    // Options are searched in their roff form: hyphens are escaped as \-, and the FILE operand of
    // --update-from is set with .BI.
    for (const char* option : {"\n.B /edit\n", "\n.B /log\n", "\n.B /nedv\n",
                               "\n.BI \\-\\-update\\-from \" FILE\"\n", "\n.B \\-\\-quit\n"})
        EXPECT_TRUE(manual.contains(QString::fromLatin1(option))) << option;
    const QString metainfo = prefix + QStringLiteral("/share/metainfo/velomar.metainfo.xml");
    QFile metainfoFile(metainfo);
    ASSERT_TRUE(metainfoFile.open(QIODevice::ReadOnly));
    const QByteArray metainfoText = metainfoFile.readAll();
    EXPECT_TRUE(metainfoText.contains("<launchable type=\"desktop-id\">velomar.desktop</launchable>"));
    // The release element must carry the same version that the build passes to the test.
    EXPECT_TRUE(metainfoText.contains("<release version=\"" + version.toLatin1() + "\""));
    EXPECT_TRUE(metainfoText.contains("<summary xml:lang=\"ru\">"));
    // When appstreamcli is found, it validates with --no-net, so the result does not depend on
    // network access.
    const QString appstream = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (!appstream.isEmpty()) {
        const QString verdict = RunProgram(
            appstream, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo}, 60000, &code);
        EXPECT_EQ(code, 0) << verdict.toStdString();
    }

    // A user who has seen the first-run questions (they would wait for an answer, and the update would go
    // to the publisher's site).
    const QString home = dir.path() + QStringLiteral("/home");
    {
        // The settings object lives in an inner scope, so it is destroyed and its file is written
        // before the program starts and reads it.
        QSettings settings(home + QStringLiteral("/.config/Velomar/Velomar.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Start Page"), 1);
        settings.setValue(QStringLiteral("StartUpdate"), 1);
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and both XDG folders point into the temporary folder. The program therefore sees a user
    // with no earlier data, and the real user's files stay untouched.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    // The offscreen platform lets the window start without a display, and the web engine's sandbox
    // is switched off.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELOMAR_STARTUP_TIME"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    // /log makes the program keep a log, which is checked below in the user's folder.
    program.start(prefix + QStringLiteral("/bin/velomar"), {QStringLiteral("/log")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    // The start page on screen prints the start-up time; bounded wait.
    for (int i = 0; i < 120 && !output.contains("startup: ") && program.state() == QProcess::Running; ++i) {
        program.waitForReadyRead(500);
        output += program.readAll();
    }
    // terminate asks the program to close; if it has not ended within ten seconds, it is killed.
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    // Output written between the last read and the exit is added before the check.
    output += program.readAll();
    EXPECT_TRUE(output.contains("startup: ")) << output.toStdString();

    // It works in the user's copy of the installed data, and its log is there.
    const QString user = home + QStringLiteral("/.local/share/Velomar/Velomar/");
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("arch.db")).isFile());
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("info/index.htm")).isFile());
    // The log file is named after today's date: two-digit day, two-digit month and four-digit year
    // with no separators, then ".log".
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("log/") +
                          QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".log"))
                    .isFile());
    // After the run, the installed data folder still has no log folder, because the log went into
    // the user's copy.
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("log")));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest runs first and removes its own flags from argc and argv, so the application
    // object gets only the remaining arguments.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
