/*
 * Implements the publisher's two key commands: keygen writes a new key pair, and keys builds a key
 * list signed by one or more root secret keys. Each command reads its options through CommandLine
 * and reports option problems through Usage and Fails, which makes the exit code 2. Any
 * std::exception thrown while reading keys or writing files becomes exit code 1 with the
 * exception's text on standard error. LoadSecretKey gives ReadSecretKey a callback that takes the
 * password from a file when one is named and otherwise prompts for it.
 */
#include "KeyCommands.h"

#include <QDateTime>
#include <cstdio>
#include <exception>

#include "CommandLine.h"
#include "Password.h"
#include "PublisherKeys.h"

namespace publisher {
namespace {

// The exit code comes from the message itself. Text built by Usage starts with "usage", so it
// gives 2. Any other text, such as an exception's, gives 1.
int Fails(const char* command, const QString& why) {
    std::fprintf(stderr, "velomar-site %s: %s\n", command, why.toLocal8Bit().constData());
    return why.startsWith(QLatin1String("usage")) ? 2 : 1;
}

// The usage line comes first so that Fails recognises the message by its prefix. The specific
// problem follows in parentheses on the next line.
QString Usage(const char* command, const QString& problem, const char* usage) {
    return QStringLiteral("usage: velomar-site %1 %2\n(%3)")
        .arg(QLatin1String(command), QLatin1String(usage), problem);
}

} // namespace

minisign::SecretKey LoadSecretKey(const QString& path, const QString& passwordFile) {
    // With no password file, the callback prompts once without confirmation and names the key file
    // in the prompt.
    return ReadSecretKey(path, [&passwordFile](const QString& keyPath) {
        return passwordFile.isEmpty() ? AskPassword(QStringLiteral("Password of ") + keyPath, false)
                                      : PasswordFromFile(passwordFile);
    });
}

int KeygenCommand(int argc, char** argv) {
    const char* usage = "--out BASENAME [--password] [--comment TEXT]";
    // "password" is a flag without a value; "out" and "comment" take values.
    CommandLine line(argc, argv, 2, {QStringLiteral("password")},
                     {QStringLiteral("out"), QStringLiteral("comment")});
    const QString base = line.Value(QStringLiteral("out"));
    const QString comment = line.Value(QStringLiteral("comment"));
    // The parser's own error is checked before the required options, so an unknown or malformed
    // option is reported as itself rather than as a missing --out.
    if (!line.Error().isEmpty())
        return Fails("keygen", Usage("keygen", line.Error(), usage));
    if (base.isEmpty())
        return Fails("keygen", Usage("keygen", QStringLiteral("--out is required"), usage));
    try {
        // Without --password, the empty QByteArray is handed to WriteKeyPair. With it, AskPassword
        // is told to confirm, so a typed password must be entered twice.
        const QByteArray password = line.Flag(QStringLiteral("password"))
                                        ? AskPassword(QStringLiteral("Password of the new key"), true)
                                        : QByteArray();
        const KeyPairFiles files = WriteKeyPair(base, password, comment.toUtf8());
        // Prints the key id, the public path and the secret path, one per line, on standard
        // output; errors go only to standard error.
        std::printf("%s\n%s\n%s\n", minisign::KeyIdText(files.id).toLatin1().constData(),
                    files.publicPath.toLocal8Bit().constData(), files.secretPath.toLocal8Bit().constData());
    } catch (const std::exception& e) {
        return Fails("keygen", QString::fromUtf8(e.what()));
    }
    return 0;
}

int KeysCommand(int argc, char** argv) {
    const char* usage =
        "--root SECRET [--root SECRET2] --out WWW --version N [--catalogue velomar]\n"
        "       [--valid-days 365] [--edition PUB...] [--revoke KEYID...] [--new-root PUB...]";
    CommandLine line(argc, argv, 2, {},
                     {QStringLiteral("root"), QStringLiteral("out"), QStringLiteral("catalogue"),
                      QStringLiteral("version"), QStringLiteral("valid-days"), QStringLiteral("edition"),
                      QStringLiteral("revoke"), QStringLiteral("new-root")});
    KeyListRequest request;
    request.www = line.Value(QStringLiteral("out"));
    request.catalogue = line.Value(QStringLiteral("catalogue"), request.catalogue);
    // --valid-days shows the pattern: 365 is the default given in the usage line and 36500 the
    // bound. The version is read the same way with a bound of 2^62.
    request.version = line.Number(QStringLiteral("version"), 0, Q_UINT64_C(1) << 62);
    request.validDays = static_cast<int>(line.Number(QStringLiteral("valid-days"), 365, 36500));
    if (!line.Error().isEmpty())
        return Fails("keys", Usage("keys", line.Error(), usage));
    // The check requires --out and at least one --root.
    if (request.www.isEmpty() || !line.Has(QStringLiteral("root")))
        return Fails("keys",
                     Usage("keys", QStringLiteral("--root, --out and --version are required"), usage));
    try {
        // Each --root file adds one signer, and each may prompt for its own password because no
        // password file is passed.
        for (const QString& path : line.Values(QStringLiteral("root")))
            request.signers.push_back(LoadSecretKey(path));
        for (const QString& path : line.Values(QStringLiteral("edition")))
            request.editions.push_back(ReadPublicKey(path));
        for (const QString& path : line.Values(QStringLiteral("new-root")))
            request.newRoots.push_back(ReadPublicKey(path));
        // The first text that does not parse as a key id ends the command with exit code 1, before
        // WriteKeyList runs.
        for (const QString& text : line.Values(QStringLiteral("revoke"))) {
            const auto id = ParseKeyIdText(text);
            if (!id)
                return Fails("keys", QStringLiteral("not a key id (16 hexadecimal digits): ") + text);
            request.revoked.push_back(*id);
        }
        // The list is written with the current UTC time. The summary takes its counts from the
        // returned list, and its signature count from the number of signers.
        const edition::KeyList list = WriteKeyList(request, QDateTime::currentDateTimeUtc());
        std::printf("%s/%s version %llu, valid until %s: %zu root keys, %zu edition keys, %zu revoked, "
                    "signed %zu times\n",
                    request.www.toLocal8Bit().constData(), KeyListName(),
                    static_cast<unsigned long long>(list.version),
                    edition::TimeText(list.validUntil).constData(), list.roots.size(), list.editions.size(),
                    list.revoked.size(), request.signers.size());
    } catch (const std::exception& e) {
        return Fails("keys", QString::fromUtf8(e.what()));
    }
    return 0;
}

} // namespace publisher
