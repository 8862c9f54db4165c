// Which root keys the program trusts: its own (built in and installed), or another publisher's named by
// the environment or the settings; and what the program folder remembers of the editions it took.
#include "updater/uEditionState.h"
#include "updater/uEditionTrust.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The path is joined at compile time from the VELOMAR_SOURCE_DIR macro and a literal, so the key
// is read from the source tree whatever the working folder.
QString SampleRootFile() {
    return QStringLiteral(VELOMAR_SOURCE_DIR "/data/publisher/keys/sample-root.pub");
}

// Reads one file through FromFiles with an empty second source; when nothing is read it returns a
// default-constructed key, so a comparison fails instead of front() being called on an empty
// vector.
minisign::PublicKey Key(const QString& file) {
    const auto keys = EditionTrust::FromFiles({file}, {});
    return keys.empty() ? minisign::PublicKey{} : keys.front();
}

TEST(EditionTrust, OwnKeysUnlessAnotherPublishersAreNamed) {
    QTemporaryDir dir;
    const QString installed = dir.filePath(QStringLiteral("keys"));
    QDir().mkpath(installed);
    // The installed folder gets two files, a copy of the sample key and one holding text that is
    // no key, so the default row checks that a bad file adds no root.
    QFile::copy(SampleRootFile(), installed + QStringLiteral("/extra.pub"));
    QFile junk(installed + QStringLiteral("/junk.pub"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no key at all\n");
    junk.close();
    const std::vector<minisign::PublicKey> builtIn = EditionTrust::BuiltIn();
    ASSERT_EQ(builtIn.size(), 1u) << "the publisher's root key is built in";
    const minisign::PublicKey sample = Key(SampleRootFile());

    // The expected roots are compared as a vector, so their order counts; logged is how many
    // messages the log callback got, and a nullptr source leaves that setting or variable unset.
    struct Case {
        const char* what;
        const char* setting;  // Update/RootKeys, or nullptr
        const char* variable; // VELOMAR_ROOT_KEYS, or nullptr
        const char* require;  // Update/RequireSignature, or nullptr
        std::vector<minisign::PublicKey> roots;
        bool required;
        int logged;
    };
    // Kept in a named QByteArray so the constData pointers stored in the rows stay valid for the
    // whole loop.
    const QByteArray sampleFile = SampleRootFile().toUtf8();
    const Case cases[] = {
        {"defaults: built in and installed, required",
         nullptr,
         nullptr,
         nullptr,
         {builtIn[0], sample},
         true,
         1},
        {"another publisher's, from the settings",
         sampleFile.constData(),
         nullptr,
         "false",
         {sample},
         false,
         0},
        {"the environment before the settings",
         "/nowhere.pub",
         sampleFile.constData(),
         "no",
         {sample},
         false,
         0},
        {"a file that is no key adds nothing", "/nowhere.pub", nullptr, "maybe", {}, true, 1},
    };
    for (const Case& c : cases) {
        QSettings settings(dir.filePath(QStringLiteral("Velomar.conf")), QSettings::IniFormat);
        // Every row uses the same settings file, so it is cleared first; otherwise a value from
        // the previous row would carry over.
        settings.clear();
        if (c.setting)
            settings.setValue(QStringLiteral("Update/RootKeys"), QString::fromUtf8(c.setting));
        if (c.require)
            settings.setValue(QStringLiteral("Update/RequireSignature"), QString::fromUtf8(c.require));
        // A default-constructed QProcessEnvironment is empty, so a VELOMAR_ROOT_KEYS set in the
        // real environment cannot change the result.
        QProcessEnvironment environment;
        if (c.variable)
            environment.insert(QStringLiteral("VELOMAR_ROOT_KEYS"), QString::fromUtf8(c.variable));
        int logged = 0;
        const EditionTrust trust = EditionTrust::Read(
            settings, installed, [&](const QString&) { ++logged; }, environment);
        EXPECT_EQ(trust.roots, c.roots) << c.what;
        EXPECT_EQ(trust.requireSignature, c.required) << c.what;
        EXPECT_EQ(logged, c.logged) << c.what;
    }
}

// The state survives a restart; a file that is not the program's own counts for nothing, and an older
// edition never lowers the number.
TEST(EditionState, KeptAcrossRunsAndReadAsHostile) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QDateTime until = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC);
    {
        EditionState state(folder);
        EXPECT_EQ(state.Edition(), 0u);
        state.Committed(7, until);
        // Committing 5 after 7 must change neither value: the reload below still expects edition 7
        // and the first date, not the one a day later.
        state.Committed(5, until.addDays(1));
        state.KeysTaken(3, {Key(SampleRootFile())});
        ASSERT_TRUE(state.Save());
    }
    // A new object on the same folder sees only what Save wrote, since the first one was destroyed
    // at the end of the block.
    const EditionState again(folder);
    EXPECT_EQ(again.Edition(), 7u);
    EXPECT_EQ(again.ValidUntil(), until);
    EXPECT_EQ(again.KeysVersion(), 3u);
    EXPECT_EQ(again.Roots(), std::vector<minisign::PublicKey>{Key(SampleRootFile())});

    // Another publisher's roots configured since: the key state starts afresh, the edition stays.
    {
        EditionState state(folder);
        state.ForAnchor({Key(SampleRootFile())});
        state.KeysTaken(4, {Key(SampleRootFile())});
        ASSERT_TRUE(state.Save());
        EditionState other(folder);
        // Anchored to the built-in key instead of the sample key, the saved key state is dropped
        // (no roots, version 0) while edition 7 stays; anchored to the sample key again, version 4
        // is read back.
        other.ForAnchor(EditionTrust::BuiltIn());
        EXPECT_TRUE(other.Roots().empty());
        EXPECT_EQ(other.KeysVersion(), 0u);
        EXPECT_EQ(other.Edition(), 7u);
        EditionState same(folder);
        same.ForAnchor({Key(SampleRootFile())});
        EXPECT_EQ(same.KeysVersion(), 4u);
    }

    // Each planted file holds a readable edition 99, yet each reads as edition 0: a missing header
    // line, a bad root line or a non-numeric edition makes the whole file count for nothing.
    for (const QByteArray& planted :
         {QByteArray("edition 99\n"), QByteArray("velomar-edition-state 1\nedition 99\nroot junk\n"),
          QByteArray("velomar-edition-state 1\nedition 99x\n")}) {
        QFile file(folder + EditionState::FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(planted);
        file.close();
        EXPECT_EQ(EditionState(folder).Edition(), 0u) << planted.toStdString();
    }
}

} // namespace
