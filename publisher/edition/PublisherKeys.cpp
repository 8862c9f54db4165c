#include "PublisherKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "FileWriting.h"

namespace publisher {
namespace {

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read ") + path);
    return file.readAll();
}

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A new file with only the owner's read and write, never one that exists.
void WriteNewFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the call fail on any existing path, a symbolic link included, so no file is
    // ever written through or over.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        Fail(QStringLiteral("cannot make ") + path + QStringLiteral(": ") + SystemError());
    // fchmod sets the mode exactly, since the umask may have narrowed the mode given to open.
    bool ok = ::fchmod(fd, mode) == 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // A write of zero bytes stops the loop as a failure; EINTR retries, adding nothing to
        // done.
        ok = n > 0 || (n < 0 && errno == EINTR);
        done += std::max<ssize_t>(n, 0);
    }
    ok = ok && ::fsync(fd) == 0;
    // The error text is taken before close, which may change errno.
    const QString why = SystemError();
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        Fail(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + why);
    }
}

std::optional<edition::KeyList> HeldList(const QString& path) {
    // No list yet means none is held: the first list has nothing to be checked against.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QString why;
    auto list = edition::KeyList::Parse(ReadAll(path), &why);
    // An unreadable list throws rather than counting as absent, so a damaged list is never
    // silently replaced.
    if (!list)
        Fail(QStringLiteral("the key list held, ") + path + QStringLiteral(", cannot be read: ") + why);
    return list;
}

bool Names(const std::vector<minisign::PublicKey>& keys, const minisign::PublicKey& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

} // namespace

QByteArray SignatureComment(const QString& name, const QDateTime& time) {
    QByteArray file = name.toUtf8();
    // The trusted comment is a single line, so line breaks in the name become spaces; for
    // "keys.txt" at second 100 the result is "timestamp:100\tfile:keys.txt\thashed".
    file.replace('\n', ' ').replace('\r', ' ');
    return "timestamp:" + QByteArray::number(time.toSecsSinceEpoch()) + "\tfile:" + file + "\thashed";
}

minisign::SecretKey ReadSecretKey(const QString& path, const PasswordSource& password) {
    const QByteArray text = ReadAll(path);
    // The password source is called only for an encrypted file; an unencrypted one is parsed with
    // an empty password.
    const QByteArray given = minisign::SecretKeyEncrypted(text) ? password(path) : QByteArray();
    QString why;
    const auto key = minisign::ParseSecretKey(text, given, &why);
    if (!key)
        Fail(path + QStringLiteral(": ") + why);
    return *key;
}

minisign::PublicKey ReadPublicKey(const QString& path) {
    QByteArray text = ReadAll(path);
    // The line break is added so a file holding only the base64 line parses like a full key file.
    if (!text.endsWith('\n'))
        text += '\n';
    const auto key = minisign::ParsePublicKey(text);
    if (!key)
        Fail(path + QStringLiteral(": not a minisign public key"));
    return *key;
}

std::optional<minisign::KeyId> ParseKeyIdText(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    minisign::KeyId id{};
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    // The byte order is reversed: the last printed pair of digits becomes id[0], the first becomes
    // the id's last byte.
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<unsigned char>(bytes[static_cast<qsizetype>(id.size() - 1 - i)]);
    return id;
}

KeyPairFiles WriteKeyPair(const QString& base, const QByteArray& password, const QByteArray& comment) {
    if (comment.contains('\n') || comment.contains('\r'))
        Fail(QStringLiteral("a key's comment is one line"));
    KeyPairFiles files{base + QStringLiteral(".pub"), base + QStringLiteral(".key"), {}};
    for (const QString& path : {files.publicPath, files.secretPath}) {
        // isSymLink is checked as well, because exists() follows links and reports false for a
        // link to nothing.
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            Fail(path + QStringLiteral(" exists already; it is never overwritten"));
    }
    if (!minisign::Ready())
        Fail(QStringLiteral("libsodium cannot start"));
    const minisign::KeyPair pair = minisign::Generate();
    files.id = pair.publicKey.id;
    QByteArray secret = minisign::SecretKeyFile(pair.secretKey, password);
    if (!comment.isEmpty()) // the untrusted comment is the file's first line
        secret = "untrusted comment: " + comment + secret.mid(secret.indexOf('\n'));
    WriteNewFile(files.secretPath, secret, 0600);
    // The secret key file is already written here, so a failure on the public file removes it
    // before rethrowing.
    try {
        WriteNewFile(files.publicPath, minisign::PublicKeyFile(pair.publicKey, comment), 0644);
    } catch (...) {
        QFile::remove(files.secretPath);
        throw;
    }
    return files;
}

edition::KeyList WriteKeyList(const KeyListRequest& request, const QDateTime& now) {
    const QString path = request.www + QLatin1Char('/') + QLatin1String(KeyListName());
    const QString signaturePath = request.www + QLatin1Char('/') + QLatin1String(KeyListSignatureName());
    if (request.signers.empty())
        Fail(QStringLiteral("a key list is signed by one root key at least"));
    if (request.version == 0)
        Fail(QStringLiteral("a key list's version is 1 or more"));
    std::vector<minisign::PublicKey> signers;
    for (const minisign::SecretKey& key : request.signers)
        signers.push_back(key.Public());

    const auto held = HeldList(path);
    // Equal versions are refused too: a new list must be strictly above the held one.
    if (held && request.version <= held->version)
        Fail(QStringLiteral("version %1 is not above the version %2 of %3")
                 .arg(request.version)
                 .arg(held->version)
                 .arg(path));
    // At least one signer must be a root of the held list; when no list is held, any signers are
    // accepted.
    if (held && std::none_of(signers.begin(), signers.end(),
                             [&](const minisign::PublicKey& key) { return Names(held->roots, key); }))
        Fail(QStringLiteral("no signing key is a root of the list held (") + path +
             QStringLiteral("): the programs would refuse the new list"));
    // Each new root must also sign, so the list is signed by both the old and the new roots.
    for (const minisign::PublicKey& root : request.newRoots) {
        if (!Names(signers, root))
            Fail(QStringLiteral("the new root key ") + minisign::KeyIdText(root.id) +
                 QStringLiteral(" does not sign the list (give its secret key with --root too)"));
    }

    // Revoked ids are checked against these chosen roots, not the signers, when new roots are
    // given.
    const std::vector<minisign::PublicKey>& roots = request.newRoots.empty() ? signers : request.newRoots;
    for (const minisign::KeyId& id : request.revoked) {
        const auto named = [&](const minisign::PublicKey& key) { return key.id == id; };
        if (std::any_of(request.editions.begin(), request.editions.end(), named) ||
            std::any_of(roots.begin(), roots.end(), named))
            Fail(QStringLiteral("the key ") + minisign::KeyIdText(id) +
                 QStringLiteral(" is both revoked and named by the list"));
    }

    edition::KeyList list;
    list.catalogue = request.catalogue;
    list.version = request.version;
    list.validUntil =
        QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC).addDays(request.validDays);
    list.roots = roots;
    list.editions = request.editions;
    list.revoked = request.revoked;
    const QByteArray text = list.Text();
    QByteArray signatures;
    // Every signer signs the same text with the same comment; the blocks are concatenated in the
    // order of request.signers.
    for (const minisign::SecretKey& key : request.signers)
        signatures += minisign::Sign(key, text, SignatureComment(QLatin1String(KeyListName()), now));

    // Both change times are read before either file is written, so each refers to the state before
    // this call.
    const QDateTime before = ChangeTime(path);
    const QDateTime signatureBefore = ChangeTime(signaturePath);
    WriteFile(path, text);
    WriteFile(signaturePath, signatures);
    DateAfter(before, path);
    DateAfter(signatureBefore, signaturePath);
    return list;
}

} // namespace publisher
