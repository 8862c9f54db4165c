// The catalogue's pages opened without a link (tree clicks, suggestions) announce the address that opens
// them again: handed back to the real router, that address writes the very same page.

#include "PagesFixture.h"

#include "catalogue/uCatalogue.h"
#include "pages/uRouter.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

TEST(PageAddresses, TreeClicksAndCardsCanBeOpenedAgainThroughTheRouter) {
    PagesFixture f;
    StandardCatalogueTree(*f.db);
    f.db->Org(7, QStringLiteral("ООО «Кровля»"), {{"city_org", "12"}, {"cd", "y"}});
    f.db->Link(5, 7);
    f.WriteFile(QStringLiteral("info/doc/g1.htm"), QStringLiteral("<h2>ГОСТ 1</h2><img src=\"a.gif\">"));
    Catalogue catalogue(f.ctx, nullptr);
    Router router(f.ctx, f.pane, {&catalogue, nullptr, nullptr});

    const struct {
        std::function<void()> open;
        QString address;
    } cases[] = {
        {[&] { catalogue.ShowSectionList(QStringLiteral("5"), QStringLiteral("12")); },
         QStringLiteral("about:<loadrazs>?&razd=5&sity=12")},
        {[&] { catalogue.ShowOrgCard(QStringLiteral("7")); }, QStringLiteral("about:<idorg>7")},
        {[&] { catalogue.OpenTreePage(QStringLiteral("info\\doc\\g1.htm")); },
         QStringLiteral("about:<linksearch>info\\doc\\g1.htm")},
    };
    for (const auto& c : cases) {
        const int before = f.Pages();
        c.open();
        ASSERT_EQ(f.Pages(), before + 1) << c.address.toStdString();
        const QString page = f.pane.writes.last();
        EXPECT_EQ(f.display->CurrentAddress(), (PageAddress{c.address, {}}));
        EXPECT_TRUE(f.display->AnnouncedAddress().Empty()); // announced only while the page is written

        EXPECT_TRUE(router.WebBrowserBeforeNavigate2(c.address, {}));
        ASSERT_EQ(f.Pages(), before + 2) << c.address.toStdString();
        EXPECT_EQ(f.pane.writes.last(), page) << c.address.toStdString();
    }
    EXPECT_EQ(f.display->CurrentTitle(), QStringLiteral("ГОСТ 1"));
}

} // namespace
