#include "NginxConfig.h"

#include "EditionSigning.h"
#include "Feeds.h"
#include "PublisherKeys.h"
#include "SiteFiles.h"

namespace publisher {
namespace {

// The answers of getupdate.php lie in WWW/current/feeds/ as NAME.xml (and NAME.xml.gz), NAME by the
// query the way the development server reads it: the first of dateupd, tablenedv, tablestat, tablenov
// that the query names decides the feed; a value that is a mark names its own answer when the edition
// has one (nothing new for the newest dateupd, the articles above an edition's newest number), and
// every other value falls back to the whole feed. Queries are matched as they arrive, undecoded.
QByteArray FeedMaps() {
    const QByteArray mark = "([0-9]{1," + QByteArray::number(MarkDigits()) + "})";
    const QByteArray named = "(?:[=&]|$)";
    return "map $args $velomar_feed {\n"
           "    default none;\n"
           "    \"~(?:^|&)dateupd=" +
           mark +
           "(?:&|$)\" 1/$1;\n"
           "    \"~(?:^|&)dateupd" +
           named +
           "\" 1/all;\n"
           "    \"~(?:^|&)tablenedv" +
           named +
           "\" 2;\n"
           "    \"~(?:^|&)tablestat(?:=[^&]*)?&(?:.*&)?updid=" +
           mark +
           "(?:&|$)\" 3/$1;\n"
           "    \"~(?:^|&)updid=" +
           mark + "&(?:.*&)?tablestat" + named +
           "\" 3/$1;\n"
           "    \"~(?:^|&)tablestat" +
           named +
           "\" 3/all;\n"
           "    \"~(?:^|&)tablenov" +
           named +
           "\" 4;\n"
           "}\n"
           "map $velomar_feed $velomar_feed_all {\n"
           "    default $velomar_feed;\n"
           "    ~^1/ 1/all;\n"
           "    ~^3/ 3/all;\n"
           "}\n";
}

// A type as nginx's configuration takes it: quoted when it holds a space.
QByteArray TypeValue(const char* type) {
    const QByteArray value(type);
    return value.contains(' ') ? '"' + value + '"' : value;
}

// The types block of the file folders, one line per type.
QByteArray FileTypeLines() {
    QByteArray lines;
    for (const FileType& type : FileTypes()) {
        lines += "        " + TypeValue(type.type);
        for (const char* extension : type.extensions)
            lines += ' ' + QByteArray(extension);
        lines += ";\n";
    }
    return lines;
}

// The signed texts: the edition's manifest and its signature from the edition served, the key list and its
// signatures from WWW itself (it belongs to no edition), as plain text with ETag and Last-Modified.
QByteArray SignedTextLocations(const NginxSite& site) {
    QByteArray locations;
    const auto location = [&](const char* name, const QByteArray& root) {
        locations += "    location = /" + QByteArray(name) + " {\n" + root +
                     "        types { }\n"
                     "        default_type text/plain;\n"
                     "    }\n";
    };
    location(ManifestName(), {});
    location(ManifestSignatureName(), {});
    const QByteArray www = "        root \"" + site.www.toUtf8() + "\";\n";
    location(KeyListName(), www);
    location(KeyListSignatureName(), www);
    return locations;
}

} // namespace

QByteArray SiteConfig(const NginxSite& site) {
    return "# The publisher's edition for the Velomar catalogue's updater, written by velomar-site publish.\n"
           "# Include it in the http block of an nginx configuration; publishing again swaps the edition\n"
           "# under WWW/current and needs no reload.\n" +
           FeedMaps() +
           "server {\n"
           "    listen " +
           site.listen.toUtf8() +
           ";\n"
           "    root \"" +
           site.www.toUtf8() +
           "/current\";\n"
           "    server_tokens off;\n"
           "    keepalive_timeout 30s;\n"
           "    keepalive_requests 1000;\n"
           "    client_header_timeout 10s;\n"
           "    client_body_timeout 10s;\n"
           "    client_max_body_size 1k;\n"
           "    send_timeout 30s;\n"
           "    reset_timedout_connection on;\n"
           "    sendfile on;\n"
           "    tcp_nopush on;\n"
           "    etag on;\n"
           "    gzip off;\n"
           "    gzip_static on;\n"
           "    gzip_http_version 1.0;\n"
           "    gzip_vary on;\n"
           "    charset off;\n"
           "    autoindex off;\n"
           "    types {\n" +
           FileTypeLines() +
           "    }\n"
           "    default_type " +
           TypeValue(OtherFileType()) +
           ";\n"
           "    location = /getupdate.php {\n"
           "        types { }\n"
           "        default_type " +
           TypeValue(FeedContentType()) +
           ";\n"
           "        try_files /feeds/$velomar_feed.xml /feeds/$velomar_feed_all.xml =400;\n"
           "    }\n" +
           SignedTextLocations(site) +
           "    location /baners/ {\n"
           "    }\n"
           "    location /prices/ {\n"
           "    }\n"
           "    location /update/ {\n"
           "    }\n"
           "    location / {\n"
           "        return 404;\n"
           "    }\n"
           "}\n";
}

QByteArray MainConfig() {
    return "# The publisher's edition on nginx, written by velomar-site publish. From the published folder "
           "WWW:\n"
           "#   nginx -p WWW -c nginx.conf            (nginx -p WWW -c nginx.conf -s reload | quit)\n"
           "# Publishing a new edition needs no reload. Without root, add -e WWW/logs/error.log (nginx "
           "opens\n"
           "# its built-in error log before it reads this file).\n"
           "worker_processes auto;\n"
           "worker_rlimit_nofile 20000;\n"
           "pid nginx.pid;\n"
           "error_log logs/error.log;\n"
           "events {\n"
           "    worker_connections 8192;\n"
           "}\n"
           "http {\n"
           "    access_log logs/access.log combined buffer=64k flush=5s;\n"
           "    client_body_temp_path temp/client_body;\n"
           "    proxy_temp_path temp/proxy;\n"
           "    fastcgi_temp_path temp/fastcgi;\n"
           "    uwsgi_temp_path temp/uwsgi;\n"
           "    scgi_temp_path temp/scgi;\n"
           "    include " +
           QByteArray(SiteConfigName()) +
           ";\n"
           "}\n";
}

} // namespace publisher
