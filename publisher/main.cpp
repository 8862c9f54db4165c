// velomar-site: the publisher's site over a publisher folder, for the catalogue's updater.
//
//   velomar-site --root DIR [--host 127.0.0.1] [--port 0] [--verbose] [--until-stdin-closes]
//                [--fault MODE] [--fault-on TEXT] [--stall-ms MS] [--trickle-ms MS] [--archive KIND]
//
// Serves DIR/arch.db as the four feeds of /getupdate.php (dateupd=D, tablenedv=ok, &tablestat=ok&updid=U,
// tablenov=ok) and the files of DIR/baners, DIR/prices and DIR/update under /baners/, /prices/ and
// /update/. Once it takes connections it prints its address, "http://HOST:PORT", as the first line on
// standard output; with --port 0 (the default) the system picks a free port. It runs until SIGINT or
// SIGTERM, or, with --until-stdin-closes, until its standard input reaches its end (a test that
// starts it with a pipe there never leaves a server behind, even when the test itself dies).
//
// Faults (for tests), on the feed and file answers of every request whose path and query hold the
// --fault-on text (every request without it); unknown pages and files still answer 404. Without a fault,
// a text answer (the feeds) is compressed with gzip when the client accepts it.
//   --fault refuse          the port is bound and never listened on: connections are refused
//   --fault close-after:N   the headers promise the whole body; the connection closes after N bytes
//   --fault stall-before    nothing is sent for --stall-ms (default 600000), then the answer
//   --fault stall-middle    the headers and half the body, nothing for --stall-ms, then the rest
//   --fault status-500      "500 Internal Server Error" with an HTML error page
//   --fault empty           "200 OK" with an empty body
//   --fault trickle[:B]     the body B bytes (default 16) at a time, --trickle-ms (default 50) apart
//   --fault items-cut       the feed up to its first "</item>": the only item cut short
//   --fault unknown-column  every item with a field named novaya_kolonka, which no table has
//   --fault lone-item       a maintenance page with a lone "<item>" in it
//   --fault error-items     "500 Internal Server Error" whose page is the whole feed
//   --fault gzip-cut[:N]    gzip, the compressed length announced, closed after N bytes (half when 0)
//   --fault gzip-short      gzip without a length, the stream cut to its first half, the answer complete
//   --fault redirect:TO     "302 Found": same (this site, then answered), host (http://localhost on the
//                           same port), loop (this site, never answered)
//   --fault endless         "200 OK" without a length and a body of items that never ends
//   --fault brotli          the answer announced as "Content-Encoding: br" (a coding the updater refuses)
//   --archive KIND          every /update/ file is replaced: broken (the requested archive cut in half),
//                           dotdot (a member "../..."), absolute (a member with an absolute path),
//                           symlink (a member that is a link out of the folder); from DIR/faults/
//
// A test starts it on 127.0.0.1 port 0 and reads the first line: tests/support/SiteProcess.h.
//
//   velomar-site publish --root DIR --out WWW [--listen 127.0.0.1:8080]
//
// Publishes DIR as static files for nginx instead (Publisher.h): every answer of the site, the file
// folders and WWW/nginx.conf, which `nginx -p WWW -c nginx.conf` serves on the --listen address.
//
//   velomar-site publish --root DIR --out WWW [--listen ...] --key SECRET [--password-file F]
//                        [--valid-days 14] [--catalogue velomar] [--bundle FILE]
//   velomar-site publish --refresh --out WWW --key SECRET [--password-file F] [--valid-days 14]
//                        [--bundle FILE]
//
// With --key the edition is signed (EditionSigning.h): its manifest edition.txt, numbered one above the
// edition served, valid for --valid-days, and edition.txt.minisig by the edition key SECRET (its password
// the first line of F, else asked for). --refresh signs the edition served again, published now with a
// new valid-until, nothing else changed; run it (cron) before the valid-until comes. --bundle then writes
// the edition served as one file, FILE (EditionBundle.h), for users who update from a file.
//
//   velomar-site bundle --out WWW --bundle FILE
//
// Writes the bundle of the signed edition WWW serves now, as --bundle above.
//
//   velomar-site keygen --out BASENAME [--password] [--comment TEXT]
//
// A new key pair in minisign's formats: BASENAME.pub and BASENAME.key (mode 0600; never over a file that
// exists). With --password the secret key is encrypted with a password typed twice on the terminal, or
// the first line of standard input when that is no terminal. Prints the key id and the two paths.
//
//   velomar-site keys --root SECRET [--root SECRET2] --out WWW --version N [--catalogue velomar]
//                     [--valid-days 365] [--edition PUB...] [--revoke KEYID...] [--new-root PUB...]
//
// The key list WWW/keys.txt (PublisherKeys.h) and WWW/keys.txt.minisig, one signature block per --root in
// order: its root keys those of the --root keys, or with --new-root exactly those (a new root: sign with
// the old and the new); its edition keys the --edition public key files; --revoke takes key ids. A
// version not above that of the list WWW holds is refused.
//
//   velomar-site proxy --upstream http://127.0.0.1:PORT[/PATH]
//                      [--route TEXT=http://127.0.0.1:PORT[/PATH]]... [--tamper MODE] [--tamper-on TEXT]
//                      [--until-stdin-closes] [--verbose]
//
// A proxy on 127.0.0.1 in front of a site on loopback (a published edition on nginx, or velomar-site),
// for tests of the updater against answers changed on the way (TamperProxy.h). It listens on a port the
// system picks, prints its address as the server does and ends as the server does. Each GET goes on to
// the --upstream with its path and query exactly as received and the headers Accept-Encoding,
// If-None-Match, If-Modified-Since, Range, If-Range and User-Agent; the answer comes back with its status,
// body and headers (Content-Type, Content-Encoding, Content-Range, ETag, Last-Modified, Location and the
// like; the length the proxy's own). A request whose path and query hold the TEXT of a --route goes to
// that route's address instead (the first such route; TEXT may hold '=', the address follows the last
// one). Addresses other than http://127.0.0.1:PORT are refused at the start. Without --tamper every
// answer passes as it came; with it, the answers of the requests whose path and query hold the
// --tamper-on text (every request without it) are changed:
//   --tamper byte[:OFFSET]  one bit of the body byte at OFFSET (the middle one by default) flipped, the
//                           length kept; such a request goes on without Accept-Encoding, so the body
//                           is the plain one
//   --tamper cut            the first half of the plain body, without a length, and the connection
//                           closed cleanly: the framing tells the client nothing of the missing half
//   --tamper append:TEXT    TEXT after the plain body, the length adjusted
//   --tamper drop           "404 Not Found", the upstream not asked
//   --tamper stall          no answer at all, until the client gives up or the proxy ends
// Other methods than GET are answered "405 Method Not Allowed"; an upstream that cannot be reached
// answers "502 Bad Gateway". A test starts it with tests/support/ProxyProcess.h.
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "CommandLine.h"
#include "EditionBundle.h"
#include "KeyCommands.h"
#include "Publisher.h"
#include "SiteServer.h"
#include "TamperProxy.h"

namespace {

int Usage(const char* problem) {
    if (problem)
        std::fprintf(stderr, "velomar-site: %s\n", problem);
    std::fputs(
        "usage: velomar-site --root DIR [--host 127.0.0.1] [--port 0] [--verbose] [--until-stdin-closes]\n"
        "                    [--fault refuse|close-after:N|stall-before|stall-middle|status-500|empty|"
        "trickle[:B]|\n"
        "                     items-cut|unknown-column|lone-item|error-items|gzip-cut[:N]|gzip-short|\n"
        "                     redirect:same|host|loop|endless|brotli]\n"
        "                    [--fault-on TEXT] [--stall-ms MS] [--trickle-ms MS]\n"
        "                    [--archive broken|dotdot|absolute|symlink]\n"
        "       velomar-site publish --root DIR --out WWW [--listen 127.0.0.1:8080]\n"
        "                    [--key SECRET [--password-file F] [--valid-days 14] [--catalogue velomar]\n"
        "                     [--bundle FILE]]\n"
        "       velomar-site publish --refresh --out WWW --key SECRET [--password-file F] [--valid-days 14]\n"
        "                    [--bundle FILE]\n"
        "       velomar-site bundle --out WWW --bundle FILE\n"
        "       velomar-site keygen --out BASENAME [--password] [--comment TEXT]\n"
        "       velomar-site keys --root SECRET [--root SECRET2] --out WWW --version N [--catalogue "
        "velomar]\n"
        "                    [--valid-days 365] [--edition PUB...] [--revoke KEYID...] [--new-root PUB...]\n"
        "       velomar-site proxy --upstream http://127.0.0.1:PORT[/PATH]\n"
        "                    [--route TEXT=http://127.0.0.1:PORT[/PATH]]...\n"
        "                    [--tamper byte[:OFFSET]|cut|append:TEXT|drop|stall] [--tamper-on TEXT]\n"
        "                    [--until-stdin-closes] [--verbose]\n",
        stderr);
    return 2;
}

bool Int(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 1000000000)
        return false;
    out = static_cast<int>(value);
    return true;
}

int WriteBundle(const QString& www, const QString& bundle) {
    try {
        const publisher::BundleResult b = publisher::WriteServedBundle(www, bundle);
        std::printf("bundle %s: %d answers, %d files, %lld bytes\n", bundle.toLocal8Bit().constData(),
                    b.answers, b.files, static_cast<long long>(b.bytes));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velomar-site bundle: %s\n", e.what());
        return 1;
    }
    return 0;
}

int Publish(int argc, char** argv) {
    CommandLine line(argc, argv, 2, {QStringLiteral("refresh")},
                     {QStringLiteral("root"), QStringLiteral("out"), QStringLiteral("listen"),
                      QStringLiteral("key"), QStringLiteral("password-file"), QStringLiteral("valid-days"),
                      QStringLiteral("catalogue"), QStringLiteral("bundle")});
    publisher::PublishOptions options;
    options.root = line.Value(QStringLiteral("root"));
    options.out = line.Value(QStringLiteral("out"));
    options.listen = line.Value(QStringLiteral("listen"), options.listen);
    const QString key = line.Value(QStringLiteral("key"));
    const QString passwordFile = line.Value(QStringLiteral("password-file"));
    const int validDays = static_cast<int>(line.Number(QStringLiteral("valid-days"), 14, 3650));
    const QString catalogue = line.Value(QStringLiteral("catalogue"), edition::CatalogueId());
    const bool refresh = line.Flag(QStringLiteral("refresh"));
    const QString bundle = line.Value(QStringLiteral("bundle"));
    if (!line.Error().isEmpty())
        return Usage(line.Error().toLocal8Bit().constData());
    if (options.out.isEmpty() ||
        (refresh ? key.isEmpty() || line.Has(QStringLiteral("root")) : options.root.isEmpty()))
        return Usage("publish needs --root and --out, publish --refresh --out and --key (and no --root)");
    if (refresh && (line.Has(QStringLiteral("catalogue")) || line.Has(QStringLiteral("listen"))))
        return Usage("publish --refresh changes nothing but the times: no --catalogue, no --listen");
    if (key.isEmpty() && (line.Has(QStringLiteral("password-file")) ||
                          line.Has(QStringLiteral("valid-days")) || line.Has(QStringLiteral("catalogue"))))
        return Usage("--password-file, --valid-days and --catalogue sign: they need --key");
    if (key.isEmpty() && line.Has(QStringLiteral("bundle")))
        return Usage("--bundle writes a signed edition: it needs --key");
    static const QRegularExpression address(QStringLiteral("^[A-Za-z0-9.:_\\[\\]-]+$"));
    if (!address.match(options.listen).hasMatch())
        return Usage("--listen takes an address as nginx's listen does, such as 127.0.0.1:8080");
    try {
        if (!key.isEmpty())
            options.signing =
                publisher::EditionSigning{publisher::LoadSecretKey(key, passwordFile), catalogue, validDays};
        const publisher::PublishResult r =
            refresh ? publisher::Refresh(options.out, *options.signing) : publisher::Publish(options);
        std::printf("%s\n%d answers of getupdate.php (%d unchanged), %d files (%d hard links)\n",
                    r.edition.toLocal8Bit().constData(), r.feedFiles, r.feedFilesKept, r.files, r.linked);
        if (options.signing)
            std::printf("edition %llu signed by %s, valid until %s\n",
                        static_cast<unsigned long long>(r.number),
                        minisign::KeyIdText(options.signing->key.id).toLatin1().constData(),
                        edition::TimeText(r.validUntil).constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velomar-site publish: %s\n", e.what());
        return 1;
    }
    return bundle.isEmpty() ? 0 : WriteBundle(options.out, bundle);
}

int Bundle(int argc, char** argv) {
    CommandLine line(argc, argv, 2, {}, {QStringLiteral("out"), QStringLiteral("bundle")});
    const QString www = line.Value(QStringLiteral("out"));
    const QString bundle = line.Value(QStringLiteral("bundle"));
    if (!line.Error().isEmpty())
        return Usage(line.Error().toLocal8Bit().constData());
    if (www.isEmpty() || bundle.isEmpty())
        return Usage("bundle needs --out and --bundle");
    return WriteBundle(www, bundle);
}

// Runs a server (SiteServer, TamperProxy) until SIGINT, SIGTERM or SIGHUP, or, with untilStdinCloses,
// until standard input reaches its end; its address is the first line on standard output, printed once
// it takes connections.
template <class Server, class Options> int Serve(Options options, bool untilStdinCloses, const char* name) {
    // The serving threads inherit the blocked signals; the main thread takes them with sigwait.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        Server server(std::move(options));
        const std::string address = server.Start();
        std::printf("%s\n", address.c_str());
        std::fflush(stdout);
        if (untilStdinCloses) {
            std::thread([] {
                char buffer[256];
                while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
                }
                ::kill(::getpid(), SIGTERM);
            }).detach();
        }
        int signal = 0;
        sigwait(&ending, &signal);
        server.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", name, e.what());
        return 1;
    }
    return 0;
}

int Proxy(int argc, char** argv) {
    publisher::ProxyOptions options;
    bool untilStdinCloses = false, upstream = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (arg == "--until-stdin-closes") {
            untilStdinCloses = true;
            continue;
        }
        if (arg == "--help" || arg == "-h")
            return Usage(nullptr);
        if (i + 1 >= argc)
            return Usage(("unknown option or missing value: " + std::string(arg)).c_str());
        const std::string_view value = argv[++i];
        if (arg == "--upstream") {
            const auto parsed = publisher::ParseUpstream(value);
            if (!parsed)
                return Usage(
                    "--upstream takes http://127.0.0.1:PORT[/PATH]; the proxy speaks to loopback only");
            options.upstream = *parsed;
            upstream = true;
        } else if (arg == "--route") {
            const size_t equals = value.rfind('=');
            const auto to = equals == std::string_view::npos
                                ? std::nullopt
                                : publisher::ParseUpstream(value.substr(equals + 1));
            if (!to || equals == 0)
                return Usage(
                    "--route takes TEXT=http://127.0.0.1:PORT[/PATH]; the proxy speaks to loopback only");
            options.routes.push_back({std::string(value.substr(0, equals)), *to});
        } else if (arg == "--tamper") {
            if (!publisher::ParseTamper(value, options.tamper))
                return Usage("unknown --tamper");
        } else if (arg == "--tamper-on") {
            options.tamper.on = value;
        } else {
            return Usage(("unknown option: " + std::string(arg)).c_str());
        }
    }
    if (!upstream)
        return Usage("proxy needs --upstream");
    return Serve<publisher::TamperProxy>(std::move(options), untilStdinCloses, "velomar-site proxy");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "publish")
        return Publish(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "keygen")
        return publisher::KeygenCommand(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "keys")
        return publisher::KeysCommand(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "bundle")
        return Bundle(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "proxy")
        return Proxy(argc, argv);
    publisher::SiteOptions options;
    bool untilStdinCloses = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const auto needs = [&] { return value != nullptr; };
        if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--until-stdin-closes") {
            untilStdinCloses = true;
        } else if (arg == "--help" || arg == "-h") {
            return Usage(nullptr);
        } else if (!needs()) {
            return Usage(("unknown option or missing value: " + std::string(arg)).c_str());
        } else {
            ++i;
            if (arg == "--root") {
                options.root = QDir(QString::fromLocal8Bit(value)).absolutePath();
            } else if (arg == "--host") {
                options.host = value;
            } else if (arg == "--port") {
                if (!Int(value, options.port) || options.port > 65535)
                    return Usage("--port takes 0 to 65535");
            } else if (arg == "--fault") {
                if (!publisher::ParseFault(value, options.faults))
                    return Usage("unknown --fault");
            } else if (arg == "--fault-on") {
                options.faults.on = value;
            } else if (arg == "--stall-ms") {
                if (!Int(value, options.faults.stallMs))
                    return Usage("--stall-ms takes a number");
            } else if (arg == "--trickle-ms") {
                if (!Int(value, options.faults.trickleMs))
                    return Usage("--trickle-ms takes a number");
            } else if (arg == "--archive") {
                if (!publisher::ParseArchiveFault(value, options.faults))
                    return Usage("unknown --archive");
            } else {
                return Usage(("unknown option: " + std::string(arg)).c_str());
            }
        }
    }
    if (options.root.isEmpty())
        return Usage("--root is required");
    if (!QDir(options.root).exists()) {
        std::fprintf(stderr, "velomar-site: no folder %s\n", options.root.toLocal8Bit().constData());
        return 1;
    }

    return Serve<publisher::SiteServer>(std::move(options), untilStdinCloses, "velomar-site");
}
