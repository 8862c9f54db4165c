/*
 * Renders tree widgets as a single line of text, so a test can compare a whole tree's shape
 * against one string. Two top-level nodes A, with children B and C, where C has child D, give
 * "A(B,C(D)) E".
 */
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

// A tree written as text: "caption(child,child)" for every top-level node, joined by " ".
inline QString TreeShape(const QTreeWidgetItem* item) {
    QString s = item->text(0);
    if (item->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children << TreeShape(item->child(i));
        s += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return s;
}

inline QString TreeShape(const QTreeWidget* tree) {
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << TreeShape(tree->topLevelItem(i));
    return top.join(QLatin1Char(' '));
}
