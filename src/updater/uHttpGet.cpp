#include "updater/uHttpGet.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

namespace {

// The system's proxy settings, except for this machine's own addresses.
class SystemProxy : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            (!address.isNull() && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// Errors of the connection or the transfer, as against an HTTP status that is not success: the
// content, access and server error groups of QNetworkReply stand for statuses that came with a body.
bool TransferFailed(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    if (code == 0)
        return false;
    const bool httpStatus = (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
    return !httpStatus;
}

} // namespace

HttpGet::HttpGet(QNetworkAccessManager& manager, QObject* parent) : QObject(parent), manager_(manager) {}

HttpGet::~HttpGet() {
    Abort();
}

bool HttpGet::GetString() {
    return Start(false);
}

bool HttpGet::GetFile() {
    return Start(true);
}

bool HttpGet::Start(bool toFile) {
    if (Busy())
        return false;
    toFile_ = toFile;
    writeFailed_ = false;
    received_ = 0;
    body_.clear();
    file_.reset();
    if (toFile) {
        const QFileInfo target(fileName_);
        file_ = std::make_unique<QSaveFile>(fileName_);
        file_->setDirectWriteFallback(false);
        if (fileName_.isEmpty() || !QDir().mkpath(target.absolutePath()) ||
            !file_->open(QIODevice::WriteOnly)) {
            file_.reset();
            // Never an event from inside the call that started the request.
            QTimer::singleShot(0, this, [this] { emit Error(); });
            return true;
        }
    }

    QNetworkRequest request{QUrl(url_)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Agent"));
    request.setRawHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    request.setRawHeader(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setTransferTimeout(timeoutMs_);

    reply_ = manager_.get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpGet::OnReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &HttpGet::OnFinished);
    return true;
}

void HttpGet::OnReadyRead() {
    if (!reply_ || !reply_->isReadable())
        return;
    if (!toFile_) {
        // Read straight into the body, which is sized once from the announced length: a feed of many
        // megabytes is neither copied twice nor moved as it grows.
        if (body_.isEmpty()) {
            const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > 0 && length < (qint64(1) << 31))
                body_.reserve(length);
        }
        const qint64 available = reply_->bytesAvailable();
        if (available <= 0)
            return;
        const qsizetype old = body_.size();
        body_.resize(old + available);
        const qint64 got = std::max<qint64>(reply_->read(body_.data() + old, available), 0);
        body_.resize(old + got);
        received_ += got;
        return;
    }
    const QByteArray chunk = reply_->readAll();
    received_ += chunk.size();
    if (file_ && !writeFailed_ && file_->write(chunk) != chunk.size())
        writeFailed_ = true;
}

void HttpGet::OnFinished() {
    if (!reply_)
        return;
    OnReadyRead();
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    // A body shorter than its announced length was cut off, whatever the connection reported.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const bool cutOff = announced > 0 && received_ < announced && !reply->hasRawHeader("Content-Encoding");
    const bool failed = cutOff || TransferFailed(reply->error());
    if (!toFile_) {
        QByteArray body = std::move(body_);
        body_.clear();
        if (failed || body.isEmpty()) {
            emit Error();
            return;
        }
        emit DoneString(body);
        return;
    }

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::unique_ptr<QSaveFile> file = std::move(file_);
    const bool ok = file && !failed && !writeFailed_ && status >= 200 && status < 300;
    if (!ok) {
        if (file)
            file->cancelWriting();
        emit Error();
        return;
    }
    if (!file->commit()) {
        emit Error();
        return;
    }
    emit DoneFile(QFileInfo(fileName_).absoluteFilePath());
}

void HttpGet::Abort() {
    if (QNetworkReply* reply = reply_) {
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
    body_.clear();
}

UpdateGetters::UpdateGetters() {
    network_.setProxyFactory(new SystemProxy); // the manager owns its factory
}

UpdateGetters::~UpdateGetters() {
    Free();
}

void UpdateGetters::Create() {
    if (!updGet_)
        updGet_ = std::make_unique<HttpGet>(network_);
    if (!updGetNedv_)
        updGetNedv_ = std::make_unique<HttpGet>(network_);
}

void UpdateGetters::Free() {
    updGet_.reset();
    updGetNedv_.reset();
}
