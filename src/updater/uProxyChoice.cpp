/*
 * Turns the update's proxy setting into a proxy factory on a QNetworkAccessManager and answers
 * questions about what it chose. Read takes the mode word and the address from settings, and falls
 * back to System for an unknown word or for an address Parse refuses. Apply installs SystemProxy,
 * a FixedProxy holding NoProxy, or a FixedProxy holding the parsed manual proxy. ProxyFor asks the
 * installed factory what a request would use, and ProxyFault decides whether a failed request
 * failed at its proxy.
 */
#include "updater/uProxyChoice.h"

#include "util/uSettingsSchema.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QSettings>
#include <QUrl>

namespace {

bool Loopback(const QString& host) {
    const QHostAddress address(host);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}

// The system's proxy settings, except for this machine's own addresses.
class SystemProxy : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (Loopback(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// One proxy for every request, or none.
class FixedProxy : public QNetworkProxyFactory {
public:
    explicit FixedProxy(QNetworkProxy proxy) : proxy_(std::move(proxy)) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery&) override { return {proxy_}; }

private:
    QNetworkProxy proxy_;
};

} // namespace

ProxyChoice ProxyChoice::Read(const QSettings& settings) {
    ProxyChoice choice;
    choice.mode = ModeOf(setting::Read(settings, setting::kUpdateProxyMode)).value_or(Mode::System);
    choice.address = setting::Read(settings, setting::kUpdateProxy);
    if (choice.mode == Mode::Manual && !Parse(choice.address))
        choice.mode = Mode::System;
    return choice;
}

QString ProxyChoice::ModeWord(Mode mode) {
    switch (mode) {
    case Mode::System:
        return QStringLiteral("system");
    case Mode::None:
        return QStringLiteral("none");
    case Mode::Manual:
        return QStringLiteral("manual");
    }
    return QString();
}

std::optional<ProxyChoice::Mode> ProxyChoice::ModeOf(const QString& word) {
    // The word is trimmed and compared without case, so " Manual " reads as Manual.
    for (const Mode mode : {Mode::System, Mode::None, Mode::Manual})
        if (word.trimmed().compare(ModeWord(mode), Qt::CaseInsensitive) == 0)
            return mode;
    return std::nullopt;
}

std::optional<QNetworkProxy> ProxyChoice::Parse(const QString& address, QString* why) {
    auto refuse = [why](const QString& text) -> std::optional<QNetworkProxy> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    const QString text = address.trimmed();
    if (text.isEmpty())
        return refuse(QStringLiteral("адрес прокси-сервера не указан"));
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text,
                   QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("адрес прокси-сервера записывается как host:port"));
    if (scheme != QLatin1String("http") && scheme != QLatin1String("socks5"))
        return refuse(QStringLiteral("прокси-сервер может быть только http:// или socks5://"));
    // QUrl::port() is -1 when no port is written, so a missing port and port 0 are both refused
    // here.
    if (url.port() < 1)
        return refuse(QStringLiteral("у адреса прокси-сервера нет порта (host:port)"));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return refuse(QStringLiteral("адрес прокси-сервера записывается без пути: host:port"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(QStringLiteral("адрес прокси-сервера записывается как host:port"));
    // The user name and password come from the URL's user info and stay empty when there is none.
    return QNetworkProxy(scheme == QLatin1String("socks5") ? QNetworkProxy::Socks5Proxy
                                                           : QNetworkProxy::HttpProxy,
                         url.host(), static_cast<quint16>(url.port()), url.userName(), url.password());
}

QString ProxyChoice::Name(const QNetworkProxy& proxy) {
    // IPv6 hosts get brackets so the port's colon stays apart from the address, as in [::1]:1080.
    const QString host = proxy.hostName().contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + proxy.hostName() + QLatin1Char(']')
                             : proxy.hostName();
    return host + QLatin1Char(':') + QString::number(proxy.port());
}

void ProxyChoice::Apply(QNetworkAccessManager& network) const {
    // The network access owns its factory and deletes the one it had.
    switch (mode) {
    case Mode::System:
        network.setProxyFactory(new SystemProxy);
        return;
    case Mode::None:
        network.setProxyFactory(new FixedProxy(QNetworkProxy(QNetworkProxy::NoProxy)));
        return;
    case Mode::Manual:
        // An address Parse refuses falls back to the system's settings, as Read does.
        if (const std::optional<QNetworkProxy> proxy = Parse(address))
            network.setProxyFactory(new FixedProxy(*proxy));
        else
            network.setProxyFactory(new SystemProxy);
        return;
    }
}

std::optional<QNetworkProxy> ProxyFor(QNetworkAccessManager& network, const QUrl& url) {
    QList<QNetworkProxy> proxies;
    // With no factory installed, the manager's single proxy setting is consulted.
    if (QNetworkProxyFactory* factory = network.proxyFactory())
        proxies = factory->queryProxy(QNetworkProxyQuery(url));
    else
        proxies = {network.proxy()};
    // The first entry that names a real proxy wins. NoProxy and DefaultProxy both count as going
    // directly here.
    for (const QNetworkProxy& proxy : proxies)
        if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
            return proxy;
    return std::nullopt;
}

bool ProxyFault(QNetworkReply::NetworkError error, bool throughProxy) {
    // This relies on Qt's proxy errors forming one contiguous range of the enum, from
    // ProxyConnectionRefusedError to UnknownProxyError.
    if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError)
        return true;
    return throughProxy &&
           (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError);
}
