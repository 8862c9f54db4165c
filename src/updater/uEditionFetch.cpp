/*
 * Fetches the four edition texts part by part from one address, and falls to the next address when
 * a part fails or the check refuses. Each part is asked for with the ETag kept from the last taken
 * edition; a 304 reads the kept copy instead. Once all four parts are in, CheckEdition decides. A
 * pass saves the key list into the shared state and caches the texts before Taken is emitted. When
 * the last address fails, the run ends with Unsigned or Refused, depending on what the addresses
 * answered.
 */
#include "updater/uEditionFetch.h"

#include "updater/uEditionCheck.h"
#include "updater/uUpdateTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The order gives part_ its meaning: 0 and 1 are the key list and its signature, 2 and 3 the
// manifest and its signature, as Check passes them into EditionTexts.
const char* const kParts[] = {"/keys.txt", "/keys.txt.minisig", "/edition.txt", "/edition.txt.minisig"};

QString PartCaption(int part) {
    switch (part) {
    case 0:
        return QStringLiteral("списка ключей издателя");
    case 1:
        return QStringLiteral("подписи списка ключей");
    case 2:
        return QStringLiteral("подписанного издания");
    default:
        return QStringLiteral("подписи издания");
    }
}

} // namespace

EditionFetch::EditionFetch(QNetworkAccessManager& network, EditionTrust trust, EditionState& state,
                           QString cacheFolder, QObject* parent)
    : QObject(parent), network_(network), trust_(std::move(trust)), state_(state),
      clock_([] { return QDateTime::currentDateTimeUtc(); }), cacheFolder_(std::move(cacheFolder)) {}

QString EditionFetch::CachePath(int part) const {
    return cacheFolder_ + QLatin1String(kParts[part]);
}

QByteArray EditionFetch::CachedTag(const QString& url) const {
    QFile tags(cacheFolder_ + QStringLiteral("/etags.txt"));
    // A tags file over 64 KiB is read as holding no tags, so every text is fetched whole.
    if (!tags.open(QIODevice::ReadOnly) || tags.size() > 64 * 1024)
        return {};
    // The trailing space keeps ".../keys.txt" from matching the line of ".../keys.txt.minisig";
    // the first matching line wins.
    const QByteArray key = url.toUtf8() + ' ';
    for (const QByteArray& line : tags.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size());
    }
    return {};
}

void EditionFetch::KeepTaken() {
    if (!QDir().mkpath(cacheFolder_))
        return;
    QByteArray tags;
    // Each text is written before the tags file; a text that cannot be written returns before
    // etags.txt is rewritten.
    for (int part = 0; part < 4; ++part) {
        QSaveFile file(CachePath(part));
        if (!file.open(QIODevice::WriteOnly) || file.write(parts_[part]) != parts_[part].size() ||
            !file.commit())
            return;
        // A tag with a line break in it would make lines of its own: such a text is simply asked for whole.
        if (!tags_[part].isEmpty() && !tags_[part].contains('\n') && !tags_[part].contains('\r'))
            tags += (addresses_[index_] + QLatin1String(kParts[part])).toUtf8() + ' ' + tags_[part] + '\n';
    }
    QSaveFile file(cacheFolder_ + QStringLiteral("/etags.txt"));
    if (file.open(QIODevice::WriteOnly) && file.write(tags) == tags.size())
        file.commit();
}

EditionFetch::~EditionFetch() {
    Abort();
}

void EditionFetch::Abort() {
    if (getter_) {
        // Disconnecting first keeps the aborted request's signals from reaching the handlers
        // below, which would advance part_ or index_.
        getter_->disconnect(this);
        getter_->Abort();
        getter_->deleteLater();
    }
    getter_ = nullptr;
}

void EditionFetch::Start(const QStringList& addresses, const FetchLimits& limits,
                         const QList<QSslCertificate>& ca, ByteBudget* budget) {
    Abort();
    addresses_ = addresses;
    limits_ = limits;
    // The smaller of the run's cap and the trust's manifest cap applies to each of the four texts.
    limits_.maxBytes = std::min(limits.maxBytes, trust_.maxManifestBytes);
    ca_ = ca;
    budget_ = budget;
    index_ = 0;
    part_ = 0;
    anyManifest_ = false;
    // Starts true only when there is something to reach; any answer, or any failure that is not a
    // connection failure, clears it.
    unreachable_ = !addresses.isEmpty() && !trust_.roots.empty();
    manifest_.reset();
    if (addresses_.isEmpty()) {
        // Emitted on the next event-loop turn, so the signal comes after Start returns, as it does
        // for a fetched result.
        QTimer::singleShot(0, this, [this] { emit Refused({updtext::EditionRefused()}); });
        return;
    }
    // The roots a taken key list named stand in for the configured ones, as long as those are the ones
    // the key state grew from.
    state_.ForAnchor(trust_.roots);
    if (trust_.roots.empty()) {
        // Nothing to check a signature with: an old site only, and only when allowed.
        QTimer::singleShot(0, this, [this] {
            if (trust_.requireSignature)
                emit Refused({updtext::EditionRefused(), updtext::NoRootKeys()});
            else
                emit Unsigned();
        });
        return;
    }
    FetchNext();
}

void EditionFetch::FetchNext() {
    auto* getter = new HttpGet(network_, this); // released when its answer has been handled
    getter_ = getter;
    const QString url = addresses_[index_] + QLatin1String(kParts[part_]);
    getter->SetURL(url);
    getter->SetLimits(limits_);
    // Asked with the ETag of the text kept from the last run, when there is one.
    const QByteArray tag = QFileInfo::exists(CachePath(part_)) ? CachedTag(url) : QByteArray();
    getter->SetValidators({tag, QDateTime()});
    getter->SetCaCertificates(ca_);
    getter->SetBudget(budget_);
    connect(getter, &HttpGet::DoneString, this, [this, getter](const FeedBodyPtr& body) {
        getter->deleteLater();
        getter_ = nullptr;
        // The answer's ETag is kept per part, for KeepTaken if this address passes.
        tags_[part_] = getter->Answer().etag;
        Fetched(body ? body->Bytes().toByteArray() : QByteArray());
    });
    connect(getter, &HttpGet::NotModified, this, [this, getter, tag] {
        getter->deleteLater();
        getter_ = nullptr;
        QFile kept(CachePath(part_));
        // A kept file that is missing or over the size cap counts as a failure that is not a 404,
        // so it does not make the site look unsigned.
        if (!kept.open(QIODevice::ReadOnly) || kept.size() > limits_.maxBytes) {
            Failed(PartCaption(part_), QString(), false);
            return;
        }
        // The tag that was sent stays valid for the unchanged text and is written back by
        // KeepTaken.
        tags_[part_] = tag;
        Fetched(kept.readAll());
    });
    connect(getter, &HttpGet::Error, this, [this, getter] {
        getter->deleteLater();
        getter_ = nullptr;
        const FetchFailure& failure = getter->Failure();
        if (!failure.Unreachable())
            unreachable_ = false;
        // Only a 404 counts as missing; any other failure marks the site as having answered.
        const bool missing = failure.kind == FetchFailure::Kind::Status && failure.status == 404;
        Failed(PartCaption(part_), failure.Cause(), missing);
    });
    getter->GetString();
}

void EditionFetch::Fetched(const QByteArray& bytes) {
    anyManifest_ = true;
    unreachable_ = false;
    parts_[part_] = bytes;
    // With all four parts read (part_ reaches 4), the texts are checked; otherwise the next part
    // is fetched from the same address.
    if (++part_ < 4) {
        FetchNext();
        return;
    }
    Check();
}

void EditionFetch::Failed(const QString& what, const QString& cause, bool missing) {
    if (!missing)
        anyManifest_ = true; // a site that fails is not known to be an old one
    NextAddress(updtext::EditionMissing(what, cause));
}

void EditionFetch::Check() {
    // The clock is read at each check, so texts served from the cache after a 304 are judged
    // against the current time.
    const EditionCheck check =
        CheckEdition({parts_[0], parts_[1], parts_[2], parts_[3]}, state_, trust_, clock_());
    if (!check.verdict) {
        NextAddress(check.cause);
        return;
    }
    // The key list holds from now on, whatever the run does.
    if (check.list) {
        // The key list is saved before Taken is emitted, so it stays in force even if the import
        // fails later.
        state_.KeysTaken(check.list->version, check.roots);
        state_.Save();
    }
    manifest_ = check.manifest;
    KeepTaken();
    emit Taken(index_);
}

void EditionFetch::NextAddress(const QString& cause) {
    // The next address starts again from part 0, and the log gets the cause for the address passed
    // over.
    if (index_ + 1 < addresses_.size()) {
        emit Line(updtext::MirrorSkipped(addresses_[index_], cause));
        ++index_;
        part_ = 0;
        FetchNext();
        return;
    }
    // Unsigned is reached only when every failure was a 404 and no text came: two mirrors both
    // answering 404 give Unsigned, but one that times out gives Refused.
    if (!anyManifest_ && !trust_.requireSignature) {
        emit Unsigned();
        return;
    }
    emit Refused({updtext::EditionRefused(), cause});
}
