// Fuzz target of the journal of moves that a killed unpacking leaves in its staging folder.
//
// The journal lies in info/, where a planted archive could have written it, so each input is a
// journal's bytes, made against a folder tree built once per process in a temporary folder:
//
//   canary/                  c1, sub/c2, empty/          beside info/: never touched
//   info/                    a.htm, sub/b.htm, out-link -> ../canary, up -> .., file-link -> ../canary/c1
//   info/.unpack-fuzz/out/   a, b, d/c, link -> canary/c1, dlink -> canary
//
// Whatever the journal says, nothing outside info/ may be created, moved, changed or removed: the canary
// folder and the folder holding both must stay as they were (their times are set far back, so any
// change shows), and nothing may crash.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "updater/uArchiveStaging.h"
#include "updater/uRawTree.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

struct Seen {
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const Seen& o) const {
        return inode == o.inode && mode == o.mode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

Seen Look(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_mode, st.st_size, st.st_mtim};
}

// Far back, so that any change made by a run moves the time.
void Age(const std::string& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    Check(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

void MakeFolder(const std::string& path) {
    Check(mkdir(path.c_str(), 0755) == 0);
}

void MakeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    Check(fd >= 0 && write(fd, "bytes", 5) == 5);
    close(fd);
}

void MakeLink(const std::string& target, const std::string& path) {
    Check(symlink(target.c_str(), path.c_str()) == 0);
}

// In memory where the system has such a folder: each run makes and removes folders.
QString Base() {
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

class Tree {
public:
    static constexpr long kRebuild = 10000;

    Tree() : dir_(Base() + QStringLiteral("/velomar-journal-XXXXXX")), root_(dir_.path().toStdString()) {
        Check(dir_.isValid());
        const std::string canary = root_ + "/canary";
        MakeFolder(canary);
        MakeFile(canary + "/c1");
        MakeFolder(canary + "/sub");
        MakeFile(canary + "/sub/c2");
        MakeFolder(canary + "/empty");
        for (const char* name : {"", "/c1", "/sub", "/sub/c2", "/empty"})
            watched_.push_back(canary + name);
        watched_.push_back(root_);
        BuildInfo();
        for (const std::string& path : watched_)
            Age(path);
        for (const std::string& path : watched_)
            outside_.push_back(Look(path));
    }

    QString Info() const { return QString::fromStdString(root_ + "/info"); }
    std::string Out() const { return root_ + "/info/.unpack-fuzz/out"; }
    QString Staging() const { return QString::fromStdString(root_ + "/info/.unpack-fuzz"); }

    // Nothing outside info/ changed.
    void CheckOutside() const {
        for (size_t i = 0; i < watched_.size(); ++i)
            Check(Look(watched_[i]) == outside_[i]);
    }

    // Puts back the staged files a run moved, so that the next journal finds them; what the moves left in
    // info/ stays (it only makes the tree the next run meets richer) until info/ is built again, every
    // kRebuild runs or when a staged file's folder is gone.
    void Restore() {
        bool rebuild = ++runs_ % kRebuild == 0;
        for (const char* name : {"/a", "/b", "/d/c"}) {
            const std::string path = Out() + name;
            struct stat st {};
            if (rebuild || (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
                continue;
            const std::string folder = path.substr(0, path.rfind('/'));
            if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || unlink(path.c_str()) == 0 ||
                errno != ENOENT) {
                rebuild = true;
                continue;
            }
            MakeFile(path);
        }
        if (!rebuild)
            return;
        Check(RemoveTree(Info()));
        BuildInfo();
        Age(root_); // removing and making info/ again touched the folder holding it
        outside_.back() = Look(root_);
    }

private:
    void BuildInfo() {
        const std::string info = root_ + "/info";
        const std::string out = info + "/.unpack-fuzz/out";
        MakeFolder(info);
        MakeFile(info + "/a.htm");
        MakeFolder(info + "/sub");
        MakeFile(info + "/sub/b.htm");
        MakeLink("../canary", info + "/out-link");
        MakeLink("..", info + "/up");
        MakeLink("../canary/c1", info + "/file-link");
        MakeFolder(info + "/.unpack-fuzz");
        MakeFolder(out);
        MakeFile(out + "/a");
        MakeFile(out + "/b");
        MakeFolder(out + "/d");
        MakeFile(out + "/d/c");
        MakeLink(root_ + "/canary/c1", out + "/link");
        MakeLink(root_ + "/canary", out + "/dlink");
        Age(root_);
    }

    QTemporaryDir dir_;
    std::string root_;
    std::vector<std::string> watched_;
    std::vector<Seen> outside_;
    long runs_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Qt warns of each name holding a NUL ("%00" in the journal); the run stays quiet.
    static const QtMessageHandler quiet =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)quiet;
    static Tree tree;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer journal(&bytes);
    Check(journal.open(QIODevice::ReadOnly));
    FinishMoves(tree.Staging(), tree.Info() + QLatin1Char('/'), journal);
    tree.CheckOutside();
    tree.Restore();
    return 0;
}
