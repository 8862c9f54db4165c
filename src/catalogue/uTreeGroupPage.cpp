/*
 * Builds the HTML body of a group node's page: the escaped caption as the heading, then a list
 * item per child, linked when ChildLink finds an address for that child and plain otherwise.
 */
#include "catalogue/uTreeGroupPage.h"

#include "pages/uLinks.h"

namespace {

// The address a click on child opens; empty when it opens nothing.
QString ChildLink(int tree, const TreeGroup::Child& child) {
    // A child with rows links to its own group page; otherwise its tag decides, and a tag of only
    // whitespace counts as no page.
    if (!child.rows.isEmpty())
        return TreeGroupLink(tree, child.rows);
    if (child.tag.trimmed().isEmpty())
        return QString();
    return QStringLiteral("<stati>") + child.tag;
}

} // namespace

QString TreeGroupPage(const TreeGroup& group) {
    QString body = QStringLiteral("<h3 class=\"tree-group\">") + group.caption.toHtmlEscaped() +
                   QStringLiteral("</h3>\n<ul class=\"tree-group\">\n");
    for (const TreeGroup::Child& child : group.children) {
        const QString caption = child.caption.toHtmlEscaped();
        const QString link = ChildLink(group.tree, child);
        if (link.isEmpty())
            body += QStringLiteral("<li>") + caption + QStringLiteral("</li>\n");
        else
            body += QStringLiteral("<li><a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">") +
                    caption + QStringLiteral("</a></li>\n");
    }
    return body + QStringLiteral("</ul>\n");
}
