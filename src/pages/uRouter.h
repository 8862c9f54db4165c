#pragma once

#include "pages/AppContext.h"
#include "pages/HtmlPane.h"
#include "pages/PageTargets.h"

#include <QByteArray>
#include <QString>

// The one handler of every pane's before-navigate event: recognises the marker of a link address, cancels
// the pane's own navigation and opens the page, hands a file or address to the desktop, or prints.
class Router {
public:
    // ctx.display and ctx.desktop must be set; mainPane is the pane that is printed. All must outlive the
    // router.
    Router(AppContext& ctx, HtmlPane& mainPane, PageTargets targets = {});

    void SetTargets(PageTargets targets) { targets_ = targets; }
    void SetUserLists(UserListTarget* user) { targets_.user = user; }

    // Returns Cancel: true when the router handled the address, false when the pane is to load it itself.
    // Never throws: an error that escapes a branch is logged as "Error: " + message + "(" + class + ")".
    bool WebBrowserBeforeNavigate2(const QString& url, const QByteArray& postData);

    // Print preview of the main pane.
    void PrintIE();

    // The row of the dispatch list that decided the last address (1-30; 29, a group node's page, is tested
    // before 27, and 30, a real-estate search's sort or history, before 9), for tests and diagnostics.
    int LastRow() const { return lastRow_; }

    // The posted form body as text: each byte as the character of the same code, up to the first zero byte.
    static QString PostedText(const QByteArray& postData);

private:
    bool Dispatch(const QString& url, const QString& a, const QByteArray& postData);
    void Price(const QString& a);
    void Mail(const QString& a);
    void AddressForward();
    void AddressBack();
    void HomePage();
    void SetOrgVisible(const QString& a, const QString& marker, bool visible);
    void BareStaticPage(const QString& a);
    void BannerPage(const QString& a, const QString& marker);
    void RunProgram(QString a);
    void StatiPage(const QString& a);
    void OpenDocument(QString a);
    void LinkSearchPage(const QString& a);
    void RelativeStaticPage(QString a);
    void FramedStaticPage(const QString& path);
    bool Refuse(const QString& path, const QString& what) const;
    // Refuse, and also a page or script (IsActiveDocument): what is handed to the desktop.
    bool RefuseHandOver(const QString& path, const QString& what) const;
    void WriteLog(const QString& line) const;

    AppContext& ctx_;
    HtmlPane& mainPane_;
    PageTargets targets_;
    int lastRow_ = 0;
};
