#pragma once

// How the update reaches the publisher's site (`ProxyChoice`): the system's proxy, none, or a proxy of
// the user's own; and the proxy factory of the update's network access that applies it.

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QSettings;

struct ProxyChoice {
    enum class Mode {
        System, // the system's proxy settings; this machine's own addresses always directly
        None,   // directly
        Manual, // through `address`, for every host
    };
    Mode mode = Mode::System;
    QString address; // the manual proxy as the user wrote it

    // Update/ProxyMode and Update/Proxy. An unknown mode is the system's; a manual mode whose address is
    // no proxy address as well (the settings window never saves one).
    static ProxyChoice Read(const QSettings& settings);
    // "system", "none", "manual", and back (nothing for another word).
    static QString ModeWord(Mode mode);
    static std::optional<Mode> ModeOf(const QString& word);
    // The proxy a manual address names: host:port, or http:// or socks5:// with an optional
    // user[:password]@ in front of host:port. Nothing when it is none; then why, in the user's words.
    static std::optional<QNetworkProxy> Parse(const QString& address, QString* why = nullptr);
    // "host:port" of a proxy, as messages name it.
    static QString Name(const QNetworkProxy& proxy);

    // Puts the choice on the network access: its requests from now on go as it says.
    void Apply(QNetworkAccessManager& network) const;
};

// The proxy the network access uses for a request to url; nothing when it goes directly.
std::optional<QNetworkProxy> ProxyFor(QNetworkAccessManager& network, const QUrl& url);

// Whether a request that failed with error before any answer failed at its proxy: a proxy error, or,
// when it went through a proxy, a connection that was refused or whose host was not found (that
// connection is the proxy's; the proxy answers for the site with a status).
bool ProxyFault(QNetworkReply::NetworkError error, bool throughProxy);
