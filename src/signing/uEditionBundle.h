#pragma once

// An edition bundle (".velomar"): one signed edition as one file, for machines that update without the
// site (a USB stick, an office share). It is a plain tar (POSIX pax), read and written with libarchive:
//
//   edition.txt            the manifest (uEditionManifest.h)
//   edition.txt.minisig    its signature by the edition key
//   keys.txt               the key list that names the edition key (uKeyList.h)
//   keys.txt.minisig       its signatures by the root keys
//   getupdate.php?...      feed answers, each named exactly as the manifest names it
//   baners/..., prices/..., update/...   files, likewise
//
// The four texts come first, in this order. Then any of the manifest's answers and files, each at most
// once, in the manifest's order (a bundle saved by the program holds only what it took). Every member is
// a regular file. Nothing else may be in it; the reader of the program (updater/uBundleStaging) refuses a
// bundle that has anything else.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

struct archive;

namespace edition {

// The MIME type and the file extension of a bundle.
inline QString BundleMimeType() {
    return QStringLiteral("application/x-velomar-edition");
}
inline QString BundleSuffix() {
    return QStringLiteral(".velomar");
}

// The names of the four texts, in the order a bundle holds them.
inline constexpr const char* kBundleTexts[4] = {"edition.txt", "edition.txt.minisig", "keys.txt",
                                                "keys.txt.minisig"};

// Writes a bundle to `path`: written beside it and renamed into place by Finish, so that a bundle that
// breaks off never takes the place of a whole one. Members are added in the order they go in.
class BundleWriter {
public:
    explicit BundleWriter(QString path);
    ~BundleWriter();
    BundleWriter(const BundleWriter&) = delete;
    BundleWriter& operator=(const BundleWriter&) = delete;

    // False, with Error(), when the member could not be written.
    bool Add(const QString& name, QByteArrayView bytes);
    // The member's bytes from the file `source`, streamed; it must hold `size` bytes.
    bool AddFile(const QString& name, const QString& source, qint64 size);
    // Closes the archive and renames it into place.
    bool Finish();
    QString Error() const { return error_; }

private:
    bool Header(const QString& name, qint64 size);
    bool Fail(const QString& what);

    QString path_;
    QString partPath_;
    struct ArchiveFree {
        void operator()(archive* a) const;
    };
    std::unique_ptr<archive, ArchiveFree> archive_;
    QString error_;
};

// Reads a bundle member by member, streaming: nothing is unpacked, the caller gets each member's bytes
// in pieces. Only tar formats are read, with no compression filter.
class BundleReader {
public:
    // From a file; Error() says when it cannot be opened.
    explicit BundleReader(const QString& path);
    // From bytes (tests, fuzzing); the bytes must outlive the reader.
    explicit BundleReader(QByteArrayView bytes);
    ~BundleReader();
    BundleReader(const BundleReader&) = delete;
    BundleReader& operator=(const BundleReader&) = delete;

    // Moves to the next member: false at the end (Error() empty) or when the archive is broken (Error()
    // set). The member may be of any type; Regular() says whether it is a regular file.
    bool Next();
    QString Name() const { return name_; }
    // The size the member's header gives.
    qint64 Size() const { return size_; }
    bool Regular() const { return regular_; }
    // Up to `max` bytes of the member: 0 at its end, -1 when the archive is broken (Error()).
    qint64 Read(char* buffer, qint64 max);
    // The whole member, when it holds at most maxBytes; otherwise nothing and Error() is set.
    bool ReadAll(qint64 maxBytes, QByteArray& out);
    QString Error() const { return error_; }

private:
    void Open(bool ok);
    struct ArchiveFree {
        void operator()(archive* a) const;
    };
    std::unique_ptr<archive, ArchiveFree> archive_;
    QString name_;
    qint64 size_ = 0;
    bool regular_ = false;
    QString error_;
};

} // namespace edition
