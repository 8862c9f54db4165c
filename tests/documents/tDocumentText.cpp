// Searching lowered texts from their UTF-8 bytes gives the answer of lowering them as Unicode does.
#include "documents/uDocumentText.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

bool Reference(const QString& text, const QStringList& words) {
    return ContainsAnyWord(text.toLower(), words);
}

TEST(LoweredWords, AnswersAsLoweringTheTextDoes) {
    const QStringList words{QStringLiteral("профнастил"), QStringLiteral("ёлка"), QStringLiteral("ѐж"),
                            QStringLiteral("abc d"),      QStringLiteral("σοφ"),  QStringLiteral("i̇s")};
    for (const QString& text :
         {QStringLiteral("ПРОФНАСТИЛ С-8"), QStringLiteral("ПрофНастил"), QStringLiteral("профнастил"),
          QStringLiteral("ЁЛКА"), QStringLiteral("Ёлка"), QStringLiteral("ЕЛКА"), QStringLiteral("ЀЖ"),
          QStringLiteral("ABC D"), QStringLiteral("ABCD"), QStringLiteral("ΣΟΦ"), QStringLiteral("İS"),
          QStringLiteral("Профнасти"), QString(), QStringLiteral("ПРОФ\u00A0НАСТИЛ"),
          QStringLiteral("ПРОФНАСТИЛ ΣΟΦ")})
        EXPECT_EQ(LoweredWords(words).In(text.toUtf8()), Reference(text, words)) << text.toStdString();
}

// Random texts against random words: every other round of ASCII and the basic Cyrillic block only (the
// bytes' own lowering), the others with cased letters of further blocks too.
TEST(LoweredWords, RandomTextsAgreeWithTheReference) {
    const QString wide = QStringLiteral("aAzZёЁеЕѐЀяЯпПсСΣσςİi\u0307ß ");
    const QString basic = QStringLiteral("aAzZ@[ёЁеЕѐЀџЏяЯаАпПрРсС ");
    QRandomGenerator rng(7);
    const QString* alphabet = &basic;
    const auto random = [&](int length) {
        QString s;
        for (int i = 0; i < length; ++i)
            s += (*alphabet)[static_cast<qsizetype>(rng.bounded(static_cast<int>(alphabet->size())))];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        alphabet = round % 2 == 0 ? &basic : &wide;
        const QStringList words{random(1 + round % 3).toLower(), random(2).toLower()};
        const QString text = random(round % 12);
        LoweredWords lowered(words);
        ASSERT_EQ(lowered.In(text.toUtf8()), Reference(text, words)) << text.toStdString();
    }
}

} // namespace
