#pragma once

// What opens a page again (`PageAddress`: the address the router takes for it and a form's body), the
// addresses of the pages that open without a link (start page, exhibition page, tree nodes), and the
// caption a page is listed under in the favourites and the history.

#include <QByteArray>
#include <QString>

// The address a click on a link would hand the router for a page, as the pane reports it, and for a
// submitted form its URL-encoded body. Empty: the page cannot be opened again through the router.
struct PageAddress {
    QString url;
    QByteArray post;

    bool Empty() const { return url.isEmpty(); }
    bool operator==(const PageAddress&) const = default;
};

class PageDisplay;

// Announces an address to the display for the pages written while it lives (display may be null); the
// address announced before comes back when it ends. Whoever opens a page that a link could open as well
// (a tree click, a tab, a suggestion) says so with one.
class AnnouncedAddress {
public:
    AnnouncedAddress(PageDisplay* display, const PageAddress& address);
    ~AnnouncedAddress();
    AnnouncedAddress(const AnnouncedAddress&) = delete;
    AnnouncedAddress& operator=(const AnnouncedAddress&) = delete;

private:
    PageDisplay* display_;
    PageAddress previous_;
};

namespace pageaddress {

// An organisation's card.
PageAddress OrgCard(const QString& id);
// The first page of the real-estate listing, and the new-building catalogue of every district, page 1.
PageAddress RealtyFirstPage();
PageAddress NewBuildings();
// The start page ("Главная").
PageAddress Home();
// The exhibition start page, unframed, with its links through the program.
PageAddress Fair();
// The organisations of section razd in locality city, as a tree click lists them.
PageAddress SectionList(const QString& razd, const QString& city);
// A page of the data folder by its path relative to the program folder, framed, its folder as Web_Path
// (a tree node's page, a relative link of a static page).
PageAddress ProgramPage(const QString& relative);

// The caption of a page: title when it is not blank, else the text of the page's first heading, bold text,
// element styled bold or of a class named "...caption" or "...title", that is no label ending in ':' (tags
// dropped, entities decoded, blanks folded), else the text of its <title>; at most 200 characters. Plain
// text: whoever puts it into a page escapes it.
QString PageTitle(const QString& title, const QString& html);

} // namespace pageaddress
