/*
 * Builds a tar archive in memory. Each File, SymLink or HardLink call appends a 512-byte ustar
 * header, then the data padded with zeros to a multiple of 512. Bytes returns everything appended
 * so far, followed by the two zero blocks that end an archive.
 */
#pragma once

// `TarWriter`: tar archives made byte by byte, for tests and benchmarks of the archive unpacking.

#include <QByteArray>

// A tar archive written member by member, so that members no archiver would write can be made.
class TarWriter {
public:
    void File(const QByteArray& name, const QByteArray& data) { Member(name, '0', data, {}); }
    void SymLink(const QByteArray& name, const QByteArray& target) { Member(name, '2', {}, target); }
    void HardLink(const QByteArray& name, const QByteArray& target) { Member(name, '1', {}, target); }
    QByteArray Bytes() const { return bytes_ + QByteArray(1024, '\0'); }

private:
    static void Put(QByteArray& header, int at, const QByteArray& value) {
        header.replace(at, value.size(), value);
    }
    // Gives the octal digits left-padded with zeros to width - 1, then a NUL: Octal(0644, 8) gives
    // "0000644" and a NUL.
    static QByteArray Octal(qint64 value, int width) {
        return QByteArray::number(value, 8).rightJustified(width - 1, '0') + '\0';
    }
    void Member(const QByteArray& name, char type, const QByteArray& data, const QByteArray& link) {
        QByteArray header(512, '\0');
        Put(header, 0, name);
        Put(header, 100, Octal(0644, 8));
        Put(header, 108, Octal(0, 8));
        Put(header, 116, Octal(0, 8));
        Put(header, 124, Octal(data.size(), 12));
        Put(header, 136, Octal(0, 12));
        Put(header, 148, QByteArray(8, ' '));
        header[156] = type;
        Put(header, 157, link);
        Put(header, 257, QByteArray("ustar\0", 6));
        Put(header, 263, "00");
        // The sum is taken while the checksum field holds eight spaces. It is then written over
        // them as six octal digits, a NUL and a space.
        int sum = 0;
        for (char c : header)
            sum += static_cast<unsigned char>(c);
        Put(header, 148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
        bytes_ += header + data;
        // A 700-byte file is followed by 512 - 188 = 324 zero bytes, so the next header starts on
        // a 512-byte boundary.
        if (data.size() % 512)
            bytes_ += QByteArray(512 - data.size() % 512, '\0');
    }
    QByteArray bytes_;
};
