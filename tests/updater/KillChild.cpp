// The child of the kill test: imports the organisation feed in a file into a database and exits.
// Usage: updater_kill_child <database> <feed file>

#include <QFile>
#include <cstdio>

#include "database/uDatabase.h"
#include "updater/uImport.h"

namespace {

class QuietSink : public ImportSink {
public:
    void Log(const QString&) override {}
    void Gauge(int) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    QFile feed(QString::fromLocal8Bit(argv[2]));
    if (!feed.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray body = feed.readAll();
    Connection connection;
    connection.SetDatabase(QString::fromLocal8Bit(argv[1]));
    QuietSink sink;
    const ImportResult r = ImportOrganizations(connection, body, sink);
    std::fputs(r.committed ? "committed\n" : "failed\n", stdout);
    return r.committed ? 0 : 1;
}
