/*
 * Checks that the update site can be reached by sending one HEAD request to its update address and
 * reporting the outcome through Done, with a message in the user's words. Start ends any earlier
 * check and checks the site address and a manual proxy address. It then applies the proxy choice
 * to the check's own network access and starts a single-shot deadline. Either the reply's finished
 * signal or the deadline's timeout leads to Finish, which calls Abort before emitting Done, so the
 * other path finds nothing left to report. sslErrors_ collects certificate complaints from the
 * reply. proxyName_ records the proxy the request goes through, so that messages name it.
 */
#include "updater/uSiteCheck.h"

#include "updater/uSiteTrust.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QSslConfiguration>
#include <QUrl>

namespace {

QString Seconds(int ms) {
    // Rounds up to whole seconds, so 1500 ms is shown as 2 and 1 ms as 1.
    return QString::number((ms + 999) / 1000);
}

} // namespace

SiteCheck::SiteCheck(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        // The message names the proxy when the request goes through one, and the site otherwise.
        Finish(false, QStringLiteral("Нет ответа за %1 с от %2.")
                          .arg(Seconds(timeoutMs_), proxyName_.isEmpty()
                                                        ? QStringLiteral("сайта ") + host_
                                                        : QStringLiteral("прокси-сервера ") + proxyName_));
    });
}

SiteCheck::~SiteCheck() {
    Abort();
}

QString SiteCheck::CheckedUrl(const QString& siteAddress) {
    QString base = siteAddress.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/getupdate.php?tablenov=ok");
}

void SiteCheck::Abort() {
    deadline_.stop();
    if (QNetworkReply* reply = reply_) {
        // reply_ is cleared and the reply disconnected before abort, so a finished signal raised
        // by the abort never reaches OnFinished.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void SiteCheck::Start(const QString& siteAddress, const ProxyChoice& proxy, const QString& caFile,
                      int timeoutMs) {
    Abort();
    timeoutMs_ = timeoutMs;
    sslErrors_.clear();
    proxyName_.clear();
    const QUrl url(CheckedUrl(siteAddress), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Told after Start has returned, as every other outcome.
        QTimer::singleShot(0, this,
                           [this] { emit Done(false, QStringLiteral("Адрес сайта записан с ошибкой.")); });
        return;
    }
    host_ = url.host();
    QString why;
    // A manual address is checked here rather than left to Apply, which would fall back to the
    // system's proxy without a word, so the user is told why it was refused.
    if (proxy.mode == ProxyChoice::Mode::Manual && !ProxyChoice::Parse(proxy.address, &why)) {
        QTimer::singleShot(0, this, [this, why] {
            emit Done(false,
                      QStringLiteral("Адрес прокси-сервера записан с ошибкой: ") + why + QLatin1Char('.'));
        });
        return;
    }
    proxy.Apply(network_);
    // proxyName_ stays empty for a direct request. The messages and the ProxyFault call use that
    // to tell the two cases apart.
    if (const std::optional<QNetworkProxy> used = ProxyFor(network_, url))
        proxyName_ = ProxyChoice::Name(*used);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Agent"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Only same-origin redirects are followed, so a redirect to another host, scheme or port ends
    // the check instead of testing a different site.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (scheme == QLatin1String("https")) {
        const QList<QSslCertificate> authorities =
            SiteAuthorities(caFile, QProcessEnvironment::systemEnvironment(), [](const QString&) {});
        // When no authorities are found, the request keeps the default SSL configuration.
        if (!authorities.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setCaCertificates(authorities);
            request.setSslConfiguration(ssl);
        }
    }
    reply_ = network_.head(request);
    // The errors are collected for the message and not ignored here. The request therefore ends
    // with an error, and OnFinished reports the certificate.
    connect(reply_, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList texts;
        for (const QSslError& error : errors)
            texts << error.errorString();
        sslErrors_ = texts.join(QStringLiteral("; "));
    });
    connect(reply_, &QNetworkReply::finished, this, &SiteCheck::OnFinished);
    deadline_.start(timeoutMs);
}

void SiteCheck::OnFinished() {
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    const QString words = reply->errorString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString site = QStringLiteral("сайт ") + host_;
    // Order matters here. Certificate trouble comes first, then the proxy's faults. Through a
    // proxy, HostNotFound and ConnectionRefused count as the proxy's, so they reach the site
    // branches below only for a direct request.
    if (!sslErrors_.isEmpty() || error == QNetworkReply::SslHandshakeFailedError) {
        Finish(false, QStringLiteral("Сертификат сайта %1 не принят: %2.")
                          .arg(host_, sslErrors_.isEmpty() ? words : sslErrors_));
    } else if (ProxyFault(error, !proxyName_.isEmpty())) {
        const QString what =
            error == QNetworkReply::ProxyNotFoundError || error == QNetworkReply::HostNotFoundError
                ? QStringLiteral("Имя прокси-сервера %1 не найдено (%2).")
            : error == QNetworkReply::ProxyAuthenticationRequiredError
                ? QStringLiteral("Прокси-сервер %1 требует имя и пароль (%2).")
                : QStringLiteral("Нет соединения с прокси-сервером %1 (%2).");
        Finish(false, what.arg(proxyName_, words));
    } else if (error == QNetworkReply::HostNotFoundError) {
        Finish(false, QStringLiteral("Имя сайта %1 не найдено (%2).").arg(host_, words));
    } else if (error == QNetworkReply::ConnectionRefusedError) {
        Finish(false, QStringLiteral("Сайт %1 отказал в соединении (%2).").arg(host_, words));
    } else if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        Finish(false, QStringLiteral("Сайт %1 ответил кодом %2.").arg(host_).arg(status.toInt()));
    } else if (error != QNetworkReply::NoError) {
        Finish(false, QStringLiteral("Нет соединения с сайтом %1 (%2).").arg(host_, words));
    } else {
        Finish(true,
               QStringLiteral("Соединение работает: ") + site + QStringLiteral(" ответил") +
                   (proxyName_.isEmpty() ? QString() : QStringLiteral(" через прокси-сервер ") + proxyName_) +
                   QLatin1Char('.'));
    }
}

void SiteCheck::Finish(bool ok, const QString& text) {
    // Abort stops the deadline and detaches the reply first, so whichever path comes second for
    // the request has nothing left to report.
    Abort();
    emit Done(ok, text);
}
