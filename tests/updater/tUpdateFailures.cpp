// The failures of a run are counted as they happen, never read back from the log: site data that
// reads like a failure message is no failure (velomar-site on 127.0.0.1 over a changed sample edition).
#include "UpdateFixture.h"
#include "support/FolderCopy.h"
#include "support/SiteProcess.h"

#include "updater/uUpdateTexts.h"

namespace {

// Runs the statements on the database file at path.
void Change(const QString& path, const QStringList& statements) {
    Connection c;
    c.SetDatabase(path);
    for (const QString& sql : statements) {
        auto q = DBCrate(c);
        q->Add(sql);
        q->ExecSQL();
    }
}

// The sample edition with organisations of the next update changed: a section that is no number and
// a banner name that leaves its folder, both holding words of failure messages (the item and the name
// are left out, each with a line of its own); and a logo the site does not have, the run's one failure.
TEST(UpdateFailures, SiteTextLikeAFailureIsNoFailure) {
    QTemporaryDir root;
    const QString edition = root.path() + QLatin1Char('/');
    CopyFolder(QString::fromStdString(SiteProcess::SampleRoot()) + QLatin1Char('/'), edition);
    Change(edition + QStringLiteral("arch.db"),
           {QStringLiteral(
                "update organizations set razdel_org = '107|архив не распакован' where id_org = 2003"),
            QStringLiteral("update organizations set baner_org = 'y', baner_name_org = '../Файл отвергнут' "
                           "where id_org = 2"),
            QStringLiteral(
                "update organizations set logo_org_file_name = 'missing_logo.png' where id_org = 2001")});
    SiteProcess site({}, edition.toStdString());
    ASSERT_TRUE(site.Ok()) << site.Error();
    const QString address = QString::fromStdString(site.Address());
    UpdateFixture f(address, address);
    f.Tick({1});
    ASSERT_TRUE(f.StartAndWait());
    const QStringList log = f.window->LogLines();
    const QString all = log.join(QLatin1Char('\n'));
    // The site's texts were shown, each on a line of an item or a name left out.
    EXPECT_TRUE(log.contains(updtext::FileNameRefused(1, QStringLiteral("../Файл отвергнут"))))
        << all.toStdString();
    EXPECT_TRUE(log.contains(
        updtext::ItemSkipped(1, updtext::ItemLabel(QStringLiteral("2003")) +
                                    updtext::SectionNotNumber(QStringLiteral("архив не распакован")))))
        << all.toStdString();
    EXPECT_TRUE(log.contains(updtext::Loaded(1))) << all.toStdString();
    // The one failure, and the closing lines made of it alone.
    const QString failure = updtext::WithCause(updtext::FileFailed(QStringLiteral("prices/missing_logo.png")),
                                               updtext::CauseStatus(404));
    ASSERT_EQ(f.Run().Failures().size(), 1u) << all.toStdString();
    EXPECT_EQ(f.Run().Failures()[0].kind, UpdateFailure::Kind::Download);
    EXPECT_EQ(f.Run().Failures()[0].what, QStringLiteral("prices/missing_logo.png"));
    EXPECT_EQ(f.Run().Failures()[0].text, failure);
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.mid(log.size() - 3),
              (QStringList{updtext::DownloadsDone(), updtext::RunSummary(1), updtext::FailureAgain(failure)}))
        << all.toStdString();
}

} // namespace
