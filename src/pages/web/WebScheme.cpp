/*
 * Implements the panes' own scheme: its registration, the content security policy and the handler
 * that answers each request. A request carrying the page query item is answered from the pages_
 * map that SetPage fills. Any other request is mapped by FileFor onto a real file below the
 * program folder. Every reply whose type starts with text/html passes through WithPolicy first.
 * Other files are streamed from disk with a type chosen by their suffix.
 */
#include "pages/web/WebScheme.h"

#include "util/uPaths.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace webscheme {

// Path syntax lets an address be the scheme followed directly by an absolute path, with no host;
// the flags mark the scheme secure and open to cross-origin requests.
void Register() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QByteArray ContentSecurityPolicy() {
    return QByteArrayLiteral("default-src 'none'; script-src 'none'; object-src 'none'; connect-src 'none'; "
                             "img-src velomar: http: https: data:; style-src velomar: 'unsafe-inline'; "
                             "font-src velomar:; media-src velomar:; frame-src velomar:; "
                             "child-src velomar:; form-action velomar:; base-uri 'none'");
}

// Example: for a UTF-8 byte order mark, two spaces, then "<!DOCTYPE html><html>", at skips to 5
// and the meta goes right after the doctype's '>'. For "<html>..." at falls back to 0 and the meta
// comes before everything, including any skipped mark or spaces.
QByteArray WithPolicy(const QByteArray& html) {
    const QByteArray meta = QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                            ContentSecurityPolicy() + QByteArrayLiteral("\">");
    qsizetype at = 0;
    if (html.startsWith("\xEF\xBB\xBF"))
        at = 3;
    // The uchar cast keeps bytes above 127 from becoming negative code points.
    while (at < html.size() && QChar::isSpace(static_cast<uchar>(html.at(at))))
        ++at;
    // A policy in front of the doctype would throw the page into quirks mode.
    if (html.mid(at, 9).toLower() == "<!doctype") {
        // A doctype with no closing '>' puts the meta at the very end.
        const qsizetype end = html.indexOf('>', at);
        at = end < 0 ? html.size() : end + 1;
    } else {
        at = 0;
    }
    QByteArray out;
    out.reserve(html.size() + meta.size());
    out.append(html.constData(), at).append(meta).append(html.constData() + at, html.size() - at);
    return out;
}

// The scheme is compared case-insensitively; an http or https address with an empty host is
// refused.
bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool PaneMayLoad(const QUrl& url) {
    if (!url.isValid())
        return false;
    return url.scheme().toLower() == QLatin1String(kScheme) || IsWebAddress(url);
}

} // namespace webscheme

namespace {

// One key shared by SetPage and requestStarted, so the address written and the one looked up
// agree.
QString PageQueryKey() {
    return QStringLiteral("page");
}

QByteArray ContentTypeOf(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    // The data folder's pages and text files are in Windows-1251.
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return "text/html;charset=windows-1251";
    if (suffix == QLatin1String("css"))
        return "text/css;charset=windows-1251";
    if (suffix == QLatin1String("js"))
        return "text/javascript;charset=windows-1251";
    if (suffix == QLatin1String("txt"))
        return "text/plain;charset=windows-1251";
    // XML documents could carry their own markup rules past the page policy: shown as text.
    if (suffix == QLatin1String("xhtml") || suffix == QLatin1String("xht") ||
        suffix == QLatin1String("xml") || suffix == QLatin1String("xsl") || suffix == QLatin1String("xslt"))
        return "text/plain";
    // Any other suffix takes the type the MIME database gives by extension alone; the file's
    // contents are never inspected.
    return QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name().toLatin1();
}

} // namespace

WebSchemeHandler::WebSchemeHandler(QString programFolder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), programFolder_(std::move(programFolder)) {}

// The page is stored as UTF-8 and later served as charset=utf-8, unlike the data folder's
// Windows-1251 pages. Every written page has the program folder as its path, so its relative links
// resolve inside that folder, and only the query tells two pages apart.
QUrl WebSchemeHandler::SetPage(const QString& key, const QString& html) {
    pages_.insert(key, html.toUtf8());
    QUrl url;
    url.setScheme(QString::fromLatin1(webscheme::kScheme));
    url.setPath(programFolder_);
    QUrlQuery query;
    query.addQueryItem(PageQueryKey(), key);
    url.setQuery(query);
    return url;
}

void WebSchemeHandler::RemovePage(const QString& key) {
    pages_.remove(key);
}

// Example with folder "/opt/app/": "/dom/domimg/a.jpg" becomes "/opt/app/dom/domimg/a.jpg", while
// "/opt/app/info/x.htm" is kept as it is.
QString WebSchemeHandler::FileFor(const QString& path) const {
    if (path.isEmpty())
        return QString();
    QString p = Slashes(path);
    if (!p.startsWith(QLatin1Char('/')))
        return QString();
    p = QDir::cleanPath(p);
    // Pages written for the publisher's site address pictures from the site's root ("/dom/domimg/...");
    // the program folder stands in for that root.
    if (!p.startsWith(programFolder_))
        p = programFolder_ + p.mid(1);
    const QString real = ResolvePath(p, programFolder_);
    const QFileInfo info(real);
    if (!info.isFile())
        return QString();
    // canonicalFilePath follows links, so the folder test applies to the file actually opened.
    const QString canonical = info.canonicalFilePath();
    if (!LiesInFolder(canonical, programFolder_))
        return QString(); // a link or ".." that leaves the program folder
    return canonical;
}

void WebSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QUrlQuery query(url);
    // The page item takes precedence over the path: any address holding page=key is answered from
    // pages_, whatever its path.
    if (query.hasQueryItem(PageQueryKey())) {
        const auto it = pages_.constFind(query.queryItemValue(PageQueryKey(), QUrl::FullyDecoded));
        if (it == pages_.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is parented to the job, so it is freed together with the job.
        auto* buffer = new QBuffer(job);
        buffer->setData(webscheme::WithPolicy(*it));
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", buffer);
        return;
    }
    const QString file = FileFor(url.path(QUrl::FullyDecoded));
    if (file.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QByteArray type = ContentTypeOf(file);
    if (type.startsWith("text/html")) {
        // A page of the data folder gets the same policy as a written one.
        QFile page(file);
        if (!page.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(webscheme::WithPolicy(page.readAll()));
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
        return;
    }
    // The QFile is parented to the job and freed together with it.
    auto* device = new QFile(file, job);
    if (!device->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    job->reply(type, device);
}
