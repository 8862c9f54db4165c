/*
 * Tests CommandLine: each switch follows its own rules of letter case and position. HasSwitch and
 * AsciiLower lower ASCII letters only.
 */
#include "util/uSwitches.h"

#include <gtest/gtest.h>

TEST(CommandLine, SwitchesFollowTheirOwnRules) {
    struct Case {
        QStringList args;
        bool edit, log, nedv;
    };
    // The rows show that /edit counts only in lowercase and /log in any case, and that each of
    // these counts only as the first argument. /nedv counts in any case and at any position, but
    // only as a whole argument.
    const Case cases[] = {
        {{}, false, false, false},
        {{"/edit"}, true, false, false},
        {{"/EDIT"}, false, false, false},
        {{"/log", "/edit"}, false, true, false},
        {{"/LOG"}, false, true, false},
        {{"/edit", "/log"}, true, false, false},
        {{"x", "y", "/NeDv"}, false, false, true},
        {{"/nedv"}, false, false, true},
        {{"/nedvx"}, false, false, false},
    };
    for (const Case& c : cases) {
        const CommandLine cl(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(cl.IsEdit(), c.edit);
        EXPECT_EQ(cl.IsLog(), c.log);
        EXPECT_EQ(cl.IsNedv(), c.nedv);
    }
}

TEST(CommandLine, HasSwitchLowersAsciiOnly) {
    // The uppercase Cyrillic switch matches itself but not its lowercase form, because letters
    // outside ASCII are not lowered.
    const CommandLine cl(QStringList{QString::fromUtf8("/ПУСК")});
    EXPECT_TRUE(cl.HasSwitch(QString::fromUtf8("/ПУСК")));
    EXPECT_FALSE(cl.HasSwitch(QString::fromUtf8("/пуск")));
    EXPECT_EQ(AsciiLower(QString::fromUtf8("AbЯ")), QString::fromUtf8("abЯ"));
}
