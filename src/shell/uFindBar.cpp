/*
 * Runs QWebEnginePage::findText on the view's page and shows the engine's asynchronous answer in a
 * label. Typing, Enter, the arrow buttons and Open all go through Find. The answer returns in a
 * callback that fills the label through ShowResult and then emits searched. Close hides the bar
 * and calls findText with empty text to drop the marks. The Esc shortcut on the view is enabled by
 * Open and disabled by Close, so it takes Esc from the page only while the bar is shown.
 */
#include "shell/uFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

QToolButton* BarButton(const QString& name, const QString& text, const QString& hint, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAccessibleName(hint); // the caption is a sign
    b->setAutoRaise(true);
    return b;
}

} // namespace

FindBar::FindBar(QWebEngineView& view, QWidget* parent)
    : QFrame(parent), view_(view), edit_(new QLineEdit(this)), result_(new QLabel(this)) {
    setObjectName(QStringLiteral("pFind"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("Найти на странице:"), this));
    edit_->setObjectName(QStringLiteral("eFind"));
    edit_->setAccessibleName(QStringLiteral("Найти на странице"));
    // The filter lets eventFilter take Enter and Esc before the line edit handles them.
    edit_->installEventFilter(this);
    row->addWidget(edit_, 1);
    auto* previous = BarButton(QStringLiteral("sbFindPrev"), QStringLiteral("▲"),
                               QStringLiteral("Предыдущее (Shift+Enter)"), this);
    auto* next = BarButton(QStringLiteral("sbFindNext"), QStringLiteral("▼"),
                           QStringLiteral("Следующее (Enter)"), this);
    row->addWidget(previous);
    row->addWidget(next);
    result_->setObjectName(QStringLiteral("lFindResult"));
    result_->setMinimumWidth(90);
    row->addWidget(result_);
    auto* close =
        BarButton(QStringLiteral("sbFindClose"), QStringLiteral("✕"), QStringLiteral("Закрыть (Esc)"), this);
    row->addWidget(close);

    // textEdited fires only for edits made by the user, not for setText. Filling the box from code
    // therefore does not start a search.
    connect(edit_, &QLineEdit::textEdited, this, [this] { Find(false); });
    connect(previous, &QToolButton::clicked, this, &FindBar::FindPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::FindNext);
    connect(close, &QToolButton::clicked, this, &FindBar::Close);
    // Esc also closes the bar while the cursor is in the page; with the bar closed the page keeps its Esc.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &view_);
    // WidgetWithChildrenShortcut limits the shortcut to the view and its children, so Esc pressed
    // elsewhere in the window does not close the bar.
    escape_->setContext(Qt::WidgetWithChildrenShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, &FindBar::Close);
    // A new page has no marks: the count of the old one no longer holds.
    connect(view_.page(), &QWebEnginePage::loadStarted, result_, &QLabel::clear);
    // The bar is built hidden, and Open is what shows it.
    hide();
}

void FindBar::Open() {
    show();
    if (escape_)
        escape_->setEnabled(true);
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
    // Reopening with earlier text marks it in the page again at once. An empty box leaves the page
    // unmarked.
    if (!edit_->text().isEmpty())
        Find(false);
}

void FindBar::Close() {
    hide();
    if (escape_)
        escape_->setEnabled(false);
    result_->clear();
    // findText with empty text removes the highlights of the last search.
    view_.page()->findText(QString());
    view_.setFocus(Qt::OtherFocusReason);
}

void FindBar::FindNext() {
    Find(false);
}

void FindBar::FindPrevious() {
    Find(true);
}

QString FindBar::ResultText() const {
    return result_->text();
}

void FindBar::Find(bool backward) {
    const QString text = edit_->text();
    // Clearing the box clears both the label and the page's marks, so no stale count stays shown.
    if (text.isEmpty()) {
        result_->clear();
        view_.page()->findText(QString());
        return;
    }
    // Without FindCaseSensitively the engine folds the case of every script, Cyrillic included.
    const QWebEnginePage::FindFlags flags =
        backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
    // The answer arrives later. If the bar is deleted first, the QPointer becomes null and the
    // callback does nothing.
    QPointer<FindBar> self(this);
    view_.page()->findText(text, flags, [self](const QWebEngineFindTextResult& result) {
        if (self)
            self->ShowResult(result);
    });
}

void FindBar::ShowResult(const QWebEngineFindTextResult& result) {
    // For example, activeMatch 2 with 5 matches gives "2 из 5". The searched signal fires in both
    // cases.
    if (result.numberOfMatches() == 0)
        result_->setText(QStringLiteral("не найдено"));
    else
        result_->setText(QStringLiteral("%1 из %2").arg(result.activeMatch()).arg(result.numberOfMatches()));
    emit searched();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Shift chooses the direction: Shift+Enter searches backward and plain Enter forward.
            // Returning true keeps the key from also reaching the edit.
            Find(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        case Qt::Key_Escape:
            // Esc in the edit closes the bar here. The view's shortcut covers Esc while the focus
            // is in the page.
            Close();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
