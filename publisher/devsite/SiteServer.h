#pragma once

#include <QString>
#include <memory>
#include <string>

#include "Faults.h"

// The development server over a publisher folder: getupdate.php with the four feeds built at each
// request, and the files of baners/, prices/ and update/, as the edition defines them (edition/Feeds.h,
// edition/SiteFiles.h), with faults on demand (Faults.h).
namespace publisher {

struct SiteOptions {
    QString root; // the publisher folder: arch.db, baners/, prices/, update/, faults/
    std::string host = "127.0.0.1";
    int port = 0; // 0: the system picks a free port
    Faults faults;
    bool verbose = false; // one line per request on stderr
};

class SiteServer {
public:
    explicit SiteServer(SiteOptions options);
    ~SiteServer(); // stops
    SiteServer(const SiteServer&) = delete;
    SiteServer& operator=(const SiteServer&) = delete;

    // Binds the port and serves on threads of its own. Returns the address, "http://" + host + ":" +
    // port, which takes connections from this moment. Throws std::runtime_error when the port cannot
    // be bound.
    std::string Start();
    // Ends every stall and trickle, closes the port and waits for the serving threads.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace publisher
