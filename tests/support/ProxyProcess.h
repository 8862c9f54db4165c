#pragma once

// A running `velomar-site proxy` for tests: started as a child process on 127.0.0.1, port 0, in front of
// a site on loopback (nginx serving a published edition, or velomar-site), ended when the object goes.
//
//   ProxyProcess proxy(nginx.Address());                                  // every answer as it came
//   ProxyProcess proxy(nginx.Address(), {"--tamper", "byte", "--tamper-on", "tablenedv"});
//   ASSERT_TRUE(proxy.Ok()) << proxy.Error();
//   proxy.Address();                                                      // "http://127.0.0.1:PORT"
//
// Link the CMake target velomar_test_site (it builds velomar-site). As with SiteProcess, the child's
// standard input is a pipe from here and it ends itself when the pipe closes.

#include <string>
#include <vector>

#include "SiteProcess.h"

class ProxyProcess : public SiteProcess {
public:
    explicit ProxyProcess(const std::string& upstream, const std::vector<std::string>& extraArgs = {})
        : SiteProcess(Arguments{Join({"proxy", "--upstream", upstream, "--until-stdin-closes"}, extraArgs)}) {
    }

private:
    static std::vector<std::string> Join(std::vector<std::string> first,
                                         const std::vector<std::string>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    }
};
