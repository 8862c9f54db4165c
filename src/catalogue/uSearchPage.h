#pragma once

// The heading of a search result page and the page shown when a search finds nothing.

#include <QString>

namespace searchpage {

// The page heading: what was searched and how many were found ("ничего не найдено" for none).
QString Title(const QString& text, int found);
// The body of a search that found nothing, with the search text. noWords: the text holds no word that
// the goods, document and INFO searches look for (only Cyrillic letters make words).
QString NothingFound(const QString& text, bool noWords);
// The body shown when the search box is blank.
QString EmptyText();
// The number of result rows of a document or INFO search page.
int FileRows(const QString& page);

} // namespace searchpage
