// The child of the killed-unpacking test: unpacks one archive of a program folder with the archiver the
// program would choose, and exits when it has ended.
// Usage: updater_unpack_child <program folder ending with '/'> <archive>

#include "updater/uArchive.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    ArchiveUnpacker::Options options;
    options.programFolder = QString::fromLocal8Bit(argv[1]);
    ArchiveUnpacker unpacker(
        options, [](const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); },
        [](const QString&) {});
    QObject::connect(&unpacker, &ArchiveUnpacker::Unpacked, &app,
                     [&app](const QString&, bool ok) { app.exit(ok ? 0 : 1); });
    unpacker.Unpack(QString::fromLocal8Bit(argv[2]));
    return app.exec();
}
