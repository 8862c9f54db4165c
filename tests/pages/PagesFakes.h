/*
 * Shared fixture for the page tests: a temporary folder holds a program folder "prog/" with four
 * template files and, beside it, a canary file whose marker text must never show up in a page.
 * SetUp fills the AppContext with that folder, a log with a fixed clock, the display and the
 * recording desktop, points the pane's and desktop's journals at the one Journal, and hands the
 * router the RecordingTargets. The members are declared so that tmp, journal, ctx, pane and
 * desktop exist before targets, display and router, which are built from them. Tests send
 * addresses through Route and read the log through LogText.
 */
#pragma once

#include "pages/AppContext.h"
#include "pages/Desktop.h"
#include "pages/HtmlPane.h"
#include "pages/PageTargets.h"
#include "pages/uLinks.h"
#include "pages/uPageDisplay.h"
#include "pages/uRouter.h"
#include "support/Recorders.h"
#include "util/uLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>

// These overloads give gtest a readable form for QString and QStringList in failure messages:
// quoted text and a braced, comma-joined list.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(", ").toStdString() << '}';
}

// Everything the fakes are asked to do, in order, as "Name|arg|arg".
using Journal = QStringList;

// One recorder for the three target interfaces; throws from every call when asked to.
class RecordingTargets : public CatalogueTarget, public RealtyTarget, public SectionsTarget {
public:
    // Holds a reference to the fixture's Journal, so the journal must outlive this recorder; in
    // PagesFixture it is declared before targets.
    explicit RecordingTargets(Journal& j) : journal(j) {}
    void SearchFromPost(const QString& b) override { Call({"SearchFromPost", b}); }
    void ShowSectionList(const QString& r, const QString& s) override { Call({"ShowSectionList", r, s}); }
    void ShowOrgCard(const QString& id) override { Call({"ShowOrgCard", id}); }
    void SetOrgVisible(const QString& id, bool v) override { Call({"SetOrgVisible", id, v ? "1" : "0"}); }
    void ShowTreeGroup(const QString& link) override { Call({"ShowTreeGroup", link}); }
    void ShowNovList(const QString& sri, const QString& spage) override { Call({"ShowNovList", sri, spage}); }
    void ShowArticle(const QString& id) override { Call({"ShowArticle", id}); }
    void ShowDomFile(const QString& n) override { Call({"ShowDomFile", n}); }
    void ShowDomFilter(const QString& b) override { Call({"ShowDomFilter", b}); }
    void ShowDomSearch(const QString& b, const QString& s) override { Call({"ShowDomSearch", b, s}); }
    void ShowDomMenuList(const QString& p, const QString& m, const QString& s) override {
        Call({"ShowDomMenuList", p, m, s});
    }
    void ShowDomItem(const QString& id) override { Call({"ShowDomItem", id}); }
    void ShowDomListPage(const QString& p, const QString& s) override { Call({"ShowDomListPage", p, s}); }
    // bTabNedvClick takes no argument, so its entry is the bare name with no '|'.
    void bTabNedvClick() override { Call({"bTabNedvClick"}); }

    // The same object serves as all three targets, so one journal holds catalogue, realty and
    // section calls in the order they came.
    PageTargets All() { return {this, this, this}; }

    Journal& journal;
    // When set, every call still appends its entry and then throws, so a test sees both that the
    // target was reached and how the router copes with the throw.
    bool fail = false;

private:
    // Joining with '|' makes each call one comparable string, such as "ShowSectionList|12|5%20x";
    // the entry is written before the throw.
    void Call(const QStringList& parts) {
        journal << parts.join(QLatin1Char('|'));
        if (fail)
            throw std::runtime_error("target failed");
    }
};

// A program folder with real template files in a temporary folder, a canary file beside it (outside),
// and the page engine wired to recording fakes.
class PagesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // root and programFolder both end in '/', so the expected strings in the tests are built
        // by plain concatenation.
        root = tmp.path() + QStringLiteral("/");
        ctx.programFolder = root + QStringLiteral("prog/");
        // The frame template shows which placeholder received what: "FRAME[folder|title|body]".
        // index2.htm uses <FILE_PATH> in capitals and <dom_menu>, which the DOM tests expect to be
        // filled with MENU from dom_menu.htm.
        Put(QStringLiteral("info/index.htm"), "FRAME[<file_path>|<title_text>|<oher_text>]");
        Put(QStringLiteral("info/index2.htm"), "DOM[<FILE_PATH>|<dom_menu>|<oher_text>]");
        Put(QStringLiteral("info/dom_menu.htm"), "MENU");
        Put(QStringLiteral("info/start.htm"), "START <file_path>");
        // secret.htm sits in root, outside prog/, so any written page containing kCanary was read
        // from outside the program folder.
        QFile canary(root + QStringLiteral("secret.htm"));
        ASSERT_TRUE(canary.open(QIODevice::WriteOnly));
        canary.write(kCanary);
        // The log writes into the program folder and its clock always answers the same moment, so
        // LogText finds the file by the same fixed day.
        log = std::make_unique<Log>(ctx.programFolder, true,
                                    [] { return QDateTime(QDate(2024, 5, 6), QTime(10, 0)); });
        ctx.log = log.get();
        ctx.display = &display;
        ctx.desktop = &desktop;
        pane.journal = &journal;
        desktop.journal = &journal;
        router.SetTargets(targets.All());
    }

    void Put(const QString& relative, const QByteArray& content) const {
        const QString path = ctx.programFolder + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Reads the log as Latin-1 and returns an empty string when the file is missing, as after a
    // test removes it.
    QString LogText() const {
        QFile f(log->Folder() + Log::FileName(QDate(2024, 5, 6)));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // Returns the router's answer, which the tests read as the cancel flag: true when the router
    // handled the address itself.
    bool Route(const QString& url, const QByteArray& post = QByteArray()) {
        return router.WebBrowserBeforeNavigate2(url, post);
    }

    static constexpr const char* kCanary = "CANARY-7f3a";
    QTemporaryDir tmp;
    QString root;
    Journal journal;
    AppContext ctx;
    std::unique_ptr<Log> log;
    RecordingPane pane;
    RecordingDesktop desktop;
    RecordingTargets targets{journal};
    PageDisplay display{pane, ctx};
    // display and router come last because they are constructed from pane and ctx.
    Router router{ctx, pane};
};
