// The suggestions while typing: a small catalogue indexed, typed texts against what the list offers.
#include "CatalogueDb.h"

#include "catalogue/uSuggestions.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using suggest::Group;

struct SuggestFixture {
    QTemporaryDir dir;
    QString dbPath = dir.filePath(QStringLiteral("arch.db"));
    QString indexPath = dir.filePath(QStringLiteral("cache/suggest.db"));
    std::vector<suggest::Entry> trees{
        {Group::Section, QStringLiteral("Кирпич и блоки"), QStringLiteral("Новосибирск"),
         QStringLiteral("5|12")},
        {Group::Section, QStringLiteral("Бердск"), QString(), QStringLiteral("20|20")},
        {Group::Document, QStringLiteral("СНиП по кирпичной кладке"), QString(),
         QStringLiteral("docs/snip.htm")},
        {Group::Article, QStringLiteral("Как выбрать кровлю"), QString(), QStringLiteral("info/roof.htm")}};

    SuggestFixture() {
        CatalogueDb db(dbPath);
        db.Org(1, QStringLiteral("ООО Кирпичный завод"),
               {{QStringLiteral("short_name_org"), QStringLiteral("КЗ")},
                {QStringLiteral("comment_org"), QStringLiteral("Кирпич облицовочный, блоки")}});
        db.Org(2, QStringLiteral("Ёлка-Строй <b>"),
               {{QStringLiteral("comment_org"), QStringLiteral("кровля")}});
        db.Org(3, QStringLiteral("Скрытая фирма"), {{QStringLiteral("cd"), QStringLiteral("n")}});
        db.Org(4, QStringLiteral("Бетонные изделия"),
               {{QStringLiteral("comment_org"), QStringLiteral("кирпичи силикатные")}});
        Build();
    }
    void Build() { suggest::SuggestIndex::Build(indexPath, dbPath, trees, std::atomic<bool>(false)); }
};

// "group:caption" of every suggestion, in the list's order.
QStringList Shown(const suggest::Answer& answer) {
    QStringList out;
    for (const suggest::Entry& e : answer.items)
        out << QString::number(static_cast<int>(e.group)) + QLatin1Char(':') + e.caption;
    return out;
}

struct TypedCase {
    const char* typed;
    bool admin;
    std::vector<const char*> expected; // "group:caption", in order
    bool typos;
};

class Typed : public ::testing::TestWithParam<TypedCase> {};

TEST_P(Typed, OffersWhatMatches) {
    static SuggestFixture f; // built once for the table
    const TypedCase& c = GetParam();
    suggest::SuggestIndex index(f.indexPath);
    const suggest::Answer answer = index.Ask(QString::fromUtf8(c.typed), c.admin);
    QStringList expected;
    for (const char* e : c.expected)
        expected << QString::fromUtf8(e);
    EXPECT_EQ(Shown(answer), expected) << c.typed;
    EXPECT_EQ(answer.typos, c.typos) << c.typed;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Typed,
    ::testing::Values(
        // Word forms: the stem of "кирпича" finds "Кирпичный", "Кирпич", "кирпичи", "кирпичной".
        TypedCase{"кирпича",
                  false,
                  {"0:ООО Кирпичный завод", "1:Бетонные изделия", "1:ООО Кирпичный завод", "2:Кирпич и блоки",
                   "3:СНиП по кирпичной кладке"},
                  false},
        TypedCase{"КИРПИЧИ",
                  false,
                  {"0:ООО Кирпичный завод", "1:Бетонные изделия", "1:ООО Кирпичный завод", "2:Кирпич и блоки",
                   "3:СНиП по кирпичной кладке"},
                  false},
        // A prefix of the word being typed; two words narrow it.
        TypedCase{"кирп",
                  false,
                  {"0:ООО Кирпичный завод", "1:Бетонные изделия", "1:ООО Кирпичный завод", "2:Кирпич и блоки",
                   "3:СНиП по кирпичной кладке"},
                  false},
        TypedCase{"завод кирп", false, {"0:ООО Кирпичный завод"}, false},
        // "ё" and "е" are one letter; the short name finds the organisation.
        TypedCase{"елка", false, {"0:Ёлка-Строй <b>"}, false},
        TypedCase{"ёлк", false, {"0:Ёлка-Строй <b>"}, false},
        TypedCase{"кз", false, {"0:ООО Кирпичный завод"}, false},
        // Goods texts (in list order: by short name), sections and localities, articles.
        TypedCase{"кровл", false, {"1:Ёлка-Строй <b>", "4:Как выбрать кровлю"}, false},
        TypedCase{"бердск", false, {"2:Бердск"}, false},
        // Hidden organisations: in administrator mode only.
        TypedCase{"скрыт", false, {}, false}, TypedCase{"скрыт", true, {"0:Скрытая фирма"}, false},
        // Typos: a letter off, and two in a long word.
        TypedCase{"бетанные", false, {"0:Бетонные изделия"}, true},
        TypedCase{"издалия", false, {"0:Бетонные изделия"}, true},
        TypedCase{"кирпечный", false, {"0:ООО Кирпичный завод", "3:СНиП по кирпичной кладке"}, true},
        // Too short, nothing near, and text that is no word.
        TypedCase{"к", false, {}, false}, TypedCase{"щъыэю", false, {}, false},
        TypedCase{"\"*( OR", false, {}, false}));

TEST(SuggestIndex, HighlightsTheMatchedPartsEscaped) {
    EXPECT_EQ(suggest::HighlightHtml(QStringLiteral("ООО Кирпичный <завод>"), QStringLiteral("кирп зав")),
              QStringLiteral("ООО <b>Кирп</b>ичный &lt;<b>зав</b>од&gt;"));
    EXPECT_EQ(suggest::HighlightHtml(QStringLiteral("Ёлка"), QStringLiteral("елк")),
              QStringLiteral("<b>Ёлк</b>а"));
}

// The service: built on its thread, answering on it; a commit to the catalogue makes the next refresh
// build again, and the suggestions change with it; another file is another identity.
TEST(Suggestions, ACommitChangesTheSuggestions) {
    SuggestFixture f;
    QFile::remove(f.indexPath);
    Suggestions service(f.indexPath);
    QSignalSpy built(&service, &Suggestions::Built);
    QSignalSpy answered(&service, &Suggestions::Answered);
    service.Refresh(f.dbPath, f.trees);
    ASSERT_TRUE(built.wait(30000));
    EXPECT_TRUE(built.takeFirst().at(0).toBool());
    // Nothing changed: no second build.
    service.Refresh(f.dbPath, f.trees);
    service.Ask(QStringLiteral("мрамор"), false);
    ASSERT_TRUE(answered.wait(30000));
    EXPECT_TRUE(built.isEmpty());
    EXPECT_TRUE(answered.takeFirst().at(0).value<suggest::Answer>().items.empty());

    QTest::qWait(20); // a time of change the file system tells apart
    {
        Connection c;
        c.SetDatabase(f.dbPath);
        Exec(c, QStringLiteral("INSERT INTO organizations(id_org, name_org, short_name_org, cd) VALUES(9, "
                               "'Мраморный дом', 'МД', 'y')"));
    }
    service.Refresh(f.dbPath, f.trees);
    ASSERT_TRUE(built.wait(30000));
    service.Ask(QStringLiteral("мрамор"), false);
    ASSERT_TRUE(answered.wait(30000));
    EXPECT_EQ(Shown(answered.takeFirst().at(0).value<suggest::Answer>()),
              QStringList{QStringLiteral("0:Мраморный дом")});

    // A newer question drops an older one not yet answered: the last text is answered, last.
    for (const char* typed : {"ки", "кир", "кирп"})
        service.Ask(QString::fromUtf8(typed), false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !answered.isEmpty() &&
                   answered.last().at(0).value<suggest::Answer>().text == QStringLiteral("кирп");
        },
        30000));
    QTest::qWait(50);
    EXPECT_EQ(answered.last().at(0).value<suggest::Answer>().text, QStringLiteral("кирп"));
}

} // namespace
