#pragma once

// What a search found, and the pages composed of it: the heading of a search result page, the page of a
// document or INFO search, and the page shown when a search finds nothing.

#include <QString>

namespace searchpage {

// The result rows of a search, composed, and their number: each row is counted as it is added.
struct Found {
    QString rows;
    int count = 0;
    void Add(const QString& row) {
        rows += row;
        ++count;
    }
};

// The page heading: what was searched and how many were found ("ничего не найдено" for none).
QString Title(const QString& text, int found);
// The body of a search that found nothing, with the search text. noWords: the text holds no word that
// the goods, document and INFO searches look for (only Cyrillic letters make words).
QString NothingFound(const QString& text, bool noWords);
// The body shown when the search box is blank.
QString EmptyText();
// The body of a document or INFO search's page: the table of the rows found, after the text that says
// nothing was found when there are none (noWords as for NothingFound).
QString FileTable(const Found& found, const QString& text, bool noWords);

} // namespace searchpage
