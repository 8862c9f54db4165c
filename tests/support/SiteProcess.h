#pragma once

// A running velomar-site for tests: started as a child process on 127.0.0.1, port 0, over a publisher
// folder (the sample one built with the program by default), ended when the object goes.
//
//   SiteProcess site;                                  // the sample publisher folder, no faults
//   SiteProcess site({"--fault", "status-500", "--fault-on", "tablestat"});
//   SiteProcess site(extraArgs, otherRoot);
//   ASSERT_TRUE(site.Ok()) << site.Error();
//   site.Address();                                    // "http://127.0.0.1:PORT", no final '/'
//
// Link the CMake target velomar_test_site: it gives VELOMAR_SITE_EXE and VELOMAR_SITE_DIR and builds
// both first. The child's standard input is a pipe from here; it ends itself when the pipe closes,
// so a test that dies leaves no server behind.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Loopback.h"

extern char** environ;

class SiteProcess {
public:
    static std::string Executable() { return VELOMAR_SITE_EXE; }
    static std::string SampleRoot() { return VELOMAR_SITE_DIR; }

    explicit SiteProcess(const std::vector<std::string>& extraArgs = {},
                         const std::string& root = SampleRoot()) {
        std::vector<std::string> args{Executable(), "--root", root, "--host",
                                      "127.0.0.1",  "--port", "0",  "--until-stdin-closes"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        Start(args);
    }
    // velomar-site with these arguments after its name, as they are (another mode and its options, such
    // as "proxy"); they must hold --until-stdin-closes.
    struct Arguments {
        std::vector<std::string> list;
    };
    explicit SiteProcess(const Arguments& arguments) {
        std::vector<std::string> args{Executable()};
        args.insert(args.end(), arguments.list.begin(), arguments.list.end());
        Start(args);
    }
    ~SiteProcess() { End(); }
    SiteProcess(const SiteProcess&) = delete;
    SiteProcess& operator=(const SiteProcess&) = delete;

    bool Ok() const { return !address_.empty(); }
    const std::string& Error() const { return error_; }
    // "http://127.0.0.1:PORT"
    const std::string& Address() const { return address_; }
    // The port alone, 0 when not started.
    int Port() const {
        const auto colon = address_.rfind(':');
        return colon == std::string::npos ? 0 : std::stoi(address_.substr(colon + 1));
    }

    // Ends the server (closes its input, then SIGTERM, then SIGKILL, each given a bounded time).
    void End() {
        if (stdin_ >= 0) {
            ::close(stdin_);
            stdin_ = -1;
        }
        if (stdout_ >= 0) {
            ::close(stdout_);
            stdout_ = -1;
        }
        if (pid_ <= 0)
            return;
        if (!Reaped(std::chrono::seconds(5))) {
            ::kill(pid_, SIGTERM);
            if (!Reaped(std::chrono::seconds(5))) {
                ::kill(pid_, SIGKILL);
                Reaped(std::chrono::seconds(5));
            }
        }
        pid_ = -1;
    }

private:
    void Start(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return Fail("pipe");
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return Fail("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            return Fail(std::string("cannot start ") + args[0] + ": " + std::strerror(rc));
        }
        // The first line is the address; the server prints it once it takes connections.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return Fail("no address from velomar-site within 20 s");
            pollfd p{stdout_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return Fail("no address from velomar-site within 20 s");
            char buffer[128];
            const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
            if (n <= 0)
                return Fail("velomar-site ended before printing its address (see its error output)");
            line.append(buffer, static_cast<size_t>(n));
        }
        address_ = line.substr(0, line.find('\n'));
        if (address_.rfind("http://127.0.0.1:", 0) != 0) {
            address_.clear();
            return Fail("unexpected first line from velomar-site: " + line);
        }
    }

    void Fail(const std::string& why) {
        error_ = why;
        End();
    }

    bool Reaped(std::chrono::milliseconds within) { return ReapChild(pid_, within); }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string address_;
    std::string error_;
};
