#pragma once

// The four counters of the administrator bar: `AdminCounters`.

#include <QString>
#include <array>
#include <optional>

class Connection;

// The counts of organisations that the administrator bar shows every second (TimerINOadmin), and
// the flag that keeps one refresh from starting while another runs.
class AdminCounters {
public:
    // bAdminINFOkeyt: true when a refresh may start; false outside administrator mode and while a
    // refresh runs.
    bool bAdminINFOkeyt = false;

    // TimerINOadminTimer: when the flag allows it, runs the four counts on one query and returns the
    // texts of lInfo1 to lInfo4; nothing when the flag is clear. While nothing has been written to the
    // database since the last count, the last texts stand without counting again. The flag is set
    // again however the counts end; a failing count throws DbError.
    std::optional<std::array<QString, 4>> TimerINOadminTimer(Connection& db);

private:
    QString stamp_; // the database's change marks at the last count
    std::optional<std::array<QString, 4>> last_;
};
