#pragma once

// "Проверить" of the settings window (`SiteCheck`): one small request to the site through the chosen
// proxy, and what failed in the user's words.

#include "updater/uProxyChoice.h"
#include "util/uSettingsSchema.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

// Asks the site for the head of its fourth feed (HEAD, answered without a body by the site and by a
// static edition alike), through the proxy, with the certificates of caFile beside the system's for
// https, and ends within the time limit. Done says whether the site answered with 2xx and, in Russian,
// what failed: the address, the proxy, the name, the connection, the answer's code, the certificate, or
// the time. Asynchronous: the window goes on while it runs. One check at a time; a new Start drops the
// one under way.
class SiteCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = static_cast<int>(setting::kCheckSeconds.fallback * 1000);
    explicit SiteCheck(QObject* parent = nullptr);
    ~SiteCheck() override;

    void Start(const QString& siteAddress, const ProxyChoice& proxy, const QString& caFile,
               int timeoutMs = kDefaultTimeoutMs);
    void Abort();
    bool Running() const { return reply_ != nullptr; }
    // The request the check makes for a site's base address.
    static QString CheckedUrl(const QString& siteAddress);

signals:
    void Done(bool ok, const QString& text);

private:
    void Finish(bool ok, const QString& text);
    void OnFinished();

    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    QString sslErrors_;
    QString proxyName_;
    QString host_;
    int timeoutMs_ = kDefaultTimeoutMs;
};
