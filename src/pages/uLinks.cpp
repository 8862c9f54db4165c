/*
 * Builds and reads the link texts of the page engine: rewrites the src and href values of a static
 * page so each carries a marker (and, for href, the page's folder), takes a parameter's value out
 * of an address, strips an "about:" prefix, writes and parses tree-group links, and carries a
 * posted real-estate form body inside an address as hex.
 */
#include "pages/uLinks.h"

#include "pages/uTemplates.h"
#include "util/uSwitches.h"

namespace {

// The loop of RewriteSrc and RewriteHref: insert goes in front of every value of attr (after its quote).
QString RewriteAttribute(const QString& html, const QString& attr, const QString& insert, bool keepWeb) {
    const QString lower = AsciiLower(html);
    QString out;
    out.reserve(html.size() + html.size() / 8);
    qsizetype pos = 0;
    // Matching attr in the lowered copy finds the attribute whatever its case.
    for (qsizetype i; (i = lower.indexOf(attr, pos)) >= 0;) {
        out += QStringView(html).mid(pos, i + attr.size() - pos);
        pos = i + attr.size();
        // An attribute at the very end of the text has no value; the next search fails and the
        // empty tail is copied.
        if (pos >= html.size())
            continue;
        const QChar c = html[pos];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`')) {
            if (keepWeb && QStringView(lower).mid(pos + 1, 7) == QLatin1String("http://"))
                continue;
            out += c;
            out += insert;
            ++pos;
        } else {
            // An unquoted value gets insert right after the '='.
            out += insert;
        }
    }
    out += QStringView(html).mid(pos);
    return ReplaceTag(out, QStringLiteral("target="), QStringLiteral("no="));
}

} // namespace

QString UrlParam(const QString& key, const QString& text) {
    const QString wanted = AsciiUpper(key) + QLatin1Char('=');
    // The key is matched without regard to case: key "sri" in "?&SRI=5&spage=2" gives "5"; a value
    // with no '&' after it runs to the end.
    const qsizetype i = AsciiUpper(text).indexOf(wanted);
    if (i < 0)
        return QString();
    const qsizetype start = i + wanted.size();
    const qsizetype end = text.indexOf(QLatin1Char('&'), start);
    return text.mid(start, end < 0 ? -1 : end - start);
}

QString OrJoin(const QString& a, const QString& b) {
    return a.isEmpty() ? b : a + QStringLiteral(" or ") + b;
}

QString RewriteSrc(const QString& html) {
    return RewriteAttribute(html, QStringLiteral("src="), QStringLiteral("<file_path>"), true);
}

QString RewriteHref(const QString& html, const QString& folder) {
    return RewriteAttribute(html, QStringLiteral("href="), QStringLiteral("<id_file>") + folder, false);
}

QString RemovePrefix(const QString& a) {
    const QString l = AsciiLower(a);
    if (l.contains(QLatin1String("about:blank")))
        return a.mid(11);
    if (l.contains(QLatin1String("about:")))
        return a.mid(6);
    return a;
}

QString TreeGroupLink(int tree, const QList<int>& rows) {
    QStringList parts;
    for (const int row : rows)
        parts << QString::number(row);
    // Tree 2 with rows {0, 3} gives "<treegroup>2:0.3".
    return QStringLiteral("<treegroup>") + QString::number(tree) + QLatin1Char(':') +
           parts.join(QLatin1Char('.'));
}

bool ParseTreeGroupLink(const QString& text, int& tree, QList<int>& rows) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // A missing colon, an empty tree number, an empty row or a negative row all fail; rows may
    // then hold the rows read so far.
    if (colon <= 0)
        return false;
    bool ok = false;
    tree = text.left(colon).toInt(&ok);
    if (!ok)
        return false;
    rows.clear();
    for (const QString& part : text.mid(colon + 1).split(QLatin1Char('.'))) {
        const int row = part.toInt(&ok);
        if (!ok || row < 0)
            return false;
        rows << row;
    }
    return true;
}

QString DomFindPart(const QString& body) {
    return body.isEmpty() ? QString()
                          : QStringLiteral("&DomFind=") + QString::fromLatin1(body.toLatin1().toHex());
}

QString DomSearchAddress(const QString& body) {
    return QStringLiteral("?SortDom=&DomFind=") + QString::fromLatin1(body.toLatin1().toHex());
}

QString DomFindBody(const QString& value) {
    return QString::fromLatin1(QByteArray::fromHex(value.toLatin1()));
}
