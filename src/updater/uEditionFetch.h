#pragma once

// The signed edition of one update run (`EditionFetch`): the key list and the manifest, with their
// signatures, from the first address of the site that gives a valid one.

#include "signing/uKeyList.h"
#include "updater/uEditionCheck.h"
#include "updater/uEditionState.h"
#include "updater/uEditionTrust.h"
#include "updater/uHttpGet.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

// For each address in turn (the site, then its mirrors) it fetches "/keys.txt", "/keys.txt.minisig",
// "/edition.txt" and "/edition.txt.minisig" and checks them (edition::KeyChain) against the root keys
// (those the state took last, else the trust's), the catalogue, the last committed edition and the
// clock. The first address that passes gives the run its manifest; one that fails or lies is passed
// over with a line saying why. A site that has no manifest at all is "unsigned": allowed only without
// Update/RequireSignature. A key list taken is kept in the state at once (a replaced root stays
// replaced); the edition number only once an import has committed.
//
// The four texts taken last are kept in the cache folder with their ETags, and asked for again with
// them: a site whose edition has not changed answers 304, and the kept texts are checked once more, the
// clock included, exactly as if they had come again.
class EditionFetch : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // cacheFolder: where the texts taken last are kept (made when needed).
    EditionFetch(QNetworkAccessManager& network, EditionTrust trust, EditionState& state, QString cacheFolder,
                 QObject* parent = nullptr);
    ~EditionFetch() override;

    // Starts with addresses[0]. limits: those of the run's requests (the size cap is the trust's).
    void Start(const QStringList& addresses, const FetchLimits& limits, const QList<QSslCertificate>& ca,
               ByteBudget* budget);
    void Abort();
    bool Running() const { return getter_ != nullptr; }
    // The manifest taken (after Taken).
    const std::optional<edition::Manifest>& Manifest() const { return manifest_; }
    // After Refused: no address was reached at all (no connection, or the proxy failed).
    bool Unreachable() const { return unreachable_; }
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // The four texts of the edition taken (after Taken).
    EditionTexts Texts() const { return {parts_[0], parts_[1], parts_[2], parts_[3]}; }

signals:
    // addresses[index] gave a valid edition.
    void Taken(int index);
    // No address has a manifest, and none is required.
    void Unsigned();
    // No address gave a valid edition: lines say why (the last address's cause).
    void Refused(const QStringList& lines);
    // An address passed over, or a note for the log.
    void Line(const QString& line);

private:
    void FetchNext();
    void Fetched(const QByteArray& bytes);
    void Failed(const QString& what, const QString& cause, bool missing);
    void Check();
    void NextAddress(const QString& cause);
    QString CachePath(int part) const;
    // The ETag kept for the text at url, empty when none.
    QByteArray CachedTag(const QString& url) const;
    // The four texts of the address taken, with their ETags, kept for the next run.
    void KeepTaken();

    QNetworkAccessManager& network_;
    EditionTrust trust_;
    EditionState& state_;
    Clock clock_;
    QStringList addresses_;
    FetchLimits limits_;
    QList<QSslCertificate> ca_;
    ByteBudget* budget_ = nullptr;
    int index_ = 0;
    bool unreachable_ = false;
    int part_ = 0; // of the four files of the address under way
    QByteArray parts_[4];
    QByteArray tags_[4]; // the ETags the texts came with
    QString cacheFolder_;
    bool anyManifest_ = false; // some address answered with a manifest (or a key list)
    QPointer<HttpGet> getter_;
    std::optional<edition::Manifest> manifest_;
};
