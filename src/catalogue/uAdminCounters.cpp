#include "catalogue/uAdminCounters.h"

#include "database/uDatabase.h"
#include "database/uNoLockWait.h"

namespace {

struct Counter {
    const char* caption;
    const char* sql;
};

const Counter kCounters[4] = {
    {"Количество всего: ", "select count(*) as kol from organizations;"},
    {"Количество разрешонных на cd: ", "select count(*) as kol from organizations where cd=\"y\";"},
    {"Количество соответсвий с разделом: ",
     "select count(*) as kol from organizations where id_org in (select id_org from orginrazd);"},
    {"Количество соответсвий с разделом и раз. на cd: ",
     "select count(*) as kol from organizations where id_org in (select id_org from orginrazd) and "
     "cd=\"y\";"},
};

// Clears the flag for as long as it lives and sets it again at the end.
class Busy {
public:
    explicit Busy(bool& flag) : flag_(flag) { flag_ = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    ~Busy() { flag_ = true; }

private:
    bool& flag_;
};

} // namespace

std::optional<std::array<QString, 4>> AdminCounters::TimerINOadminTimer(Connection& db) {
    if (!bAdminINFOkeyt)
        return std::nullopt;
    Busy busy(bAdminINFOkeyt);
    std::unique_ptr<Query> q = DBCrate(db);
    // A tick that meets the database locked by the SQL console's write fails at once and the next tick
    // counts again: waiting for the lock would hold the window, the console's "Стоп" included.
    const NoLockWait noWait(db);
    // Nothing written since the last count, on this connection or by another one (the SQL console):
    // the counts stand.
    q->Add(QStringLiteral("PRAGMA data_version;"));
    q->Open();
    const QString stamp = q->Field(0) + QLatin1Char(':') + QString::number(db.TotalChanges());
    if (last_ && stamp == stamp_)
        return last_;
    std::array<QString, 4> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        q->Close();
        q->Clear();
        q->Add(QString::fromUtf8(kCounters[i].sql));
        q->Open();
        texts[i] = QString::fromUtf8(kCounters[i].caption) + q->FieldByName(QStringLiteral("kol"));
    }
    stamp_ = stamp;
    last_ = texts;
    return texts;
}
