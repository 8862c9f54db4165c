#pragma once

// A running nginx for tests and benchmarks: started as a child process without root, with a
// configuration of its own in a temporary prefix (its pid, logs and temporary files there, daemon off,
// one master and its workers), ended by its pid when the object goes.
//
//   const int port = NginxProcess::FreePort();        // then publish with --listen 127.0.0.1:port
//   NginxProcess nginx(port, "include /abs/WWW/velomar.conf;");   // the content of the http block
//   ASSERT_TRUE(nginx.Ok()) << nginx.Error();
//   NginxProcess own(port, NginxProcess::Published{"/abs/WWW"});   // WWW/nginx.conf as it is
//
// The content of the http block must listen on 127.0.0.1:port; the object waits until the port takes
// connections. Link the CMake target velomar_test_nginx: it gives VELOMAR_NGINX_EXE. The child gets
// SIGTERM (nginx's fast shutdown) when the thread that started it ends, so a test that dies leaves no
// server behind.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Loopback.h"

// One request of the access log (NginxOptions::accessLog).
struct NginxLogged {
    int status = 0;
    long long received = 0; // the request: line, head and body
    long long sent = 0;     // the answer: status line, head and body
};

struct NginxOptions {
    int workers = 1;
    int connections = 1024; // per worker
    // An access log in the prefix, one line per request; AccessLog() reads it.
    bool accessLog = false;
};

class NginxProcess {
public:
    static std::string Executable() { return VELOMAR_NGINX_EXE; }

    // A loopback port that was free a moment ago (the system's choice for a port 0 bind), 0 on failure.
    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t size = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    NginxProcess(int port, const std::string& httpBlock, const NginxOptions& options = NginxOptions())
        : port_(port) {
        if (Executable().empty()) {
            Fail("nginx was not found when the build was configured (scripts/setup.sh installs it)");
            return;
        }
        char pattern[] = "/tmp/velomar-nginx-XXXXXX";
        if (!::mkdtemp(pattern)) {
            Fail("cannot make a temporary folder");
            return;
        }
        prefix_ = pattern;
        ownsPrefix_ = true;
        errorLog_ = prefix_ + "/error.log";
        std::filesystem::create_directories(prefix_ + "/temp");
        const std::string config = prefix_ + "/nginx.conf";
        std::ofstream(config) << ConfigText(httpBlock, options);
        Start({"-p", prefix_ + "/", "-c", config, "-e", errorLog_});
    }

    // The published folder's own WWW/nginx.conf as a publisher runs it, `nginx -p WWW -c nginx.conf`,
    // here in the foreground; it must listen on 127.0.0.1:port.
    struct Published {
        std::string www;
    };
    NginxProcess(int port, const Published& published) : port_(port), prefix_(published.www) {
        errorLog_ = prefix_ + "/logs/error.log";
        if (Executable().empty()) {
            Fail("nginx was not found when the build was configured (scripts/setup.sh installs it)");
            return;
        }
        Start({"-p", prefix_ + "/", "-c", "nginx.conf", "-e", errorLog_, "-g", "daemon off; " + UserLine()});
    }
    ~NginxProcess() { End(); }
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    bool Ok() const { return pid_ > 0 && error_.empty(); }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // nginx's error log so far.
    std::string Log() const {
        std::ifstream in(errorLog_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The requests logged so far (NginxOptions::accessLog), in order.
    std::vector<NginxLogged> AccessLog() const {
        std::ifstream in(prefix_ + "/access.log");
        std::vector<NginxLogged> requests;
        for (std::string line; std::getline(in, line);) {
            NginxLogged r;
            std::istringstream(line) >> r.status >> r.received >> r.sent;
            requests.push_back(r);
        }
        return requests;
    }

    // Ends nginx (SIGTERM, then SIGKILL, each given a bounded time) and removes the prefix it made.
    void End() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            if (!Reaped(std::chrono::seconds(10))) {
                ::kill(pid_, SIGKILL);
                Reaped(std::chrono::seconds(5));
            }
            pid_ = -1;
        }
        if (ownsPrefix_) {
            std::error_code ignored;
            std::filesystem::remove_all(prefix_, ignored);
            ownsPrefix_ = false;
        }
    }

private:
    // As root the workers would run as nobody, who cannot read a test's private folders.
    static std::string UserLine() {
        if (::geteuid() != 0)
            return {};
        const passwd* pw = ::getpwuid(0);
        return pw ? std::string("user ") + pw->pw_name + ";" : std::string();
    }

    std::string ConfigText(const std::string& httpBlock, const NginxOptions& options) const {
        std::ostringstream text;
        text << "daemon off;\nmaster_process on;\n" << UserLine() << "\n";
        text << "worker_processes " << options.workers << ";\n";
        text << "pid " << prefix_ << "/nginx.pid;\n";
        text << "error_log " << errorLog_ << " warn;\n";
        text << "events {\n    worker_connections " << options.connections << ";\n}\n";
        text << "http {\n";
        if (options.accessLog)
            text << "    log_format bytes '$status $request_length $bytes_sent \"$request\"';\n"
                 << "    access_log " << prefix_ << "/access.log bytes;\n";
        else
            text << "    access_log off;\n";
        for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            text << "    " << kind << "_temp_path " << prefix_ << "/temp/" << kind << ";\n";
        text << "    " << httpBlock << "\n}\n";
        return text.str();
    }

    void Start(std::vector<std::string> args) {
        args.insert(args.begin(), Executable());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0)
            return Fail("cannot fork");
        if (pid_ == 0) { // only async-signal-safe calls until exec
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return Fail("nginx ended at once: " + Log());
            }
            if (Connects())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Fail("nginx took no connection on port " + std::to_string(port_) + " within 15 s: " + Log());
    }

    bool Connects() const {
        const int fd = ConnectLoopback(port_, 1000);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }

    void Fail(const std::string& why) {
        error_ = why;
        End();
    }

    bool Reaped(std::chrono::milliseconds within) { return ReapChild(pid_, within); }

    int port_ = 0;
    pid_t pid_ = -1;
    std::string prefix_;
    bool ownsPrefix_ = false;
    std::string errorLog_;
    std::string error_;
};
