// velomar_site_mkfolder: the sample publisher folder, made at build time.
//   velomar_site_mkfolder --sample DIR --folder DIR --edition DIR --archiver 7zz --out DIR
#include <QGuiApplication>
#include <QMap>
#include <cstdio>
#include <exception>

#include "SiteFolder.h"

// Options are read as "--name value" pairs; the first word that does not start with "--" stops the
// scan, and a last argument without a value is never read because the loop needs i + 1 < argc.
int main(int argc, char** argv) {
    QMap<QString, QString> options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!arg.startsWith(QStringLiteral("--")))
            break;
        options.insert(arg.mid(2), QString::fromLocal8Bit(argv[i + 1]));
    }
    const QStringList needed{"sample", "folder", "edition", "archiver", "out"};
    for (const QString& n : needed) {
        // The argument count must be exactly 11 (the program name plus five pairs), so an extra
        // word, a missing value or a repeated option (the map keeps the last value, leaving
        // another name absent) prints the usage and exits with 2.
        if (!options.contains(n) || argc != 1 + 2 * static_cast<int>(needed.size())) {
            std::fputs("usage: velomar_site_mkfolder --sample DIR --folder DIR --edition DIR --archiver 7zz "
                       "--out DIR\n",
                       stderr);
            return 2;
        }
    }
    // The variable is set only when it is unset or empty, so a platform the caller chose stands;
    // it must be set before QGuiApplication is built, since that is where the platform plugin is
    // picked.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // pictures need fonts, not a display
    QGuiApplication app(argc, argv);
    try {
        const SiteFolderCounts c = MakeSiteFolder({options.value("sample"), options.value("folder"),
                                                   options.value("edition"), options.value("archiver")},
                                                  options.value("out"));
        std::printf("%s: %d organisations, %d articles, %d banners, %d pictures, %d archives\n",
                    options.value("out").toUtf8().constData(), c.organizations, c.articles, c.banners,
                    c.pictures, c.archives);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velomar_site_mkfolder: %s\n", e.what());
        return 1;
    }
}
