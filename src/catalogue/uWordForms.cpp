/*
 * Wraps the Snowball stemmer for Russian UTF-8 text behind a deleter that frees it with the
 * library's own call. Words and Fold need no stemmer; Stem hands a folded word's UTF-8 bytes to
 * the one stemmer this object owns and reads the stem back.
 */
#include "catalogue/uWordForms.h"

#include <libstemmer.h>

void WordForms::Free::operator()(sb_stemmer* s) const {
    sb_stemmer_delete(s);
}

// When sb_stemmer_new gives no stemmer, stemmer_ stays null and Stem returns every word unchanged.
WordForms::WordForms() : stemmer_(sb_stemmer_new("russian", "UTF_8")) {}

WordForms::~WordForms() = default;

QString WordForms::Fold(const QString& word) {
    QString folded = word.toLower();
    for (QChar& c : folded)
        if (c == QChar(0x0451)) // ё
            c = QChar(0x0435);  // е
    return folded;
}

QStringList WordForms::Words(const QString& text) {
    // Folded once, then cut: the runs of letters and digits are the same before and after.
    const QString folded = Fold(text);
    QStringList words;
    qsizetype start = -1;
    // The loop runs one step past the last character, so a run that reaches the end is still
    // closed: "ab1 c" gives "ab1" and "c".
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool inWord = i < folded.size() && folded[i].isLetterOrNumber();
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            words << folded.mid(start, i - start);
            start = -1;
        }
    }
    return words;
}

QString WordForms::Stem(const QString& folded) {
    if (!stemmer_ || folded.isEmpty())
        return folded;
    const QByteArray utf8 = folded.toUtf8();
    const sb_symbol* stem = sb_stemmer_stem(
        stemmer_.get(), reinterpret_cast<const sb_symbol*>(utf8.constData()), static_cast<int>(utf8.size()));
    if (!stem)
        return folded;
    // The stem sits in the stemmer's own buffer, and its byte length comes from sb_stemmer_length.
    // It is turned into a QString here, before any further call reuses that buffer.
    const QString out =
        QString::fromUtf8(reinterpret_cast<const char*>(stem), sb_stemmer_length(stemmer_.get()));
    // An empty stem falls back to the word, so Stem never turns a non-empty word into empty text.
    return out.isEmpty() ? folded : out;
}
