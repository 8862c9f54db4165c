/*
 * Keeps each tree item's image index, state value and TTagRec in column 0's item data under three
 * user roles, and maps tree indexes to names and captions. The node accessors are how the rest of
 * the trees read and set these values. NodesInDisplayOrder flattens a tree into plain records, and
 * SectionTitle searches them.
 */
#include "catalogue/uTreeNodes.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

namespace {

// Separate roles let each value be set without touching the other two.
constexpr int kTagRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kStateRole = Qt::UserRole + 2;

} // namespace

QString TreeName(int tIndex) {
    static const char* const names[kTreeCount] = {"tvCatalogORG", "tvNormativDOC", "tvFair", "tvINFO",
                                                  "tvStrRINOK"};
    // Any index outside 1 to 4, negative or 5 and above, falls back to index 0, so TreeName(7)
    // gives "tvCatalogORG".
    return QString::fromLatin1(tIndex >= 1 && tIndex < kTreeCount ? names[tIndex] : names[0]);
}

QString TreeCaption(int tIndex) {
    static const char* const captions[kTreeCount] = {"Каталог строительных организаций",
                                                     "Нормативные документы", "Строительные выставки", "ИНФО",
                                                     "Строительный рынок"};
    return QString::fromUtf8(tIndex >= 1 && tIndex < kTreeCount ? captions[tIndex] : captions[0]);
}

namespace node {

int Image(const QTreeWidgetItem* item) {
    return item->data(0, kImageRole).toInt();
}
int State(const QTreeWidgetItem* item) {
    return item->data(0, kStateRole).toInt();
}
TTagRec Tag(const QTreeWidgetItem* item) {
    return item->data(0, kTagRole).value<TTagRec>();
}

void SetImage(QTreeWidgetItem* item, int image, const QList<QIcon>* icons) {
    item->setData(0, kImageRole, image);
    // Null icons or an index beyond them, such as 13 with 13 icons, clears the picture, but the
    // index stays stored, so Image still returns 13.
    if (icons && image >= 0 && image < icons->size())
        item->setIcon(0, icons->at(image));
    else
        item->setIcon(0, QIcon());
}

void SetState(QTreeWidgetItem* item, int state) {
    item->setData(0, kStateRole, state);
}
void SetTag(QTreeWidgetItem* item, const TTagRec& tag) {
    item->setData(0, kTagRole, QVariant::fromValue(tag));
}

} // namespace node

QList<CatalogueNode> NodesInDisplayOrder(const QTreeWidget* tree) {
    QList<CatalogueNode> out;
    if (!tree)
        return out;
    // The iterator walks in display order without recursion, however deep the tree.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        out.append({(*it)->text(0), node::Image(*it), node::State(*it)});
    return out;
}

QString SectionTitle(const QList<CatalogueNode>& nodes, const QString& razd) {
    for (const CatalogueNode& n : nodes) {
        // The comparison is on decimal text, so a razd of "07" or " 7" never matches state 7.
        if (n.image == 1 && QString::number(n.state) == razd)
            return n.caption;
    }
    return QString();
}
