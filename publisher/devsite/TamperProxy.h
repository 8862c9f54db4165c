#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tamper.h"

// A proxy on loopback between the catalogue's updater and a site on loopback (nginx serving a published
// edition, or the development server), passing every GET on as it came and every answer back as it
// came, but for the answers a tamper is meant for (Tamper.h).
namespace publisher {

// A site the proxy asks: http://127.0.0.1:PORT, and a path put in front of every request's.
struct ProxyUpstream {
    int port = 0;
    std::string prefix; // "" or "/path", without a final '/'

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port) + prefix; }
};

// Reads "http://127.0.0.1:PORT" with an optional path after it. Nothing else: no other host (the proxy
// only ever speaks to this machine's loopback), no query, no user. Empty when the text is not such.
std::optional<ProxyUpstream> ParseUpstream(std::string_view url);

// Requests whose path and query hold `text` go to `to` instead of the proxy's upstream.
struct ProxyRoute {
    std::string text;
    ProxyUpstream to;
};

struct ProxyOptions {
    ProxyUpstream upstream;
    std::vector<ProxyRoute> routes; // the first whose text the request holds wins
    Tamper tamper;
    bool verbose = false; // one line per request on stderr
};

class TamperProxy {
public:
    explicit TamperProxy(ProxyOptions options);
    ~TamperProxy(); // stops
    TamperProxy(const TamperProxy&) = delete;
    TamperProxy& operator=(const TamperProxy&) = delete;

    // Binds 127.0.0.1 on a port the system picks and serves on threads of its own. Returns the address,
    // "http://127.0.0.1:PORT", which takes connections from this moment. Throws std::runtime_error when
    // no port can be bound.
    std::string Start();
    // Ends every stall and every request on the way, closes the port and waits for the threads.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace publisher
