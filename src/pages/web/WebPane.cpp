#include "pages/web/WebPane.h"

#include "pages/web/WebProfile.h"
#include "pages/web/WebScheme.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEngineHttpRequest>
#include <QWebEngineScript>

namespace {

// The object the injected script talks to through the web channel.
class WebBridge : public QObject {
    Q_OBJECT
public:
    explicit WebBridge(WebPane* pane) : QObject(pane), pane_(pane) {}

    Q_INVOKABLE void report(const QString& json) {
        const QJsonObject msg = QJsonDocument::fromJson(json.toUtf8()).object();
        const QString kind = msg.value(QLatin1String("kind")).toString();
        if (kind != QLatin1String("link") && kind != QLatin1String("form"))
            return;
        // The channel delivers from inside its own message handling: act from the event loop.
        const QString raw = msg.value(QLatin1String("url")).toString();
        const QString resolved = msg.value(QLatin1String("resolved")).toString();
        const QByteArray body = msg.value(QLatin1String("body")).toString().toUtf8();
        QTimer::singleShot(0, pane_, [pane = pane_, kind, raw, resolved, body] {
            pane->HandleReport(kind, raw, resolved, body);
        });
    }

private:
    WebPane* pane_;
};

int g_paneCount = 0;

// "about:blank" or "about:" in front of an address, as the router's addresses carry them.
QString WithoutAboutPrefix(const QString& a) {
    if (a.startsWith(QLatin1String("about:blank"), Qt::CaseInsensitive) && a.size() > 11)
        return a.mid(11);
    if (a.startsWith(QLatin1String("about:"), Qt::CaseInsensitive) &&
        !a.startsWith(QLatin1String("about:blank")))
        return a.mid(6);
    return a;
}

} // namespace

WebPanePage::WebPanePage(WebProfile& profile, QObject* parent)
    : QWebEnginePage(profile.Profile(), parent), web_(profile) {}

bool WebPanePage::Refuse(const QString& what, const QUrl& url) {
    web_.Refused(what, url);
    return false;
}

bool WebPanePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame) {
        // A frame shows only the program's own pages and files.
        const QString s = url.toString();
        if (url.scheme() == QLatin1String(webscheme::kScheme) || s == QLatin1String("about:blank") ||
            s == QLatin1String("about:srcdoc"))
            return true;
        return Refuse(QStringLiteral("a frame"), url);
    }
    if (!expected_.isEmpty() && url == expected_) {
        expected_.clear();
        accepted_ = url;
        return true;
    }
    switch (type) {
    case NavigationTypeRedirect:
        // A web server's redirect of a web page the user opened; never a page's own refresh, which
        // arrives as a redirect too, on a page of the program.
        if (webscheme::IsWebAddress(accepted_) && webscheme::IsWebAddress(url)) {
            accepted_ = url;
            return true;
        }
        return Refuse(QStringLiteral("a redirect"), url);
    case NavigationTypeReload:
        if (url == accepted_ && webscheme::PaneMayLoad(url))
            return true;
        return Refuse(QStringLiteral("a reload"), url);
    case NavigationTypeLinkClicked:
    case NavigationTypeFormSubmitted:
        // A link or form the injected script did not see: the router decides, as for a reported click.
        if (onForeignNavigation && onForeignNavigation(url))
            return false;
        if (!webscheme::PaneMayLoad(url))
            return Refuse(QStringLiteral("an address"), url);
        accepted_ = url;
        return true;
    default:
        // Typed addresses, history steps of the engine and anything else a page starts by itself.
        return Refuse(QStringLiteral("a navigation"), url);
    }
}

QWebEnginePage* WebPanePage::createWindow(WebWindowType) {
    // A window the page asks for never opens: its first address goes to the pane like a click.
    auto* popup = new WebPanePage(web_, this);
    popup->onForeignNavigation = [this, popup](const QUrl& url) {
        if (url.isEmpty() || url.toString() == QLatin1String("about:blank"))
            return false;
        QTimer::singleShot(0, this, [this, url] {
            if (onForeignNavigation && !onForeignNavigation(url)) {
                if (!webscheme::PaneMayLoad(url)) {
                    Refuse(QStringLiteral("a window"), url);
                    return;
                }
                ExpectLoad(url);
                setUrl(url);
            }
        });
        popup->deleteLater();
        return true;
    };
    return popup;
}

WebPane::WebPane(WebProfile& profile, QWidget* parent)
    : QWebEngineView(parent), profile_(profile), page_(new WebPanePage(profile, this)),
      channel_(new QWebChannel(this)), key_(QStringLiteral("pane%1").arg(++g_paneCount)) {
    channel_->registerObject(QStringLiteral("velomarBridge"), new WebBridge(this));
    page_->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);
    page_->onForeignNavigation = [this](const QUrl& url) { return RouteForeign(url); };
    setPage(page_);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(page_, &QWebEnginePage::loadFinished, this, &WebPane::OnLoadFinished);
}

WebPane::~WebPane() {
    profile_.Scheme().RemovePage(key_);
    // The page must go before the view and the channel it uses.
    setPage(nullptr);
    delete page_;
}

void WebPane::Prepare() {
    if (held_) {
        showOnRelease_ = true;
        return;
    }
    show();
    QCoreApplication::processEvents();
}

void WebPane::Write(const QString& html) {
    written_ = html;
    const QUrl url = profile_.Scheme().SetPage(key_, html);
    // A fresh address each time, so the engine never takes the page from its cache.
    QUrl unique = url;
    static quint64 serial = 0;
    QUrlQuery query(unique);
    query.addQueryItem(QStringLiteral("n"), QString::number(++serial));
    unique.setQuery(query);
    current_ = unique;
    currentIsWrite_ = true;
    loading_ = true;
    // A style or scroll position asked for the previous page does not carry over to this one.
    pendingStyle_.reset();
    pendingScroll_.reset();
    page_->ExpectLoad(unique);
    Load(unique);
}

void WebPane::Hold() {
    held_ = true;
    // Hidden, the view does not start its page; its place in the window stays.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    showOnRelease_ = !isHidden();
    hide();
}

void WebPane::Release() {
    if (!held_)
        return;
    held_ = false;
    if (const auto load = std::exchange(heldLoad_, std::nullopt))
        Load(load->first, load->second);
    if (std::exchange(showOnRelease_, false))
        show();
}

void WebPane::Load(const QUrl& url, const QByteArray& postData) {
    if (held_) {
        heldLoad_.emplace(url, postData);
        return;
    }
    if (postData.isEmpty()) {
        page_->load(url);
        return;
    }
    QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.setPostData(postData);
    page_->load(request);
}

void WebPane::Rewrite() {
    if (current_.isEmpty())
        return;
    if (!currentIsWrite_) {
        page_->triggerAction(QWebEnginePage::Reload);
        return;
    }
    const int y = ScrollPosition();
    Write(written_);
    SetScrollPosition(y);
}

bool WebPane::MayLoad(const QUrl& url) const {
    if (webscheme::PaneMayLoad(url))
        return true;
    profile_.Refused(QStringLiteral("an address"), url);
    return false;
}

void WebPane::LoadAddress(const QUrl& url, const QByteArray& postData) {
    if (!MayLoad(url))
        return;
    current_ = url;
    currentIsWrite_ = false;
    loading_ = true;
    pendingStyle_.reset();
    pendingScroll_.reset();
    page_->ExpectLoad(url);
    Load(url, postData);
}

void WebPane::OnLoadFinished(bool ok) {
    // A load that a newer one replaced finishes too; only the newest counts.
    if (!loading_ || (currentIsWrite_ && page_->url() != current_))
        return;
    loading_ = false;
    if (pendingStyle_)
        ApplyBodyStyle(*std::exchange(pendingStyle_, std::nullopt));
    if (pendingScroll_)
        page_->runJavaScript(
            QStringLiteral("window.scrollTo(0, %1);").arg(*std::exchange(pendingScroll_, std::nullopt)),
            QWebEngineScript::ApplicationWorld);
    if (currentIsWrite_) {
        emit written(ok);
    } else if (ok && onDocumentComplete) {
        onDocumentComplete();
    }
}

void WebPane::SetBodyStyle(const BodyStyle& style) {
    if (loading_) {
        pendingStyle_ = style;
        return;
    }
    ApplyBodyStyle(style);
}

void WebPane::ApplyBodyStyle(const BodyStyle& s) {
    page_->runJavaScript(
        QStringLiteral("(function () { var b = document.body; if (!b) return; var s = b.style;"
                       " s.borderStyle = 'none'; s.marginTop = '%1px'; s.marginBottom = '%2px';"
                       " s.marginLeft = '%3px'; s.marginRight = '%4px';"
                       " s.overflowX = 'hidden'; s.overflowY = 'hidden'; })();")
            .arg(s.top)
            .arg(s.bottom)
            .arg(s.left)
            .arg(s.right),
        QWebEngineScript::ApplicationWorld);
}

int WebPane::ScrollPosition() const {
    // The engine reports the position in zoomed pixels; window.scrollTo takes the page's own pixels.
    return qRound(page_->scrollPosition().y() / page_->zoomFactor());
}

void WebPane::SetScrollPosition(int y) {
    if (loading_) {
        pendingScroll_ = y;
        return;
    }
    page_->runJavaScript(QStringLiteral("window.scrollTo(0, %1);").arg(y),
                         QWebEngineScript::ApplicationWorld);
}

void WebPane::PrintPreview() {
    auto* printer = new QPrinter(QPrinter::HighResolution);
    auto* dialog = new QPrintPreviewDialog(printer, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        // The preview paints synchronously; the view prints asynchronously.
        QEventLoop loop;
        connect(this, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
        print(p);
        loop.exec();
    });
    if (onSavePdf) {
        if (auto* toolbar = dialog->findChild<QToolBar*>()) {
            toolbar->addSeparator();
            QAction* save = toolbar->addAction(QStringLiteral("Сохранить в PDF"));
            save->setObjectName(QStringLiteral("aPreviewSavePdf"));
            save->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
            save->setToolTip(QStringLiteral("Сохранить в PDF (Ctrl+Shift+S)"));
            connect(save, &QAction::triggered, this, [this] {
                if (onSavePdf)
                    onSavePdf();
            });
        }
    }
    dialog->setWindowState(Qt::WindowMaximized);
    dialog->open();
}

void WebPane::Navigate(const QString& address) {
    QTimer::singleShot(0, this, [this, address] {
        if (onBeforeNavigate && onBeforeNavigate(address, QByteArray()))
            return;
        LoadAddress(QUrl::fromUserInput(WithoutAboutPrefix(address)));
    });
}

void WebPane::HandleReport(const QString& kind, const QString& raw, const QString& resolved,
                           const QByteArray& body) {
    const QString address = QStringLiteral("about:") + raw;
    const QByteArray postData = kind == QLatin1String("form") ? body : QByteArray();
    if (onBeforeNavigate && onBeforeNavigate(address, postData))
        return;
    LoadAddress(QUrl(resolved), postData);
}

bool WebPane::RouteForeign(const QUrl& url) {
    const bool cancel = onBeforeNavigate && onBeforeNavigate(url.toString(), QByteArray());
    if (!cancel && webscheme::PaneMayLoad(url)) {
        current_ = url;
        currentIsWrite_ = false;
        loading_ = true;
    }
    return cancel;
}

#include "WebPane.moc"
