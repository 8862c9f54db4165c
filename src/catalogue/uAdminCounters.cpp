#include "catalogue/uAdminCounters.h"

#include "database/uDatabase.h"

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
    std::array<QString, 4> texts;
    std::unique_ptr<Query> q = DBCrate(db);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        q->Close();
        q->Clear();
        q->Add(QString::fromUtf8(kCounters[i].sql));
        q->Open();
        texts[i] = QString::fromUtf8(kCounters[i].caption) + q->FieldByName(QStringLiteral("kol"));
    }
    return texts;
}
