/*
 * Drives a WebPane built on a WebProfile over a temporary folder and checks what reaches its
 * onBeforeNavigate router, what the pane shows, and how it handles scroll position, body style and
 * the held state. A few tests call WebSchemeHandler and the webscheme functions directly. The
 * fixture records each navigation's address and body in `seen` and answers with `cancel`. By
 * default that answer is true, so the router takes every link and the pane stays on the page that
 * was written. A test that calls Write itself sets up a QSignalSpy on written first, so the signal
 * cannot slip by unseen.
 */
#include "WebTestSupport.h"
#include "pages/AppContext.h"
#include "pages/uPageDisplay.h"
#include "pages/web/WebProfile.h"
#include "pages/web/WebScheme.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One router call as the pane reported it: the address and, for a form post, the encoded body; a
// link's body is empty.
struct Navigation {
    QString url;
    QByteArray body;
};

class WebPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QLatin1Char('/');
        profile = std::make_unique<WebProfile>(folder);
        pane = std::make_unique<WebPane>(*profile);
        pane->resize(800, 600);
        pane->Prepare();
        // Returning cancel stops the pane from loading the address, so links stay with the router;
        // UncancelledNavigationLoadsInThePane clears it to let the load go on.
        pane->onBeforeNavigate = [this](const QString& url, const QByteArray& body) {
            seen.push_back({url, body});
            return cancel;
        };
    }
    // The pane goes before the profile it was built on.
    void TearDown() override {
        pane.reset();
        profile.reset();
    }
    // Waits (bounded) for the router to have seen n navigations.
    bool WaitForNavigations(size_t n) {
        // qWaitFor keeps the event loop running so the pane can report the click; it gives false
        // after five seconds.
        return QTest::qWaitFor([&] { return seen.size() >= n; }, 5000);
    }

    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<WebProfile> profile;
    std::unique_ptr<WebPane> pane;
    // Filled by the router callback in the order the pane reports navigations.
    std::vector<Navigation> seen;
    bool cancel = true;
};

} // namespace

// Each href is written with HTML entities and must reach the router with them decoded and "about:"
// in front, backslashes and query text kept, e.g. "&lt;idorg&gt;5" becomes "about:<idorg>5".
TEST_F(WebPaneTest, ClickedLinkReachesRouterAsWrittenBehindAbout) {
    struct Case {
        const char* href;
        const char* expected;
        Qt::MouseButton button;
    };
    const Case cases[] = {
        {"&lt;idorg&gt;5", "about:<idorg>5", Qt::LeftButton},
        {"pages\\a\\index.htm", "about:pages\\a\\index.htm", Qt::LeftButton},
        {"&lt;loadrazs&gt;?&amp;razd=12&amp;sity=3", "about:<loadrazs>?&razd=12&sity=3", Qt::LeftButton},
        // A middle click and a link into a new window are routed the same way.
        {"&lt;idorg&gt;7", "about:<idorg>7", Qt::MiddleButton},
    };
    QWidget* target = nullptr;
    for (const Case& c : cases) {
        // Cleared for each case so front() is this case's click, not the previous one's.
        seen.clear();
        ASSERT_TRUE(WriteAndWait(*pane, QStringLiteral("<html><body style='margin:0'><a id=a target=_blank "
                                                       "href=\"%1\" style='display:block;height:100px'>x</a>"
                                                       "</body></html>")
                                            .arg(QString::fromUtf8(c.href))));
        EXPECT_TRUE(seen.empty()) << "a write is no navigation";
        // The click goes to the focus proxy when there is one; 50,50 lies inside the 100px-high
        // block link.
        target = pane->focusProxy() ? pane->focusProxy() : pane.get();
        QTest::mouseClick(target, c.button, {}, QPoint(50, 50));
        ASSERT_TRUE(WaitForNavigations(1)) << c.href;
        EXPECT_EQ(seen.front().url, QString::fromUtf8(c.expected));
        // A link carries no body; only form posts do.
        EXPECT_TRUE(seen.front().body.isEmpty());
    }
}

TEST_F(WebPaneTest, RealMouseClickIsRouted) {
    ASSERT_TRUE(WriteAndWait(
        *pane, QStringLiteral("<html><body style='margin:0'><a href=\"&lt;idorg&gt;9\" "
                              "style='display:block;width:300px;height:100px'>x</a></body></html>")));
    QWidget* target = pane->focusProxy() ? pane->focusProxy() : pane.get();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_TRUE(WaitForNavigations(1));
    EXPECT_EQ(seen.front().url, QStringLiteral("about:<idorg>9"));
}

// The body is the form's fields in order, URL-encoded: the space becomes '+', '&' becomes %26, and
// the submit button adds go=ok; the data-escaped field's %04%10 arrives as written, not encoded a
// second time.
TEST_F(WebPaneTest, SubmittedFormReportsActionAndBody) {
    ASSERT_TRUE(WriteAndWait(
        *pane, QStringLiteral("<html><body><form id=f method=post action=\"&lt;search&gt;\">"
                              "<input name=search_type value=2><input name=search_text value='a b&c'>"
                              "<input type=hidden name=wide data-escaped value='%04%10'>"
                              "<input type=submit id=s name=go value=ok></form></body></html>")));
    ASSERT_TRUE(ClickElement(*pane, QStringLiteral("document.getElementById('s')")));
    ASSERT_TRUE(WaitForNavigations(1));
    EXPECT_EQ(seen.front().url, QStringLiteral("about:<search>"));
    EXPECT_EQ(seen.front().body, QByteArray("search_type=2&search_text=a+b%26c&wide=%04%10&go=ok"));
}

TEST_F(WebPaneTest, PageOfThreeMegabytesDisplaysWhole) {
    // 3 × 1024 × 1024 = 3145728 characters, given a 20 s bound; the body's text length must match
    // exactly.
    const QString filler = QString(3 * 1024 * 1024, QLatin1Char('x'));
    ASSERT_TRUE(WriteAndWait(
        *pane, QStringLiteral("<html><body>") + filler + QStringLiteral("</body></html>"), 20000));
    EXPECT_EQ(Eval(*pane, QStringLiteral("document.body.textContent.length")).toInt(), filler.size());
}

TEST_F(WebPaneTest, UncancelledNavigationLoadsInThePane) {
    QFile file(folder + QStringLiteral("Page.htm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body id=loaded>\xcf\xf0\xe8\xe2\xe5\xf2</body></html>"); // "Привет" in Windows-1251
    file.close();
    // With cancel false the router is still asked once, and then the pane loads the file itself.
    cancel = false;
    int completed = 0;
    pane->onDocumentComplete = [&] { ++completed; };
    // A stored path of a different letter case, with backslashes, as the data folder has them.
    pane->Navigate(QStringLiteral("velomar:") + folder + QStringLiteral("page.htm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed == 1; }, 10000));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Eval(*pane, QStringLiteral("document.body.textContent")).toString(), QStringLiteral("Привет"));
}

// FileFor returns an empty path for anything outside the program folder: a '..' step out, an
// absolute path elsewhere and a bare relative name are refused, while a different letter case and
// backslashes still find Banners/Top.gif.
TEST(WebScheme, ServesOnlyFilesBelowTheProgramFolder) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/prog/");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("Banners")));
    QFile inside(folder + QStringLiteral("Banners/Top.gif"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    QFile outside(dir.path() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    WebSchemeHandler handler(folder);
    EXPECT_FALSE(handler.FileFor(folder + QStringLiteral("banners\\top.gif")).isEmpty());
    EXPECT_TRUE(handler.FileFor(folder + QStringLiteral("../secret.txt")).isEmpty());
    EXPECT_TRUE(handler.FileFor(dir.path() + QStringLiteral("/secret.txt")).isEmpty());
    EXPECT_TRUE(handler.FileFor(QStringLiteral("banners/top.gif")).isEmpty());
    // A site-root address ("/dom/domimg/...") is looked for below the program folder.
    EXPECT_FALSE(handler.FileFor(QStringLiteral("/banners/top.gif")).isEmpty());
    // A '..' after the site root would leave the folder, so it is refused too.
    EXPECT_TRUE(handler.FileFor(QStringLiteral("/../secret.txt")).isEmpty());
}

// ScrollPosition follows the shown page's scrollY. A new page starts at 0 unless SetScrollPosition
// comes between Write and the written signal; then the written page opens at that offset.
TEST_F(WebPaneTest, ScrollPositionIsReadAndRestoredOnTheNextPage) {
    const QString tall = QStringLiteral("<html><body><div style='height:5000px'>A</div></body></html>");
    ASSERT_TRUE(WriteAndWait(*pane, tall));
    Eval(*pane, QStringLiteral("window.scrollTo(0, 1200)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->ScrollPosition() == 1200; }, 5000));
    ASSERT_TRUE(WriteAndWait(*pane, QStringLiteral("<html><body>B</body></html>")));
    EXPECT_EQ(pane->ScrollPosition(), 0);
    // The spy is armed before Write so a quick written signal is not missed.
    QSignalSpy spy(pane.get(), &WebPane::written);
    pane->Write(tall);
    pane->SetScrollPosition(1200);
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane->ScrollPosition() == 1200; }, 5000));

    // A page written before the previous one has loaded opens at its top, not at the position asked
    // for the previous one.
    Eval(*pane, QStringLiteral("window.scrollTo(0, 0)"));
    // Write, SetScrollPosition, then a second Write before the first has loaded: the position
    // belongs to the first page and must not carry over to page C.
    pane->Write(tall);
    pane->SetScrollPosition(1200);
    pane->Write(QStringLiteral("<html><body><div style='height:5000px'>C</div></body></html>"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Loading() false and a body starting with C mean page C is the one shown, so scrollY
            // is read from it.
            return !pane->Loading() &&
                   Eval(*pane, QStringLiteral("document.body.innerText")).toString().startsWith('C');
        },
        10000));
    EXPECT_EQ(Eval(*pane, QStringLiteral("window.scrollY")).toInt(), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(WebPaneTest, BodyStyleAppliesToTheWrittenPage) {
    QSignalSpy spy(pane.get(), &WebPane::written);
    pane->Write(QStringLiteral("<html><body>x</body></html>"));
    // A style set after Write applies to the page that Write produced. {1, 2, 50, 50} reads back
    // as top 1px, bottom 2px, left and right 50px, with border none and both overflows hidden.
    pane->SetBodyStyle({1, 2, 50, 50});
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Eval(*pane, QStringLiteral(
                                   "var s = document.body.style; [s.borderStyle, s.marginTop, s.marginBottom,"
                                   " s.marginLeft, s.marginRight, s.overflowX, s.overflowY].join(' ')"))
                       .toString() == QStringLiteral("none 1px 2px 50px 50px hidden hidden");
        },
        5000));
}

// Hold before Prepare keeps the pane hidden, with no render process (pid 0) and Loading true. Of
// two writes, only the second is shown after Release, together with the style set afterwards;
// Release also makes the pane visible.
TEST_F(WebPaneTest, HeldPaneStartsNoRendererAndLoadsTheLastWriteWithItsStyleOnRelease) {
    WebPane held(*profile);
    held.resize(400, 100);
    held.Hold();
    held.Prepare();
    QSignalSpy spy(&held, &WebPane::written);
    held.Write(QStringLiteral("<html><body>first</body></html>"));
    held.Write(QStringLiteral("<html><body>second</body></html>"));
    held.SetBodyStyle({1, 2, 50, 50});
    // No written signal arrives while the pane is held.
    EXPECT_FALSE(spy.wait(1000));
    EXPECT_EQ(held.page()->renderProcessPid(), 0);
    EXPECT_TRUE(held.Loading());
    EXPECT_FALSE(held.isVisible());

    held.Release();
    EXPECT_TRUE(held.isVisible());
    ASSERT_TRUE(spy.wait(10000));
    // The signal's first argument is true for this load.
    EXPECT_TRUE(spy.first().first().toBool());
    EXPECT_EQ(Eval(held, QStringLiteral("document.body.innerText")).toString(), QStringLiteral("second"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Eval(held, QStringLiteral("document.body.style.marginLeft")).toString() ==
                   QStringLiteral("50px");
        },
        5000));
    // Release started a render process.
    EXPECT_NE(held.page()->renderProcessPid(), 0);
}

TEST_F(WebPaneTest, BackThroughThePageHistoryRestoresTheScrollPosition) {
    // A frame that only holds the body, so the history entries are the pages themselves.
    QFile frame(folder + QStringLiteral("info/index.htm"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("info")));
    ASSERT_TRUE(frame.open(QIODevice::WriteOnly));
    frame.write("<html><body><oher_text></body></html>");
    frame.close();
    AppContext ctx;
    ctx.programFolder = folder;
    PageDisplay display(*pane, ctx);
    // ctx.display is set after the PageDisplay is built from ctx, so each can reach the other.
    ctx.display = &display;

    const auto showAndWait = [&](const QString& body) {
        QSignalSpy spy(pane.get(), &WebPane::written);
        display.ShowPage(body, QString());
        return spy.wait(10000);
    };
    const auto scrollY = [&] { return Eval(*pane, QStringLiteral("window.scrollY")).toInt(); };
    // At any zoom the page comes back where it was: the position is kept in the page's own pixels.
    for (const double zoom : {1.0, 1.5}) {
        // The zoom is set before the first page, so both the scroll and the restore happen at it;
        // 1500 is the page's own scrollY.
        pane->setZoomFactor(zoom);
        ASSERT_TRUE(showAndWait(QStringLiteral("<div style='height:5000px'>A</div>")));
        Eval(*pane, QStringLiteral("window.scrollTo(0, 1500)"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->ScrollPosition() == 1500; }, 5000)) << zoom;
        ASSERT_TRUE(showAndWait(QStringLiteral("<div style='height:5000px'>B</div>")));
        EXPECT_EQ(pane->ScrollPosition(), 0);

        QSignalSpy spy(pane.get(), &WebPane::written);
        // sbBackClick brings page A back from the display's history. scrollY and ScrollPosition
        // must both return to 1500 and the zoom must stay, and NextEnabled turns true because B is
        // now ahead.
        display.sbBackClick();
        ASSERT_TRUE(spy.wait(10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return scrollY() == 1500; }, 5000)) << zoom << " " << scrollY();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pane->ScrollPosition() == 1500; }, 5000)) << zoom;
        EXPECT_DOUBLE_EQ(pane->zoomFactor(), zoom);
        EXPECT_TRUE(
            Eval(*pane, QStringLiteral("document.body.innerText")).toString().startsWith(QLatin1Char('A')));
        EXPECT_TRUE(display.NextEnabled());
    }
    // ShowPage and going back only write pages, so the router must have seen nothing.
    EXPECT_TRUE(seen.empty()) << "writing pages raises no router call";
}

// WithPolicy puts the policy's meta tag right after a doctype that opens the text (leading
// whitespace and either case allowed, even with no '>'), and otherwise at the very start; a
// doctype later in the text is not taken as one. The policy forbids scripts.
TEST(WebScheme, ThePolicyComesFirstAndKeepsTheDoctype) {
    const QByteArray meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                            webscheme::ContentSecurityPolicy() + "\">";
    EXPECT_EQ(webscheme::WithPolicy("<html>x"), meta + "<html>x");
    EXPECT_EQ(webscheme::WithPolicy("\n <!DOCTYPE html>\n<html>"), "\n <!DOCTYPE html>" + meta + "\n<html>");
    EXPECT_EQ(webscheme::WithPolicy("<!doctype html"), "<!doctype html" + meta);
    EXPECT_EQ(webscheme::WithPolicy("<b>x</b><!DOCTYPE html>"), meta + "<b>x</b><!DOCTYPE html>");
    EXPECT_TRUE(webscheme::ContentSecurityPolicy().contains("script-src 'none'"));
}

// PaneMayLoad admits the velomar scheme and http or https with a host, in any letter case of the
// scheme; every other scheme in the table and an http address without a host are refused.
TEST(WebScheme, PanesLoadOnlyTheProgramsSchemeAndWebPages) {
    const struct {
        const char* url;
        bool loads;
    } cases[] = {
        {"velomar:/prog/?page=pane1", true}, {"http://site.ru/a", true},       {"HTTPS://site.ru/", true},
        {"file:///etc/passwd", false},       {"data:text/html,x", false},      {"blob:velomar:/x", false},
        {"javascript:alert(1)", false},      {"ftp://site.ru/a", false},       {"about:blank", false},
        {"chrome://settings", false},        {"view-source:http://a/", false}, {"http:///nohost", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webscheme::PaneMayLoad(QUrl(QString::fromLatin1(c.url))), c.loads) << c.url;
}
