#include "updater/uImport.h"

#include "database/uDatabase.h"

int ImportResult::ArchiveCount() const {
    int n = 0;
    for (const Download& d : downloads)
        if (d.kind == DownloadKind::Archive)
            ++n;
    return n;
}

namespace {
ImportResult NotYet(int feed) {
    ImportResult r;
    r.feed = feed;
    r.error = QStringLiteral("not built yet");
    return r;
}
} // namespace

ImportResult ImportOrganizations(Connection&, QByteArrayView, ImportSink&) {
    return NotYet(1);
}
ImportResult ImportRealty(Connection&, QByteArrayView, ImportSink&) {
    return NotYet(2);
}
ImportResult ImportArticles(Connection&, QByteArrayView, ImportSink&) {
    return NotYet(3);
}
ImportResult ImportNewBuildings(Connection&, QByteArrayView, ImportSink&) {
    return NotYet(4);
}

ImportResult RunImport(int feed, Connection& connection, QByteArrayView body, ImportSink& sink) {
    switch (feed) {
    case 1:
        return ImportOrganizations(connection, body, sink);
    case 2:
        return ImportRealty(connection, body, sink);
    case 3:
        return ImportArticles(connection, body, sink);
    case 4:
        return ImportNewBuildings(connection, body, sink);
    default:
        return NotYet(feed);
    }
}

bool ExecBatch(Connection& connection, const QStringList& lines) {
    try {
        const std::unique_ptr<Query> q = DBCrate(connection);
        QString text;
        for (const QString& line : lines)
            text += line + QStringLiteral("\r\n");
        q->Add(text);
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
