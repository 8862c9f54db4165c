// The feed reader, ReadAttribute and RemoveAll: fixed cases, and agreement with a straightforward
// reading (the repeat-and-delete loops) on many random bodies.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "FeedReference.h"
#include "updater/uFeedReader.h"

using namespace feedref;

TEST(ReadAttribute, Cases) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"el name=\"id_org\">1</el>", "id_org"},
        {"el NAME='Name Org'>x", "Name Org"}, // keyword in capitals, value in single quotes kept whole
        {"el name=plain other=1>", "plain"},  // unquoted ends at a blank
        {"el name=plain>v", "plain"},         // ... or at ">"
        {"el name=plain", "plain"},           // ... or at the end
        {"el name=\"unclosed>v</el>", "unclosed>v</el>"},
        {"el name=", ""},
        {"el title=x", ""}, // attribute missing
        {"el name=\"xhttp://site\">", "http://site"},
        {"el name=\"http://site\">", "http://site"},
        {"el name=\"abHTTP://s\">", "HTTP://s"},
        {"el Xname=\"a\"", "a"}, // the keyword is found anywhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(ReadAttribute("name", c.text)), c.want) << c.text;
        EXPECT_EQ(RefReadAttribute("name", c.text), c.want) << c.text;
    }
}

TEST(RemoveAll, CasesAndCascades) {
    struct Case {
        const char* text;
        const char* part;
        const char* want;
    } cases[] = {
        {"aabb", "ab", ""},
        {"O'Brien's", "'", "OBriens"},
        {"mailmailto:to:x", "mailto:", "x"},
        {"abc", "", "abc"},
        {"", "a", ""},
        {"aaa", "aa", "a"},
        {"ababa", "aba", "ba"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RemoveAll(QByteArrayView(c.text), QByteArrayView(c.part)), QByteArray(c.want)) << c.text;
        EXPECT_EQ(RemoveAll(QString::fromUtf8(c.text), QString::fromUtf8(c.part)), QString::fromUtf8(c.want));
    }
}

TEST(RemoveAll, AgreesWithTheRepeatLoopOnRandomTexts) {
    std::mt19937 rng(11);
    for (int round = 0; round < 5000; ++round) {
        std::string part, text;
        const int m = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < m; ++i)
            part.push_back("ab"[rng() % 2]);
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i)
            text.push_back("abc"[rng() % 3]);
        const QByteArray got =
            RemoveAll(QByteArrayView(text.data(), text.size()), QByteArrayView(part.data(), m));
        ASSERT_EQ(S(got), RefRemoveAll(text, part)) << text << " less " << part;
    }
}

TEST(FeedReader, Cases) {
    struct Case {
        const char* body;
        Items want;
    } cases[] = {
        {"", {}},
        {"no items here", {}},
        {"<item></item>", {{}}},
        {"<item><el name=\"a\">1</el><el name='b'>2</el></item>", {{{"a", "1"}, {"b", "2"}}}},
        // a stray field between two items belongs to the second
        {"<item><el name=a>1</el></item><el name=s>x</el><item><el name=b>2</el></item>",
         {{{"a", "1"}}, {{"s", "x"}, {"b", "2"}}}},
        // a value holding a line break, "<" and ">" is read whole; "</el>" ends it
        {"<item><el name=v>a\r\n<b>c</el></item>", {{{"v", "a\r\n<b>c"}}}},
        {"<item><el name=v>a</el>b</el></item>", {{{"v", "a"}}}},
        // the last "<item>" without "</item>" is dropped
        {"<item><el name=a>1</el></item><item><el name=b>2</el>", {{{"a", "1"}}}},
        // the same name twice gives two fields
        {"<item><el name=a>1</el><el name=a>2</el></item>", {{{"a", "1"}, {"a", "2"}}}},
        // a field without "</el>" takes the rest of the item
        {"<item><el name=a>1</item>", {{{"a", "1"}}}},
        // the item's text ends with the "<" of its "</item>", and an unquoted name may reach it
        {"<item><el name=a</item>", {{{"a<", ""}}}},
        // Windows-1251 bytes come through untouched
        {"<item><el name=n>\xCF\xF0\xE8\xE2\xE5\xF2</el></item>", {{{"n", "\xCF\xF0\xE8\xE2\xE5\xF2"}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.body), c.want) << c.body;
        EXPECT_EQ(RefRead(c.body), c.want) << c.body;
    }
}

TEST(FeedReader, AgreesWithTheStraightforwardReadingOnRandomBodies) {
    const std::vector<std::string> tokens = {
        "<item>", "</item>", "<el name=", "<EL NAME='", "<el name=\"", "\"", "'",     ">",   "</el>", "a",
        "bc",     " ",       "\r\n",      "http://",    "<",           "=",  "name=", "</e", "<ite",  "\xC0"};
    std::mt19937 rng(2011);
    for (int round = 0; round < 20000; ++round) {
        std::string body;
        const int n = static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i)
            body += tokens[rng() % tokens.size()];
        ASSERT_EQ(Read(body), RefRead(body)) << body;
    }
}
