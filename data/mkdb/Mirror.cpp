/*
 * Copies every file under a source folder, hidden ones included, to the same relative path in a
 * distribution folder, then makes sure the program's fixed folders exist there. Files with a text
 * suffix are read as UTF-8, lose a leading byte-order mark and are re-encoded with cp1251::Encode.
 * Each character that EncodeChar cannot map adds a warning; all other files are copied byte for
 * byte. A write is skipped when the target already holds identical bytes. Any read or write
 * failure throws std::runtime_error naming the path.
 */
#include "Mirror.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "util/uCodePage.h"

namespace {

bool IsText(const QString& path) {
    // The suffix is compared in lower case, so "Index.HTML" counts as text.
    static const QStringList kinds{"htm", "html", "css", "js", "txt", "csv"};
    return kinds.contains(QFileInfo(path).suffix().toLower());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
    return file.readAll();
}

void WriteIfChanged(const QString& path, const QByteArray& bytes) {
    QFile existing(path);
    // Sizes are compared first, so a target of different length is never read. An identical target
    // is left untouched, and a target that cannot be opened falls through and is written.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() && existing.readAll() == bytes)
        return;
    existing.close();
    // Creates any missing parent folders of the target before writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error((path + QStringLiteral(": ") + file.errorString()).toStdString());
}

} // namespace

const QStringList& ProgramFolders() {
    static const QStringList folders{"info", "pages", "banners", "prices", "logos", "logosnedv"};
    return folders;
}

QStringList MirrorFolder(const QString& sourceDir, const QString& distDir) {
    QStringList warnings;
    const QDir source(QDir(sourceDir).absolutePath());
    QDirIterator it(source.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = source.relativeFilePath(path);
        QByteArray bytes = ReadAll(path);
        if (IsText(path)) {
            QString text = QString::fromUtf8(bytes);
            // A leading U+FEFF is dropped so that it does not reach the re-encoded output.
            if (text.startsWith(QChar(0xFEFF)))
                text.remove(0, 1);
            // Lines are counted from 1 and advance only on '\n', so each warning names the line
            // its character sits on.
            int line = 1;
            for (const QChar c : text) {
                unsigned char b = 0;
                // A character EncodeChar cannot map adds a warning such as "css/a.css:3: U+4e2d
                // ...", with the code as four zero-padded lowercase hex digits.
                if (c == QLatin1Char('\n'))
                    ++line;
                else if (!cp1251::EncodeChar(c, &b))
                    warnings << QStringLiteral("%1:%2: U+%3 has no Windows-1251 byte, written as '?'")
                                    .arg(relative)
                                    .arg(line)
                                    .arg(c.unicode(), 4, 16, QLatin1Char('0'));
            }
            bytes = cp1251::Encode(text);
        }
        WriteIfChanged(distDir + QLatin1Char('/') + relative, bytes);
    }
    // The program folders are created even when the source holds nothing for them.
    for (const QString& folder : ProgramFolders())
        QDir().mkpath(distDir + QLatin1Char('/') + folder);
    return warnings;
}
