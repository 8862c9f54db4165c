/*
 * Wraps libarchive for bundle files. BundleWriter opens a pax tar at path plus ".part"; each Add
 * or AddFile writes a header and the member's data, and Finish closes the archive and renames the
 * part file over the target. The first error is kept and makes every later call fail. BundleReader
 * opens a tar from a file or from memory; Next reads each member's header, and Read or ReadAll
 * return its data. Any archive error frees the archive, so later calls return false or -1.
 */
#include "signing/uEditionBundle.h"

#include <QFile>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

namespace edition {

namespace {

// 256 KiB (262144 bytes): the piece size for writing, the read buffer of AddFile and the block
// size for reading a file.
constexpr qint64 kPiece = 256 * 1024;

// Falls back to a fixed text when there is no archive or libarchive gives no message.
QString ArchiveError(archive* a) {
    const char* text = a ? archive_error_string(a) : nullptr;
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("archive error");
}

struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

} // namespace

void BundleWriter::ArchiveFree::operator()(archive* a) const {
    archive_write_free(a);
}

void BundleReader::ArchiveFree::operator()(archive* a) const {
    archive_read_free(a);
}

// partPath_ can be built from path_ because path_ is declared, and so initialised, first. A stale
// part file is removed before the archive opens it. With one byte in the last block, the final
// block is not padded out.
BundleWriter::BundleWriter(QString path)
    : path_(std::move(path)), partPath_(path_ + QStringLiteral(".part")), archive_(archive_write_new()) {
    if (!archive_) {
        error_ = QStringLiteral("out of memory");
        return;
    }
    QFile::remove(partPath_);
    if (archive_write_set_format_pax_restricted(archive_.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(archive_.get(), 1) != ARCHIVE_OK ||
        archive_write_open_filename(archive_.get(), QFile::encodeName(partPath_).constData()) != ARCHIVE_OK)
        Fail(partPath_);
}

// A non-null archive means Finish was never reached; freeing it first closes the part file before
// it is removed.
BundleWriter::~BundleWriter() {
    // Not finished: what was written is no bundle.
    if (archive_) {
        archive_.reset();
        QFile::remove(partPath_);
    }
}

// Only the first error is kept. The result is always false, so callers can return Fail(...)
// directly.
bool BundleWriter::Fail(const QString& what) {
    if (error_.isEmpty())
        error_ = what + QStringLiteral(": ") + ArchiveError(archive_.get());
    return false;
}

// Refuses once any error is set, so after one failure every later member fails too.
bool BundleWriter::Header(const QString& name, qint64 size) {
    if (!error_.isEmpty())
        return false;
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), size);
    // No times, owners or modes of the publishing machine: the same edition gives the same bundle.
    archive_entry_set_mtime(entry.get(), 0, 0);
    if (archive_write_header(archive_.get(), entry.get()) != ARCHIVE_OK)
        return Fail(name);
    return true;
}

// Writes in pieces of at most kPiece: 600 KiB goes as 256, 256 and 88 KiB. A write returning zero
// or less is an error.
bool BundleWriter::Add(const QString& name, QByteArrayView bytes) {
    if (!Header(name, bytes.size()))
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const la_ssize_t n = archive_write_data(archive_.get(), bytes.data() + done,
                                                static_cast<size_t>(std::min(kPiece, bytes.size() - done)));
        if (n <= 0)
            return Fail(name);
        done += n;
    }
    // Fail returns false, so the result is true only when the entry closes.
    return archive_write_finish_entry(archive_.get()) == ARCHIVE_OK || Fail(name);
}

bool BundleWriter::AddFile(const QString& name, const QString& source, qint64 size) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = source + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The size is checked before the header, because the header records it and exactly that many
    // bytes must follow.
    if (file.size() != size) {
        error_ = source + QStringLiteral(": changed while it was written");
        return false;
    }
    if (!Header(name, size))
        return false;
    // One uninitialised buffer is reused for every piece.
    QByteArray piece(kPiece, Qt::Uninitialized);
    qint64 left = size;
    while (left > 0) {
        const qint64 n = file.read(piece.data(), std::min(kPiece, left));
        if (n <= 0) {
            error_ = source + QStringLiteral(": ") + file.errorString();
            return false;
        }
        // A short write counts as a failure, like an error.
        if (archive_write_data(archive_.get(), piece.constData(), static_cast<size_t>(n)) != n)
            return Fail(name);
        left -= n;
    }
    return archive_write_finish_entry(archive_.get()) == ARCHIVE_OK || Fail(name);
}

// Closes and frees the archive before touching files. The old target is removed first because
// QFile::rename does not overwrite, and a failed rename removes the part file too.
bool BundleWriter::Finish() {
    if (!error_.isEmpty() || !archive_)
        return false;
    const bool closed = archive_write_close(archive_.get()) == ARCHIVE_OK;
    if (!closed)
        Fail(partPath_);
    archive_.reset();
    if (!closed) {
        QFile::remove(partPath_);
        return false;
    }
    QFile::remove(path_);
    if (!QFile::rename(partPath_, path_)) {
        error_ = path_ + QStringLiteral(": cannot be written");
        QFile::remove(partPath_);
        return false;
    }
    return true;
}

// When open fails, Open frees the archive and records its error, so Next returns false with
// Error() set. Only tar is enabled, with no compression filter.
BundleReader::BundleReader(const QString& path) : archive_(archive_read_new()) {
    if (archive_)
        Open(archive_read_support_format_tar(archive_.get()) == ARCHIVE_OK &&
             archive_read_open_filename(archive_.get(), QFile::encodeName(path).constData(), kPiece) ==
                 ARCHIVE_OK);
    else
        error_ = QStringLiteral("out of memory");
}

BundleReader::BundleReader(QByteArrayView bytes) : archive_(archive_read_new()) {
    if (archive_)
        Open(archive_read_support_format_tar(archive_.get()) == ARCHIVE_OK &&
             archive_read_open_memory(archive_.get(), bytes.data(), static_cast<size_t>(bytes.size())) ==
                 ARCHIVE_OK);
    else
        error_ = QStringLiteral("out of memory");
}

BundleReader::~BundleReader() = default;

void BundleReader::Open(bool ok) {
    if (!ok) {
        error_ = ArchiveError(archive_.get());
        archive_.reset();
    }
}

// The member fields are cleared first, so after the end or an error Name is empty, Size 0 and
// Regular false.
bool BundleReader::Next() {
    name_.clear();
    size_ = 0;
    regular_ = false;
    if (!archive_)
        return false;
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(archive_.get(), &entry);
    if (r == ARCHIVE_EOF)
        return false;
    // Any result other than ARCHIVE_OK, including ARCHIVE_WARN, ends the reading.
    if (r != ARCHIVE_OK) {
        // A warning too: a member whose header the reader had to guess at is not one we take.
        error_ = ArchiveError(archive_.get());
        archive_.reset();
        return false;
    }
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = archive_entry_pathname(entry);
    // The UTF-8 name is preferred; otherwise the raw pathname is taken as UTF-8, and with neither
    // the name is empty.
    name_ = utf8 ? QString::fromUtf8(utf8) : raw ? QString::fromUtf8(raw) : QString();
    // -1 marks a header without a size; ReadAll refuses such a member.
    size_ = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
    // Hard links and symbolic links do not count as regular even when their file type says so.
    regular_ = archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
               archive_entry_symlink(entry) == nullptr;
    return true;
}

qint64 BundleReader::Read(char* buffer, qint64 max) {
    if (!archive_)
        return -1;
    const la_ssize_t n = archive_read_data(archive_.get(), buffer, static_cast<size_t>(max));
    if (n < 0) {
        error_ = ArchiveError(archive_.get());
        archive_.reset();
        return -1;
    }
    return n;
}

// Refuses before reading when the header's size is unknown or too big: a maxBytes of 1000 and a
// size of 1200 fail at once.
bool BundleReader::ReadAll(qint64 maxBytes, QByteArray& out) {
    out.clear();
    if (size_ < 0 || size_ > maxBytes) {
        error_ =
            name_ + QStringLiteral(": larger than ") + QString::number(maxBytes) + QStringLiteral(" bytes");
        return false;
    }
    out.resize(size_);
    qint64 done = 0;
    while (done < size_) {
        const qint64 n = Read(out.data() + done, size_ - done);
        if (n <= 0) {
            if (n == 0)
                error_ = name_ + QStringLiteral(": cut short");
            out.clear();
            return false;
        }
        done += n;
    }
    // Whatever the header said, nothing may follow.
    char extra;
    // A one-byte read past the header's size must give 0. A -1 means Read has already set the
    // archive's error.
    if (Read(&extra, 1) != 0) {
        error_ = name_ + QStringLiteral(": longer than its header says");
        out.clear();
        return false;
    }
    return true;
}

} // namespace edition
