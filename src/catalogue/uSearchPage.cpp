/*
 * Builds the heading and HTML bodies of search result pages. The search text is always
 * HTML-escaped and set in «» quotes. A count of zero or less gives the "nothing found" heading. An
 * empty file table comes after the nothing-found text, whose hint depends on noWords.
 */
#include "catalogue/uSearchPage.h"

namespace searchpage {

namespace {
QString Quoted(const QString& text) {
    return QStringLiteral("«") + text.toHtmlEscaped() + QStringLiteral("»");
}
} // namespace

QString Title(const QString& text, int found) {
    const QString head = QStringLiteral("Поиск ") + Quoted(text) + QStringLiteral(": ");
    // A negative count reads as none, so Title(text, -1) gives the same heading as Title(text, 0).
    if (found <= 0)
        return head + QStringLiteral("ничего не найдено");
    return head + QStringLiteral("найдено ") + QString::number(found);
}

QString NothingFound(const QString& text, bool noWords) {
    QString body = QStringLiteral("<p class=\"search-none\">По запросу ") + Quoted(text) +
                   QStringLiteral(" ничего не найдено.</p>");
    if (noWords)
        body +=
            QStringLiteral("<p class=\"search-hint\">Товары и услуги, документы и статьи ищутся по словам "
                           "из русских букв; латинские буквы, цифры и знаки не ищутся.</p>");
    else
        body += QStringLiteral("<p class=\"search-hint\">Проверьте написание, введите часть слова или "
                               "выберите другой вид поиска.</p>");
    return body;
}

QString EmptyText() {
    return QStringLiteral("<p class=\"search-hint\">Введите в поле «Поиск» название организации, товар или "
                          "услугу, или слово из документа, и нажмите «Искать».</p>");
}

QString FileTable(const Found& found, const QString& text, bool noWords) {
    const QString table = QStringLiteral("<table>") + found.rows + QStringLiteral("</table>");
    // With no rows the empty table is still appended after the nothing-found text, so both cases
    // end in a table element.
    return found.count == 0 ? NothingFound(text, noWords) + table : table;
}

} // namespace searchpage
