#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineUrlRequestJob;

// The panes' own URL scheme. Written pages and the files of the program folder are served through it,
// so a page of any size loads whole and a page can show pictures beside the program by absolute path.
namespace webscheme {

inline constexpr char kScheme[] = "velomar";

// Registers the scheme with the web engine; must run before the QApplication is created.
void Register();

// What every page the scheme serves allows: pictures from the program folder and the web, styles and
// fonts of the program folder, frames and forms of the program's own pages; no script, no fetch, no
// plug-in, no base address of the page's choosing.
QByteArray ContentSecurityPolicy();

// html with the policy as the first element of its head: right after a leading doctype, else at the very
// start. Ahead of everything a page holds, it covers every value the page was composed from.
QByteArray WithPolicy(const QByteArray& html);

// The addresses a pane may show: the program's own scheme, and web pages (http, https). Everything else
// (file, data, blob, javascript, ftp, about and any other scheme) is refused.
bool PaneMayLoad(const QUrl& url);
bool IsWebAddress(const QUrl& url);

} // namespace webscheme

// Serves "velomar:<absolute path>" for files below the program folder (stored case and slashes are
// resolved like every other file access; anything outside the folder is refused) and
// "velomar:<program folder>?page=<key>" for a page the program has written.
class WebSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // programFolder ends with '/'.
    WebSchemeHandler(QString programFolder, QObject* parent = nullptr);

    // Stores html under key (replacing what was there) and returns the address that serves it.
    QUrl SetPage(const QString& key, const QString& html);
    void RemovePage(const QString& key);
    const QString& ProgramFolder() const { return programFolder_; }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // The file below the program folder that a request path names, or empty when there is none or it
    // lies outside. path is the decoded URL path (may hold backslashes).
    QString FileFor(const QString& path) const;

private:
    QString programFolder_;
    QHash<QString, QByteArray> pages_;
};
