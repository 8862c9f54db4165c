// The article tree on screen in administrator mode while an update brings new articles: a save of the
// trees after the import has committed, while its archive is still coming, keeps the new rows.
#include "UpdateFixture.h"

#include "catalogue/uCatalogueTrees.h"
#include "catalogue/uTreeEditor.h"
#include "support/RecordingEditPrompts.h"
#include "support/SiteProcess.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QStringList TopLevelTexts(const QTreeWidget& tree) {
    QStringList texts;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        texts << tree.topLevelItem(i)->text(0);
    return texts;
}

TEST(ArticleRace, SaveBeforeTheArchivesArriveKeepsTheImportedArticles) {
    // The archives stall: the save comes between the import's commit and the archives.
    SiteProcess site({"--fault", "stall-before", "--fault-on", "/update/", "--stall-ms", "20000"});
    ASSERT_TRUE(site.Ok()) << site.Error();
    const QString base = QString::fromStdString(site.Address());
    UpdateFixture f(base, base, 60000);

    QTreeWidget views[kTreeCount];
    CatalogueTrees trees({&views[0], &views[1], &views[2], &views[3], &views[4]}, {});
    trees.SetEditable(true);
    trees.Lodi(*DBCrate(f.db), -1);
    RecordingEditPrompts prompts;
    TreeEditor editor(trees, f.db, prompts);
    f.onReload = [&] { trees.ReloadAfterUpdate(f.db, 3); };

    const int rowsBefore = f.Count(QStringLiteral("tvINFO"));
    const QString article = QStringLiteral("Новые своды правил 2026 года для малоэтажного строительства");
    ASSERT_FALSE(TopLevelTexts(views[3]).contains(article));
    f.Tick({3});
    f.window->bStart()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Run().Busy() && f.Run().PendingArchives() > 0; }, 30000));
    const int rowsImported = f.Count(QStringLiteral("tvINFO"));
    ASSERT_GT(rowsImported, rowsBefore);

    // What an add command or the close does.
    EXPECT_TRUE(editor.SaveTrees());
    EXPECT_EQ(f.Count(QStringLiteral("tvINFO")), rowsImported);
    EXPECT_TRUE(TopLevelTexts(views[3]).contains(article));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(f.reloads, 1);

    // A rename not yet saved when the next article import commits is lost with the reload, and said.
    views[3].topLevelItem(0)->setText(0, QStringLiteral("Переименовано"));
    f.onReload();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("«ИНФО»"))) << prompts.shown[0].toStdString();
    f.onReload();
    EXPECT_EQ(prompts.shown.size(), 1);
}

} // namespace
