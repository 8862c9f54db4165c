// The publisher's keys: velomar-site keygen writes minisign key files (the secret one for its owner only,
// never over a file, with a password when asked), and velomar-site keys writes the key list signed by
// each root given, the first root's block first, so that Debian's minisign verifies it with that root.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "PublisherKeys.h"
#include "SiteCommand.h"

namespace {

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PublisherKeys : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // A key pair BASE.pub and BASE.key, unencrypted; its public key.
    minisign::PublicKey Keygen(const QString& base) {
        const CommandRun run = RunSite({QStringLiteral("keygen"), QStringLiteral("--out"), Path(base)});
        EXPECT_TRUE(run.Ok()) << run.What();
        return publisher::ReadPublicKey(Path(base + QStringLiteral(".pub")));
    }
    CommandRun Keys(const QStringList& args, const QByteArray& input = {}) {
        return RunSite(
            QStringList{QStringLiteral("keys"), QStringLiteral("--out"), Path(QStringLiteral("www"))} + args,
            input);
    }
    edition::KeyList List() {
        QString why;
        const auto list = edition::KeyList::Parse(ReadFile(Path(QStringLiteral("www/keys.txt"))), &why);
        EXPECT_TRUE(list) << why.toStdString();
        return list.value_or(edition::KeyList());
    }

    QTemporaryDir dir_;
};

// The printed key id is the public key's; the secret key is readable by its owner only and unencrypted
// without --password; a second keygen to the same name changes nothing.
TEST_F(PublisherKeys, KeygenWritesAnOwnerOnlySecretKeyAndNeverOverwrites) {
    const CommandRun run =
        RunSite({QStringLiteral("keygen"), QStringLiteral("--out"), Path(QStringLiteral("k"))});
    ASSERT_TRUE(run.Ok()) << run.What();
    const minisign::PublicKey key = publisher::ReadPublicKey(Path(QStringLiteral("k.pub")));
    EXPECT_EQ(run.out.split('\n').value(0), minisign::KeyIdText(key.id).toLatin1());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(Path(QStringLiteral("k.key"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QByteArray secret = ReadFile(Path(QStringLiteral("k.key")));
    EXPECT_FALSE(minisign::SecretKeyEncrypted(secret));
    const auto parsed = minisign::ParseSecretKey(secret, {});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Public(), key);

    const CommandRun again =
        RunSite({QStringLiteral("keygen"), QStringLiteral("--out"), Path(QStringLiteral("k"))});
    EXPECT_EQ(again.exitCode, 1) << again.What();
    EXPECT_EQ(ReadFile(Path(QStringLiteral("k.key"))), secret);
    EXPECT_EQ(publisher::ReadPublicKey(Path(QStringLiteral("k.pub"))), key);
}

// A key made with --password (given on standard input, no terminal) is encrypted: signing with it needs
// the password, from standard input or from --password-file.
TEST_F(PublisherKeys, APasswordKeyNeedsItsPassword) {
    const CommandRun made = RunSite({QStringLiteral("keygen"), QStringLiteral("--out"),
                                     Path(QStringLiteral("locked")), QStringLiteral("--password")},
                                    "right horse\n");
    ASSERT_TRUE(made.Ok()) << made.What();
    EXPECT_TRUE(minisign::SecretKeyEncrypted(ReadFile(Path(QStringLiteral("locked.key")))));
    const QStringList args{QStringLiteral("--root"), Path(QStringLiteral("locked.key")),
                           QStringLiteral("--version"), QStringLiteral("1")};
    for (const QByteArray& wrong : {QByteArray("wrong horse\n"), QByteArray()}) {
        const CommandRun refused = Keys(args, wrong);
        EXPECT_EQ(refused.exitCode, 1) << refused.What();
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("www/keys.txt"))));
    }
    const CommandRun signedList = Keys(args, "right horse\n");
    ASSERT_TRUE(signedList.Ok()) << signedList.What();
    const CommandRun verified =
        MinisignVerifies(Path(QStringLiteral("locked.pub")), Path(QStringLiteral("www/keys.txt")));
    EXPECT_TRUE(verified.Ok()) << verified.What();

    QFile passwordFile(Path(QStringLiteral("password")));
    ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write("right horse\n");
    passwordFile.close();
    const CommandRun published =
        RunSite({QStringLiteral("publish"), QStringLiteral("--root"), QStringLiteral(VELOMAR_SITE_DIR),
                 QStringLiteral("--out"), Path(QStringLiteral("www")), QStringLiteral("--key"),
                 Path(QStringLiteral("locked.key")), QStringLiteral("--password-file"),
                 Path(QStringLiteral("password"))});
    ASSERT_TRUE(published.Ok()) << published.What();
    EXPECT_TRUE(
        MinisignVerifies(Path(QStringLiteral("locked.pub")), Path(QStringLiteral("www/current/edition.txt")))
            .Ok());
}

// The list names the signing root and the edition keys given; minisign verifies it with the root; a
// version not above the one held is refused and changes nothing.
TEST_F(PublisherKeys, TheKeyListVerifiesWithMinisignAgainstItsRootAndOnlyGrows) {
    const minisign::PublicKey root = Keygen(QStringLiteral("root"));
    const minisign::PublicKey first = Keygen(QStringLiteral("edition1"));
    const minisign::PublicKey second = Keygen(QStringLiteral("edition2"));
    const CommandRun made =
        Keys({QStringLiteral("--root"), Path(QStringLiteral("root.key")), QStringLiteral("--version"),
              QStringLiteral("1"), QStringLiteral("--edition"), Path(QStringLiteral("edition1.pub")),
              Path(QStringLiteral("edition2.pub"))});
    ASSERT_TRUE(made.Ok()) << made.What();
    const CommandRun verified =
        MinisignVerifies(Path(QStringLiteral("root.pub")), Path(QStringLiteral("www/keys.txt")));
    EXPECT_TRUE(verified.Ok()) << verified.What();
    edition::KeyList list = List();
    EXPECT_EQ(list.catalogue, QStringLiteral("velomar"));
    EXPECT_EQ(list.version, 1u);
    EXPECT_EQ(list.roots, std::vector<minisign::PublicKey>{root});
    EXPECT_EQ(list.editions, (std::vector<minisign::PublicKey>{first, second}));
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().daysTo(list.validUntil), 365, 1);

    const QByteArray held = ReadFile(Path(QStringLiteral("www/keys.txt")));
    for (const char* version : {"1", "0"}) {
        const CommandRun refused =
            Keys({QStringLiteral("--root"), Path(QStringLiteral("root.key")), QStringLiteral("--version"),
                  QLatin1String(version), QStringLiteral("--edition"), Path(QStringLiteral("edition2.pub"))});
        EXPECT_NE(refused.exitCode, 0) << version;
        EXPECT_EQ(ReadFile(Path(QStringLiteral("www/keys.txt"))), held) << version;
    }
    const CommandRun rotated =
        Keys({QStringLiteral("--root"), Path(QStringLiteral("root.key")), QStringLiteral("--version"),
              QStringLiteral("2"), QStringLiteral("--edition"), Path(QStringLiteral("edition2.pub")),
              QStringLiteral("--revoke"), minisign::KeyIdText(first.id)});
    ASSERT_TRUE(rotated.Ok()) << rotated.What();
    list = List();
    EXPECT_EQ(list.version, 2u);
    EXPECT_EQ(list.editions, std::vector<minisign::PublicKey>{second});
    EXPECT_TRUE(list.Revoked(first.id));
}

// A new root: the list names only the new root and carries a block by the old root, then one by the new;
// minisign takes the first with the old root. A new root that does not sign is refused.
TEST_F(PublisherKeys, ARootRotationListCarriesABlockPerRoot) {
    const minisign::PublicKey old = Keygen(QStringLiteral("old"));
    const minisign::PublicKey fresh = Keygen(QStringLiteral("new"));
    Keygen(QStringLiteral("edition"));
    const QStringList common{QStringLiteral("--edition"),  Path(QStringLiteral("edition.pub")),
                             QStringLiteral("--new-root"), Path(QStringLiteral("new.pub")),
                             QStringLiteral("--version"),  QStringLiteral("1")};
    const CommandRun unsignedByNew =
        Keys(QStringList{QStringLiteral("--root"), Path(QStringLiteral("old.key"))} + common);
    EXPECT_EQ(unsignedByNew.exitCode, 1) << unsignedByNew.What();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("www/keys.txt"))));

    const CommandRun made = Keys(QStringList{QStringLiteral("--root"), Path(QStringLiteral("old.key")),
                                             QStringLiteral("--root"), Path(QStringLiteral("new.key"))} +
                                 common);
    ASSERT_TRUE(made.Ok()) << made.What();
    EXPECT_EQ(List().roots, std::vector<minisign::PublicKey>{fresh});
    const QByteArray text = ReadFile(Path(QStringLiteral("www/keys.txt")));
    const std::vector<minisign::Signature> blocks =
        minisign::ParseSignatures(ReadFile(Path(QStringLiteral("www/keys.txt.minisig"))));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].id, old.id);
    EXPECT_EQ(blocks[1].id, fresh.id);
    EXPECT_TRUE(minisign::Verify(old, blocks[0], text));
    EXPECT_TRUE(minisign::Verify(fresh, blocks[1], text));
    const CommandRun verified =
        MinisignVerifies(Path(QStringLiteral("old.pub")), Path(QStringLiteral("www/keys.txt")));
    EXPECT_TRUE(verified.Ok()) << verified.What();
}

} // namespace
