// One window per program: a later start hands its arguments to the running window over the local socket,
// in-process (the later start on a thread of its own, as it blocks) and with the real program started
// twice.

#include "shell/uSingleInstance.h"
#include "support/ProgramCopy.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000;

struct LaterStart {
    SingleInstance::Role role = SingleInstance::Role::Alone;
    int exitCode = -1;
};

// A later start of the program for socketFolder: claims with args and, handed over with a bundle and
// "--quit", waits for the exit code. It blocks, so it runs on a thread while this one serves.
class LaterStartThread {
public:
    LaterStartThread(const QString& socketFolder, const QStringList& args, const QString& cwd)
        : thread_(QThread::create([this, socketFolder, args, cwd] {
              SingleInstance later(socketFolder, QStringLiteral("/opt/velomar"));
              result_.role = later.Claim(args, cwd, kWaitMs);
              if (result_.role == SingleInstance::Role::Handed && args.contains(QStringLiteral("--quit")))
                  result_.exitCode = later.WaitForExitCode();
          })) {
        thread_->start();
    }
    ~LaterStartThread() { thread_->wait(kWaitMs); }
    bool Over() const { return thread_->isFinished(); }
    const LaterStart& Result() const { return result_; }

private:
    LaterStart result_;
    std::unique_ptr<QThread> thread_;
};

TEST(SingleInstance, ALaterStartHandsItsArgumentsAndWorkingFolderToTheFirst) {
    QTemporaryDir runtime;
    SingleInstance first(runtime.path(), QStringLiteral("/opt/velomar"));
    ASSERT_EQ(first.Claim({}, QStringLiteral("/home/user")), SingleInstance::Role::First);
    QSignalSpy arrived(&first, &SingleInstance::Arrived);

    LaterStartThread plain(runtime.path(), {}, QStringLiteral("/home/user"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plain.Over(); }, kWaitMs));
    EXPECT_EQ(plain.Result().role, SingleInstance::Role::Handed);
    ASSERT_EQ(arrived.size(), 1);

    const QStringList args{QStringLiteral("--update-from"), QStringLiteral("выпуск 7.velomar")};
    LaterStartThread bundle(runtime.path(), args, QStringLiteral("/media/флешка"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bundle.Over(); }, kWaitMs));
    EXPECT_EQ(bundle.Result().role, SingleInstance::Role::Handed);
    ASSERT_EQ(arrived.size(), 2);
    const auto* start = arrived.at(1).at(0).value<HandedStart*>();
    EXPECT_EQ(start->Args(), args);
    EXPECT_EQ(start->WorkingFolder(), QStringLiteral("/media/флешка"));
    EXPECT_FALSE(start->Waits());

    // Another catalogue (another program folder) has a window of its own.
    SingleInstance other(runtime.path(), QStringLiteral("/home/user/velomar-portable"));
    EXPECT_EQ(other.Claim({}, QString()), SingleInstance::Role::First);
}

// "--update-from FILE --quit" handed over: the later start ends with the exit code of the run in the
// window, and without one (1) when the window goes away first.
TEST(SingleInstance, AWaitingStartGetsTheRunsExitCode) {
    QTemporaryDir runtime;
    SingleInstance first(runtime.path(), QStringLiteral("/opt/velomar"));
    ASSERT_EQ(first.Claim({}, QString()), SingleInstance::Role::First);
    QList<HandedStart*> starts;
    QObject::connect(&first, &SingleInstance::Arrived, [&](HandedStart* s) { starts << s; });
    const QStringList args{QStringLiteral("--update-from"), QStringLiteral("a.velomar"),
                           QStringLiteral("--quit")};

    LaterStartThread finished(runtime.path(), args, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts.size() == 1; }, kWaitMs));
    EXPECT_TRUE(starts[0]->Waits());
    QTest::qWait(50);
    EXPECT_FALSE(finished.Over()); // it waits for the run
    starts[0]->Finish(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.Over(); }, kWaitMs));
    EXPECT_EQ(finished.Result().exitCode, 3);

    LaterStartThread orphan(runtime.path(), args, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts.size() == 2; }, kWaitMs));
    qobject_cast<QLocalSocket*>(starts[1]->parent())->abort(); // as when the window is closed
    ASSERT_TRUE(QTest::qWaitFor([&] { return orphan.Over(); }, kWaitMs));
    EXPECT_EQ(orphan.Result().exitCode, 1);
}

// A socket file left by a window that crashed: the next start removes it and becomes the window. A peer
// that sends what no start sends is dropped, and the window still takes the next start.
TEST(SingleInstance, AStaleSocketAndAHostilePeerDoNotKeepTheWindowFromItsStarts) {
    QTemporaryDir runtime;
    const QString path = SingleInstance::SocketPath(runtime.path(), QStringLiteral("/opt/velomar"));
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = path.toUtf8();
        ASSERT_LT(static_cast<size_t>(bytes.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd); // bound, never listening, and left behind
    }
    SingleInstance first(runtime.path(), QStringLiteral("/opt/velomar"));
    ASSERT_EQ(first.Claim({}, QString(), kWaitMs), SingleInstance::Role::First);
    QSignalSpy arrived(&first, &SingleInstance::Arrived);

    const QByteArray hostile[] = {
        "not json\n", "{\"args\":[1,2],\"cwd\":\"/\"}\n", "{\"args\":\"--update-from\",\"cwd\":\"/\"}\n",
        QByteArray(SingleInstance::kMaxMessageBytes + 10, 'a'), // no end of line, ever
    };
    for (const QByteArray& bytes : hostile) {
        QLocalSocket peer;
        peer.connectToServer(path);
        ASSERT_TRUE(peer.waitForConnected(kWaitMs));
        peer.write(bytes);
        peer.flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, kWaitMs))
            << bytes.left(40).toStdString();
    }
    EXPECT_EQ(arrived.size(), 0);

    LaterStartThread later(runtime.path(), {}, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.Over(); }, kWaitMs));
    EXPECT_EQ(later.Result().role, SingleInstance::Role::Handed);
    EXPECT_EQ(arrived.size(), 1);
}

// The real program, started twice on one program folder: the second start ends at once and the first
// window stays; "--update-from FILE --quit" handed over ends with the window's verdict on the file.
TEST(SingleInstance, TheSecondStartOfTheProgramEndsAndTheFirstWindowStays) {
    ProgramCopy copy;
    ASSERT_TRUE(copy.Valid());
    const auto start = [&copy](QProcess& p, const QStringList& args) { return copy.Start(p, args, kWaitMs); };
    const auto exitCode = [](QProcess& p) { return ProgramCopy::ExitCode(p, 60000); };

    QProcess first;
    ASSERT_TRUE(start(first, {}));
    const QString socket = SingleInstance::SocketPath(copy.runtime, copy.folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 60000));

    QProcess second;
    ASSERT_TRUE(start(second, {}));
    EXPECT_EQ(exitCode(second), 0); // alone, it would have opened a window and run on
    // The window reads "missing.velomar" in the second start's folder, finds nothing and says so.
    QProcess third;
    ASSERT_TRUE(start(third, {QStringLiteral("--update-from"), QStringLiteral("missing.velomar"),
                              QStringLiteral("--quit")}));
    EXPECT_EQ(exitCode(third), 1);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(kWaitMs)) {
        first.kill();
        first.waitForFinished(kWaitMs);
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
