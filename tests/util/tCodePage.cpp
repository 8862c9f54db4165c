/*
 * Checks the cp1251 codec: every byte value decodes to one character and encodes back to the same
 * byte, and characters outside the code page encode as '?'.
 */
#include "util/uCodePage.h"

#include <gtest/gtest.h>

// A size of 256 after decoding shows that no byte was dropped or merged, and the re-encode shows
// that none changed.
TEST(CodePage1251, EveryByteRoundTrips) {
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QString text = cp1251::Decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(cp1251::Encode(text), all);
}

TEST(CodePage1251, KnownLettersAndUnrepresentable) {
    EXPECT_EQ(cp1251::Decode("\xC0\xFF\xA8\xB8\xB9"), QString::fromUtf8("АяЁё№"));
    EXPECT_EQ(cp1251::Encode(QString::fromUtf8("Яz€")), QByteArray("\xDFz\x88"));
    // Each character the code page lacks becomes exactly one '?'.
    EXPECT_EQ(cp1251::Encode(QString::fromUtf8("日é")), QByteArray("??"));
    // The emoji is a surrogate pair of two UTF-16 units in QString, and each unit is replaced on
    // its own, giving two '?'.
    EXPECT_EQ(cp1251::Encode(QString::fromUtf8("😀")), QByteArray("??")) << "each half of a pair";
}
