/*
 * Keeps an announced address in force for a scope, builds the fixed router addresses for pages
 * that open without a link, and derives a page's caption from its HTML. AnnouncedAddress saves the
 * display's current announcement when it is built and restores it when it is destroyed, so nested
 * announcements unwind in reverse order. PageTitle uses the given title when it is not blank, else
 * the first heading-like element that is not a label, else the <title>. Every candidate passes
 * through Decoded and PlainText, which drop tags, decode entities, fold blanks and cap the length.
 */
#include "pages/uPageAddress.h"

#include "pages/uPageDisplay.h"

#include <QHash>
#include <QRegularExpression>

// With a null display nothing is saved or announced, and the destructor does nothing either,
// because it tests the same display_.
AnnouncedAddress::AnnouncedAddress(PageDisplay* display, const PageAddress& address) : display_(display) {
    if (!display_)
        return;
    // The outer announcement is saved first so that the destructor can put it back once this scope
    // ends.
    previous_ = display_->AnnouncedAddress();
    display_->AnnounceAddress(address);
}

AnnouncedAddress::~AnnouncedAddress() {
    if (display_)
        display_->AnnounceAddress(previous_);
}

namespace pageaddress {

namespace {

// PlainText cuts longer text to one character less and appends an ellipsis, so a caption never
// exceeds this count.
constexpr qsizetype kMostTitle = 200;

// The text of an HTML fragment: tags dropped, the common entities and numeric references decoded.
QString Decoded(const QString& html) {
    // A tag becomes a space rather than nothing, so "a<br>b" reads "a b"; PlainText later folds
    // the extra blanks.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Decimal references of up to 7 digits, hex ones of up to 6 and names of 2 to 6 letters are
    // matched; anything longer stays literal text.
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});"));
    const QString text = QString(html).replace(tag, QStringLiteral(" "));
    QString out;
    qsizetype from = 0;
    // The text between matches is copied unchanged; `from` marks the end of the previous match.
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString name = m.captured(1);
        char32_t code = 0;
        bool ok = false;
        // "#x41" parses as hex 0x41 and "#65" as decimal 65; both give 'A'.
        if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X")))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(QLatin1Char('#')))
            code = name.mid(1).toUInt(&ok, 10);
        else {
            // An unknown name maps to 0, which marks it as not decoded. nbsp becomes a plain space
            // so that simplified() can fold it.
            static const QHash<QString, char32_t> named{
                {QStringLiteral("lt"), '<'},       {QStringLiteral("gt"), '>'},
                {QStringLiteral("amp"), '&'},      {QStringLiteral("quot"), '"'},
                {QStringLiteral("apos"), '\''},    {QStringLiteral("nbsp"), ' '},
                {QStringLiteral("laquo"), 0xAB},   {QStringLiteral("raquo"), 0xBB},
                {QStringLiteral("mdash"), 0x2014}, {QStringLiteral("ndash"), 0x2013}};
            code = named.value(name, 0);
            ok = code != 0;
        }
        // A failed parse, code 0, anything above 0x10FFFF or in the surrogate range keeps the
        // reference as written; for example "&#xD800;" stays as it is.
        out += ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)
                   ? QString::fromUcs4(&code, 1)
                   : m.captured(0);
    }
    return out + text.mid(from);
}

// simplified() trims the ends and folds inner runs of blanks; a 250-character text becomes 199
// characters plus "…", which is 200.
QString PlainText(const QString& html) {
    QString text = Decoded(html).simplified();
    if (text.size() > kMostTitle)
        text = text.left(kMostTitle - 1) + QChar(0x2026);
    return text;
}

} // namespace

// Each fixed address carries the "about:" prefix under which the pane reports links, and no form
// body.
PageAddress OrgCard(const QString& id) {
    return {QStringLiteral("about:<idorg>") + id, {}};
}

PageAddress RealtyFirstPage() {
    return {QStringLiteral("about:?PageNextDomList=0&SortDom="), {}};
}

PageAddress NewBuildings() {
    return {QStringLiteral("about:?&option=nov&typered=nov&sri=&spage=1"), {}};
}

PageAddress Home() {
    return {QStringLiteral("about:<id_home>"), {}};
}

PageAddress Fair() {
    return {QStringLiteral("about:<id_file>info\\startfair.htm"), {}};
}

// razd and city are inserted unescaped; the key "sity" is the one the <loadrazs> route reads back.
PageAddress SectionList(const QString& razd, const QString& city) {
    return {QStringLiteral("about:<loadrazs>?&razd=") + razd + QStringLiteral("&sity=") + city, {}};
}

PageAddress ProgramPage(const QString& relative) {
    return {QStringLiteral("about:<linksearch>") + relative, {}};
}

// Any non-blank title wins, but it still passes through PlainText, so tags and entities in it are
// cleaned.
QString PageTitle(const QString& title, const QString& html) {
    if (!title.trimmed().isEmpty())
        return PlainText(title);
    // A heading, bold text, an element styled bold or of a caption's or title's class, in the order they
    // open (one may lie inside another); a label ("Адрес:") names no page.
    static const QRegularExpression opening(
        QStringLiteral("<(h[1-6]|b|strong|div|span|p|td|font)\\b([^>]*)>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression caption(QStringLiteral("class\\s*=\\s*[\"']?[\\w-]*(caption|title)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bold(QStringLiteral("font-weight\\s*:\\s*(bold|[6-9]00)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Only h1–h6, b and strong count by themselves; every other element needs a bold font-weight
    // or a caption/title class in its attributes.
    for (auto it = opening.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString element = m.captured(1).toLower();
        const bool strong = element.startsWith(QLatin1Char('h')) || element == QLatin1String("b") ||
                            element == QLatin1String("strong");
        if (!strong && !m.captured(2).contains(bold) && !m.captured(2).contains(caption))
            continue;
        // The content runs to the next "</" plus the element name, case ignored; an element that
        // is never closed is skipped.
        const qsizetype end =
            html.indexOf(QLatin1String("</") + element, m.capturedEnd(), Qt::CaseInsensitive);
        if (end < 0)
            continue;
        const QString text = PlainText(html.mid(m.capturedEnd(), end - m.capturedEnd()));
        // Empty text, or a label such as "Адрес:", moves on to the next candidate.
        if (!text.isEmpty() && !text.endsWith(QLatin1Char(':')))
            return text;
    }
    // This is the last fallback: DotMatchesEverything lets the title span lines, and the lazy
    // group stops at the first closing tag. With no <title> at all the caption is empty.
    static const QRegularExpression titleTag(QStringLiteral("<title\\b[^>]*>(.*?)</title\\s*>"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    const auto match = titleTag.match(html);
    return match.hasMatch() ? PlainText(match.captured(1)) : QString();
}

} // namespace pageaddress
