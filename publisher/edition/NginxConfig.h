#pragma once

#include <QByteArray>
#include <QString>

// The nginx configuration of a published edition (Publisher.h).
//
//   SiteConfig: the maps and the server block, for the http block of any nginx configuration (the one
//               beside it, or a publisher's own: `include WWW/velomar.conf;`). It serves the current
//               edition, WWW/current, and nothing but /getupdate.php, the three file folders, the
//               edition's signed manifest (/edition.txt, /edition.txt.minisig) and the key list of WWW
//               (/keys.txt, /keys.txt.minisig).
//   MainConfig: a complete configuration around it that `nginx -p WWW -c nginx.conf` runs as it is, its
//               pid, logs and temporary files inside WWW.
namespace publisher {

inline const char* SiteConfigName() {
    return "velomar.conf";
}

struct NginxSite {
    QString www;    // absolute path of the published folder
    QString listen; // nginx's listen value: "127.0.0.1:8080", "80", "[::]:80"
};

QByteArray SiteConfig(const NginxSite& site);
QByteArray MainConfig();

} // namespace publisher
