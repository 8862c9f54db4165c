#pragma once

// What the document search reads of a file: the "*.htm" files of a folder in listing order, whether a file
// holds a search word, the link title of a file, and the letter runs the document index keeps of a file.

#include <QChar>
#include <QFileInfoList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class Log;

// A character of a search word and of a letter run: code 224 and above, which in lowered text covers the
// Cyrillic alphabet. Latin letters, digits, punctuation and blanks are none; they separate words.
inline bool IsWordCharacter(QChar c) {
    return c.unicode() >= 224;
}

// A file that holds a search word. title: the text between its first "<title>" and the following "</title"
// with the Latin letters lowered (empty when "</title" is missing); none when the file has no "<title>", and
// the link shows the file name.
struct FoundFile {
    std::optional<QString> title;
};

// The "*.htm" entries of the folder on disk, whatever their attributes, by name without regard to case.
QFileInfoList HtmFiles(const QString& diskFolder);

// The link title of a file's text (see FoundFile).
std::optional<QString> LinkTitle(const QString& text);

// Whether the lowered text holds any of the words.
bool ContainsAnyWord(const QString& loweredText, const QStringList& words);

// Whether a text, given as UTF-8 bytes, holds any of the words once lowered: always the answer of
// ContainsAnyWord(QString::fromUtf8(text).toLower(), words). A text of ASCII and the basic Cyrillic block
// (U+0400 to U+045F), which is nearly every text of the catalogue, is lowered and searched as bytes,
// without a QString; any other text is taken that way. For searches over many rows: one per search.
class LoweredWords {
public:
    // words: lowered already.
    explicit LoweredWords(QStringList words);
    bool In(QByteArrayView utf8);

private:
    QStringList words_;
    std::vector<QByteArray> utf8_;
    QByteArray lowered_; // reused from text to text
};

// Reads the file (Windows-1251) and tells whether its lowered text holds any of the words.
std::optional<FoundFile> ScanFile(const QString& path, const QStringList& words, const Log* log);

// The letter runs of a file's lowered text (maximal runs of word characters), each once, and its link
// title. A search word is made of such characters only, so it occurs in the lowered text exactly when it
// occurs in one of these runs: the runs hold every match of the text.
struct DocumentDigest {
    QStringList runs;
    std::optional<QString> title;
};
DocumentDigest Digest(const QString& text);

// The text lowered as QString::toLower lowers it; Latin, Cyrillic and punctuation a character at a time from
// a table, any other script by toLower itself.
QString LoweredText(const QString& text);

// Whether any of the runs holds any of the words.
bool RunsHoldAnyWord(const QStringList& runs, const QStringList& words);
