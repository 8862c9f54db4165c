/*
 * Forwards each real-estate request to the part that serves it. Listings, filters and searches go
 * to DomList, single offers to DomItem, the new-building catalogue to NovList, and articles and
 * static pages to Articles. All four parts are built on the same context.
 */
#include "realty/uRealty.h"

#include "pages/AppContext.h"
#include "pages/uPageDisplay.h"

RealtyPages::RealtyPages(AppContext& context)
    : context_(context), list_(context), item_(context), nov_(context), articles_(context) {}

void RealtyPages::ShowNovList(const QString& sri, const QString& spage) {
    nov_.ShowNovList(sri, spage);
}

void RealtyPages::ShowArticle(const QString& id) {
    articles_.ShowArticle(id);
}

void RealtyPages::ShowDomFile(const QString& name) {
    articles_.ShowDomFile(name);
}

// The search form's own submit carries no sort key, so its result comes newest first.
void RealtyPages::ShowDomFilter(const QString& body) {
    list_.ShowSearch(body);
}

void RealtyPages::ShowDomSearch(const QString& body, const QString& sort) {
    list_.ShowSearch(body, sort);
}

void RealtyPages::ShowDomMenuList(const QString& page, const QString& menu, const QString& sort) {
    list_.ShowCategory(page, menu, sort);
}

void RealtyPages::ShowDomItem(const QString& id) {
    item_.ShowDomItem(id);
}

void RealtyPages::ShowDomListPage(const QString& page, const QString& sort) {
    list_.ShowGeneral(page, sort);
}
