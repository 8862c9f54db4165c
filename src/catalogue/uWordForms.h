#pragma once

// Words as the suggestions match them (`WordForms`): cut from a text, folded (lower case, "ё" as "е") and
// reduced to their Russian Snowball stem, so that "кирпича", "кирпичи" and "кирпич" are one word.

#include <QString>
#include <QStringList>
#include <memory>

struct sb_stemmer;

class WordForms {
public:
    WordForms();
    ~WordForms();
    WordForms(const WordForms&) = delete;
    WordForms& operator=(const WordForms&) = delete;

    // The folded words of a text: maximal runs of letters and digits (of any script), in order.
    static QStringList Words(const QString& text);
    // A word lowered, with "ё" as "е".
    static QString Fold(const QString& word);
    // The stem of a folded word (the word itself when the stemmer has none). One WordForms serves one
    // thread at a time.
    QString Stem(const QString& folded);

private:
    struct Free {
        void operator()(sb_stemmer* s) const;
    };
    std::unique_ptr<sb_stemmer, Free> stemmer_;
};
