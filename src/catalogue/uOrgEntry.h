#pragma once

// One organisation of a list or a card: the blocks of its entry (banner, logo, article, administrator links)
// and the finishing of a composed page.

#include <QList>
#include <QString>
#include <QStringList>

class Query;

// The pieces of the organisation pages: one list entry from "info\item.htm" and the blocks that the
// entry and the card put in place of their placeholders. Each reads the current row of a query that
// selects every column of organizations.
namespace org {

// What an entry puts in place of "<org_stat>".
enum class EntryStat {
    None,    // left as it is (goods search, search form)
    Article, // the article link, when the organisation has an article
    Admin,   // the hide link for a shown organisation, the show link for any other
};

// Empty after trimming white space.
bool Blank(const QString& value);

// "<img ...banners\<name>.gif>" when baner_org is "y" in any case and baner_name_org is not blank;
// empty text otherwise.
QString BannerBlock(const Query& row, const QString& folder);
// The logo template with "<org_logo>" filled by the logo picture, or empty text without a logo.
QString LogoBlock(const Query& row, const QString& folder, const QString& logoTemplate);
// The article link; card: without the colour style. Empty without an article folder.
QString ArticleLink(const Query& row, const QString& folder, bool card);
// The hide link ("<idorgno>") when cd is exactly "y", else the show link ("<idorgye>").
QString AdminLink(const Query& row);

// The entry template ("info\item.htm") parsed once for the rows of one result: its literal pieces and the
// placeholders of the result's columns from firstColumn on.
//
// Filled column by column, a value that holds "<" can be changed by a later column's replacement, and
// text where a literal "<" meets an inserted value can become a placeholder; so the order is part of the
// result. One pass over the pieces gives the same text when neither can happen: no value of the row holds
// "<" (checked row by row) and no literal "<" of the template ends its piece while still a prefix of a
// column's placeholder (checked here, once).
class EntryTemplate {
public:
    EntryTemplate(const QString& itemTemplate, const Query& columns, int firstColumn = 0);

    const QString& Text() const { return text_; }
    int FirstColumn() const { return firstColumn_; }
    // Whether the template allows the one-pass fill at all.
    bool OnePass() const { return onePass_; }
    // The template with every placeholder replaced by the value of its column (values indexed by column,
    // from 0; those before firstColumn are not used). For rows whose values hold no "<", when OnePass().
    QString Fill(const QStringList& values) const;

private:
    struct Piece {
        qsizetype from; // literal: its place in the template
        qsizetype size;
        int column; // -1 for a literal piece
    };
    QString text_;
    int firstColumn_;
    bool onePass_ = true;
    qsizetype literalSize_ = 0;
    QList<Piece> pieces_;
};

// One list entry: every column from firstColumn on as "<" + name + ">" in result order, then the banner, the
// logo and the "<org_stat>" block.
QString Entry(const Query& row, const QString& itemTemplate, const QString& logoTemplate,
              const QString& folder, EntryStat stat, int firstColumn = 0);
// The same entry from the template parsed for the row's result: one pass over its pieces when that gives
// the same text, else column by column.
QString Entry(const Query& row, const EntryTemplate& itemTemplate, const QString& logoTemplate,
              const QString& folder, EntryStat stat);
// The columns alone, filled column by column in result order (the first step of an entry).
QString FillColumns(const Query& row, const QString& itemTemplate, int firstColumn = 0);

// The end of every organisation page: the stored "\r\n" marks (backslash r backslash n) removed; empty
// text when nothing but white space is left; otherwise "<file_path>" filled with folder.
QString FinishPage(QString text, const QString& folder);

} // namespace org
