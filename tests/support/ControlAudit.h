#pragma once

// What a screen reader and the keyboard find in a window: the controls (buttons, fields, lists, trees,
// tabs, web panes) whose accessible name has no Russian word, and those that Tab never reaches.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

namespace audit {

inline bool IsControl(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) // a link made of a label
        return label->text().contains(QLatin1String("<a "));
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QTabBar*>(w) || w->inherits("QWebEngineView");
}

// The controls the user sees in root: shown, and not a part of another control (a combo box's list, a
// tab bar's arrows, a tree's header and scroll bars).
inline QList<QWidget*> Controls(QWidget& root) {
    QList<QWidget*> found;
    const auto inside = [&root](const QWidget* w) {
        for (const QWidget* p = w->parentWidget(); p && p != &root; p = p->parentWidget())
            if (IsControl(p))
                return true;
        return false;
    };
    for (QWidget* w : root.findChildren<QWidget*>())
        if (IsControl(w) && w->isVisibleTo(&root) && !inside(w))
            found << w;
    return found;
}

inline QString Describe(const QWidget* w) {
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
           (w->objectName().isEmpty() ? QStringLiteral("(no object name)") : w->objectName());
}

// The name assistive technology reads for w: its accessible name, else what Qt derives (a button's text,
// a field's label).
inline QString AccessibleName(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// The nearest object name of w or its parents: what a Tab stop inside a control (a web pane's surface)
// belongs to.
inline QString OwnerName(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (!w->objectName().isEmpty())
            return w->objectName();
    return {};
}

// The widgets Tab stops at in root, in the order Tab visits them from root on: what QWidget's focus
// chain passes through that takes the focus by Tab, shown and enabled, and no stand-in for another.
inline QList<QWidget*> TabStops(QWidget& root) {
    QList<QWidget*> stops;
    QWidget* w = &root;
    for (int step = 0; step < 100000; ++step) {
        w = w->nextInFocusChain();
        if (w == &root)
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&root) && w->isEnabled() && !w->focusProxy())
            stops << w;
    }
    return stops;
}

// The Tab stops by OwnerName.
inline QStringList TabOrder(QWidget& root) {
    QStringList order;
    for (const QWidget* w : TabStops(root))
        order << OwnerName(w);
    return order;
}

inline QStringList Unnamed(QWidget& root) {
    static const QRegularExpression russian(QStringLiteral("[А-Яа-яЁё]"));
    QStringList missing;
    for (QWidget* w : Controls(root))
        if (!AccessibleName(w).contains(russian))
            missing << Describe(w) + QStringLiteral(" «") + AccessibleName(w) + QStringLiteral("»");
    return missing;
}

// The controls Tab and Shift+Tab never stop at: what QWidget's focus chain from root passes over (a
// control counts as reached through its focus proxy).
inline QStringList Unreachable(QWidget& root) {
    const QList<QWidget*> stops = TabStops(root);
    const QSet<const QWidget*> reached(stops.cbegin(), stops.cend());
    QStringList missing;
    for (QWidget* c : Controls(root)) {
        if (!c->isEnabled())
            continue;
        const QWidget* target = c;
        while (target->focusProxy())
            target = target->focusProxy();
        if (!reached.contains(target))
            missing << Describe(c);
    }
    return missing;
}

} // namespace audit
