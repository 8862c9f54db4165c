/*
 * Composes the HTML of organisation entries from templates and a query row. The block functions
 * build the banner, logo, article and administrator pieces from single columns. FillColumns
 * replaces each column's placeholder in turn, and AddBlocks then puts the blocks in. EntryTemplate
 * parses the entry template once per result, so that Entry can fill a row in one pass when that
 * gives the same text as column-by-column replacement, and falls back to FillColumns otherwise.
 * FinishPage is applied to the whole page once all entries are joined.
 */
#include "catalogue/uOrgEntry.h"

#include "database/uCodecs.h"
#include "database/uDatabase.h"
#include "pages/uTemplates.h"
#include "util/uSwitches.h"

#include <QHash>
#include <algorithm>

namespace org {

bool Blank(const QString& value) {
    return value.trimmed().isEmpty();
}

QString BannerBlock(const Query& row, const QString& folder) {
    const QString name = row.FieldByName(QStringLiteral("baner_name_org"));
    // baner_org is compared lowercased, so "Y" and "y" both count; the picture is
    // banners\<name>.gif under folder.
    if (row.FieldByName(QStringLiteral("baner_org")).toLower() != QLatin1String("y") || Blank(name))
        return QString();
    return QStringLiteral("<img src=\"") + folder + QStringLiteral("banners\\") + fUnicodeToString(name) +
           QStringLiteral(".gif\">");
}

QString LogoBlock(const Query& row, const QString& folder, const QString& logoTemplate) {
    const QString name = row.FieldByName(QStringLiteral("logo_org_file_name"));
    if (Blank(name))
        return QString();
    const QString picture = QStringLiteral("<img src=\"") + folder + QStringLiteral("prices\\") +
                            fUnicodeToString(name) + QStringLiteral("\">");
    return ReplaceTag(logoTemplate, QStringLiteral("<org_logo>"), picture);
}

QString ArticleLink(const Query& row, const QString& folder, bool card) {
    const QString page = row.FieldByName(QStringLiteral("page_name_org"));
    if (Blank(page))
        return QString();
    // The href keeps the "<stati>" prefix before the path; card pages omit the red colour style.
    return QStringLiteral("<a href=\"<stati>") + folder + QStringLiteral("pages\\") + fUnicodeToString(page) +
           (card ? QStringLiteral("\\index.htm\">")
                 : QStringLiteral("\\index.htm\" style=\"color: #DD0000;\">")) +
           QStringLiteral("<b><font size=\"+2\">С</font>татья</b></a>");
}

QString AdminLink(const Query& row) {
    const QString id = row.FieldByName(QStringLiteral("id_org"));
    // Unlike the banner flag, cd is compared exactly, so "Y" gives the show link.
    if (row.FieldByName(QStringLiteral("cd")) == QLatin1String("y"))
        return QStringLiteral("<a href=\"<idorgno>") + id +
               QStringLiteral("\" style=\"color: #00DD00;\"><b>Скрыть</b></a>");
    return QStringLiteral("<a href=\"<idorgye>") + id +
           QStringLiteral("\" style=\"color: #DD0000;\"><b>Показать</b></a>");
}

namespace {

// The banner, the logo and the "<org_stat>" block, each replaced in turn once the columns are filled.
QString AddBlocks(QString text, const Query& row, const QString& logoTemplate, const QString& folder,
                  EntryStat stat) {
    const QString banner = BannerBlock(row, folder);
    if (!banner.isEmpty())
        text = ReplaceTag(text, QStringLiteral("<org_banner>"), banner);
    // Without a logo file name, the "<org_logo>" placeholder stays in the text.
    if (!Blank(row.FieldByName(QStringLiteral("logo_org_file_name"))))
        text = ReplaceTag(text, QStringLiteral("<org_logo>"), LogoBlock(row, folder, logoTemplate));
    if (stat == EntryStat::Admin)
        text = ReplaceTag(text, QStringLiteral("<org_stat>"), AdminLink(row));
    else if (stat == EntryStat::Article && !Blank(row.FieldByName(QStringLiteral("page_name_org"))))
        text = ReplaceTag(text, QStringLiteral("<org_stat>"), ArticleLink(row, folder, false));
    return text;
}

} // namespace

EntryTemplate::EntryTemplate(const QString& itemTemplate, const Query& columns, int firstColumn)
    : text_(itemTemplate), firstColumn_(firstColumn) {
    // The placeholders, their names folded in the ASCII letters; the first column of a name is the one
    // that fills it.
    QHash<QString, int> names;
    qsizetype longest = 0;
    // Duplicate names keep the first column, the one whose replacement would consume the
    // placeholder first in FillColumns.
    for (int i = firstColumn; i < columns.FieldCount(); ++i) {
        const QString name = AsciiLower(columns.FieldName(i));
        // A name holding an angle bracket could form placeholders in ways the parse below cannot
        // see. So the one-pass fill is turned off and nothing more is parsed.
        if (name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('>'))) {
            onePass_ = false;
            return;
        }
        if (!names.contains(name))
            names.insert(name, i);
        // The length with the two brackets is the longest placeholder that a literal tail must be
        // checked against.
        longest = std::max(longest, name.size() + 2);
    }
    const QString folded = AsciiLower(text_);
    qsizetype literalFrom = 0;
    auto literal = [&](qsizetype end) {
        if (end > literalFrom) {
            pieces_.append({literalFrom, end - literalFrom, -1});
            literalSize_ += end - literalFrom;
        }
    };
    qsizetype pos = 0;
    // A placeholder is a "<" followed by a ">" with no "<" between them, whose inside is a known
    // name. Example: in "<a<id>" the first "<" is skipped, because another "<" comes before ">",
    // and "<id>" becomes a column piece.
    while ((pos = folded.indexOf(QLatin1Char('<'), pos)) >= 0) {
        const qsizetype close = folded.indexOf(QLatin1Char('>'), pos + 1);
        const qsizetype next = folded.indexOf(QLatin1Char('<'), pos + 1);
        if (close >= 0 && (next < 0 || close < next)) {
            const auto it = names.constFind(folded.mid(pos + 1, close - pos - 1));
            if (it != names.constEnd()) {
                literal(pos);
                pieces_.append({pos, close + 1 - pos, it.value()});
                literalFrom = close + 1;
                pos = close + 1;
                continue;
            }
        }
        ++pos;
    }
    // The text after the last placeholder, if any, is the final literal piece.
    literal(text_.size());

    // A literal "<" whose piece ends, before a placeholder, while the rest of the piece is still the
    // beginning of some column's placeholder could become one with the value put after it.
    for (qsizetype k = 0; k + 1 < pieces_.size() && onePass_; ++k) {
        const Piece& piece = pieces_[k];
        if (piece.column >= 0)
            continue;
        const qsizetype end = piece.from + piece.size;
        // Only the last longest characters can hold a "<" that starts a placeholder prefix.
        // Example: a literal ends in "<na" before a value, and a column is named name. "name>"
        // starts with "na" and is longer, so a value starting with "me>" could complete "<name>".
        for (qsizetype p = std::max(piece.from, end - longest); p < end && onePass_; ++p) {
            if (folded[p] != QLatin1Char('<'))
                continue;
            const QStringView rest = QStringView(folded).mid(p + 1, end - p - 1);
            for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
                if (it.key().size() + 1 > rest.size() && (it.key() + QLatin1Char('>')).startsWith(rest)) {
                    onePass_ = false;
                    break;
                }
            }
        }
    }
}

QString EntryTemplate::Fill(const QStringList& values) const {
    // Sizes are summed first, so the output is allocated once.
    qsizetype size = literalSize_;
    for (const Piece& piece : pieces_) {
        if (piece.column >= 0)
            size += values.at(piece.column).size();
    }
    QString out;
    out.reserve(size);
    for (const Piece& piece : pieces_) {
        if (piece.column < 0)
            out.append(QStringView(text_).mid(piece.from, piece.size));
        else
            out.append(values.at(piece.column));
    }
    return out;
}

QString FillColumns(const Query& row, const QString& itemTemplate, int firstColumn) {
    QString text = itemTemplate;
    for (int i = firstColumn; i < row.FieldCount(); ++i)
        text = ReplaceTag(text, QLatin1Char('<') + row.FieldName(i) + QLatin1Char('>'),
                          fUnicodeToString(row.Field(i)));
    return text;
}

QString Entry(const Query& row, const QString& itemTemplate, const QString& logoTemplate,
              const QString& folder, EntryStat stat, int firstColumn) {
    return AddBlocks(FillColumns(row, itemTemplate, firstColumn), row, logoTemplate, folder, stat);
}

QString Entry(const Query& row, const EntryTemplate& itemTemplate, const QString& logoTemplate,
              const QString& folder, EntryStat stat) {
    if (itemTemplate.OnePass()) {
        QStringList values;
        values.reserve(row.FieldCount());
        bool plain = true;
        // Values before FirstColumn are empty, to keep the indexes aligned with the columns. The
        // loop stops at the first value holding "<", which sends the row to the column-by-column
        // fill.
        for (int i = 0; i < row.FieldCount() && plain; ++i) {
            values.append(i < itemTemplate.FirstColumn() ? QString() : fUnicodeToString(row.Field(i)));
            plain = !values.last().contains(QLatin1Char('<'));
        }
        if (plain)
            return AddBlocks(itemTemplate.Fill(values), row, logoTemplate, folder, stat);
    }
    return AddBlocks(FillColumns(row, itemTemplate.Text(), itemTemplate.FirstColumn()), row, logoTemplate,
                     folder, stat);
}

QString FinishPage(QString text, const QString& folder) {
    // Replaced like any tag, so that marks that meet where one was taken out go as well.
    text = ReplaceTag(text, QStringLiteral("\\r\\n"), QString());
    // Text that is nothing but white space yields empty text, which the callers take as nothing to
    // show.
    if (Blank(text))
        return QString();
    return ReplaceTag(text, QStringLiteral("<file_path>"), folder);
}

} // namespace org
