#pragma once

#include <QList>
#include <QString>

// The address helpers of the composed pages: reading a link's query, joining search conditions, and
// rewriting a static page's links so that they reach the router. Used by the router and the page parts.

// Value of key in a link's query: the text after the first "KEY=" (letter case ignored, so "id" also
// matches the end of "ItemDomID=") up to the next "&" or the end; empty when absent.
QString UrlParam(const QString& key, const QString& text);
// a + " or " + b, or b alone when a is empty.
QString OrJoin(const QString& a, const QString& b);
// Puts "<file_path>" in front of every src= value of a static page (quoted web addresses excepted) and
// turns every "target=" into "no=".
QString RewriteSrc(const QString& html);
// Puts "<id_file>" + folder in front of every href= value, then turns "target=" into "no=".
QString RewriteHref(const QString& html, const QString& folder);
// A real-estate search carried in the section's addresses, so that its sort links and its place in the
// address history keep the filter: "&DomFind=" + the form body's bytes in hex (nothing for no body). The
// listing's own parameters ("PageNextDomList", "SortDom") stay as they are beside it.
QString DomFindPart(const QString& body);
// The address recorded for a search form sent to "<search_dom>": "?SortDom=&DomFind=" + the body in hex.
QString DomSearchAddress(const QString& body);
// The form body a "DomFind" value carries (characters that are no hex digits are skipped).
QString DomFindBody(const QString& value);

// The address of a group node's page: "<treegroup>" + tree index + ":" + the node's row under each of its
// ancestors from the top, joined by "." ("<treegroup>1:0.2").
QString TreeGroupLink(int tree, const QList<int>& rows);
// The tree index and rows of the text after "<treegroup>"; false when it is not such a pair.
bool ParseTreeGroupLink(const QString& text, int& tree, QList<int>& rows);
// The text after the prefix "about:blank" or "about:" the pane reports written links behind.
QString RemovePrefix(const QString& a);
