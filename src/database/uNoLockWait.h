#pragma once

// A stretch of work on a connection that does not wait for another connection's lock: `NoLockWait`.

class Connection;

// While it lives, a statement on the connection that meets the database locked by another connection
// (the SQL console writing) fails at once with "database is locked" instead of waiting for the lock;
// the connection's usual wait comes back when it ends. For work on a timer that can as well try again
// at its next tick and must not hold the window meanwhile.
class NoLockWait {
public:
    explicit NoLockWait(Connection& db);
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;
    ~NoLockWait();

private:
    Connection& db_;
};
