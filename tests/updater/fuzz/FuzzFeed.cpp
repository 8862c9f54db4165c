// Fuzz target of the feed reader and the imports.
//
// Each input is a feed body. The reader must yield exactly what the straightforward reading yields,
// RemoveAll must agree with the repeat-and-delete loop, and the import of the feed that the first byte
// picks must end without leaving a transaction open, whatever it accepted or refused.

#include <cstdint>
#include <cstdlib>
#include <sqlite3.h>

#include "FeedReference.h"
#include "database/uDatabase.h"
#include "updater/uImport.h"
#include "util/uPaths.h"

namespace {

class NullSink : public ImportSink {
public:
    void Log(const QString&) override {}
    void Gauge(int) override {}
    void WriteLog(const QString& text) override { (void)text.size(); }
    bool WriteLogEnabled() const override { return true; }
};

// The catalogue's updated tables in a database in memory, made once per process.
Connection& Db() {
    static Connection connection;
    if (!connection.Connected()) {
        connection.SetDatabase(QStringLiteral(":memory:"));
        connection.Connect();
        sqlite3_exec(
            connection.Handle(),
            "CREATE TABLE organizations (id_org INTEGER, name_org TEXT, razdel_org TEXT, baner_org TEXT,"
            " baner_name_org TEXT, logo_org_file_name TEXT, cd TEXT, dateupd INTEGER);"
            "CREATE UNIQUE INDEX org_id ON organizations(id_org);"
            "CREATE TABLE orginrazd (id_razd INTEGER, id_org INTEGER);"
            "CREATE TABLE tvINFO (Name TEXT, Imag INTEGER, Kode INTEGER, stat INTEGER, v INTEGER, tag TEXT);"
            "CREATE TABLE jos_db2_dom_list (id INTEGER, price NUMERIC, coment TEXT);"
            "CREATE TABLE tNovdomlist (id INTEGER, sname TEXT, simage TEXT, semail TEXT);",
            nullptr, nullptr, nullptr);
    }
    return connection;
}

void Check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);

    Check(feedref::Read(body) == feedref::RefRead(body));

    // RemoveAll with a part taken from the input's head.
    const std::size_t partLen = size == 0 ? 0 : 1 + data[0] % 3;
    if (size > partLen) {
        const std::string part = body.substr(1, partLen);
        const std::string text = body.substr(1 + partLen);
        Check(feedref::S(RemoveAll(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                   QByteArrayView(part.data(), static_cast<qsizetype>(part.size())))) ==
              feedref::RefRemoveAll(text, part));
    }

    if (size > 0) {
        NullSink sink;
        const int feed = 1 + data[0] % 4;
        const ImportResult r = RunImport(feed, Db(), QByteArrayView(body.data() + 1, body.size() - 1), sink);
        Check(sqlite3_get_autocommit(Db().Handle()) != 0);
        Check(r.committed || r.downloads.empty());
        for (const Download& d : r.downloads)
            Check(SafeRelativeName(d.name));
    }
    return 0;
}
