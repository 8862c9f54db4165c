/*
 * Shows a popup list of suggestions below a search line edit. Each edit of at least two non-blank
 * characters asks the Suggestions service, and its Answered signal refills the list; an answer for
 * text no longer in the edit is dropped. shown_ holds one entry per list row, with empty entries
 * for the unselectable headings, so a list row index is also a shown_ index. An event filter on
 * the edit hides the popup on focus loss, runs refresh on focus in, and takes Up/Down, Enter and
 * Escape while the popup is shown. Choosing a row hides the popup and hands its entry to open.
 */
#include "catalogue/uSuggestBox.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Text shorter than this after trimming hides the popup instead of asking: "a" hides it, " ab "
// asks.
constexpr int kMinLetters = 2;
// Only this many rows add to the popup's height; any further rows scroll.
constexpr int kMaxRows = 24;

} // namespace

SuggestBox::SuggestBox(QLineEdit* edit, Suggestions& service, std::function<bool()> admin, Open open,
                       std::function<void()> refresh, QObject* parent)
    : QObject(parent), edit_(edit), service_(service), admin_(std::move(admin)), open_(std::move(open)),
      refresh_(std::move(refresh)) {
    popup_ = new QFrame(edit_->window());
    popup_->setObjectName(QStringLiteral("pSuggest"));
    popup_->setFrameShape(QFrame::Box);
    popup_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    list_ = new QListWidget(popup_);
    list_->setObjectName(QStringLiteral("lSuggest"));
    // Keyboard focus stays in the edit, so the event filter keeps getting the keys and a click on
    // a row sends the edit no FocusOut, which would hide the popup.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setAccessibleName(QStringLiteral("Подсказки поиска"));
    layout->addWidget(list_);
    popup_->hide();
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textEdited, this, &SuggestBox::Typed);
    connect(&service_, &Suggestions::Answered, this, &SuggestBox::Show);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { OpenRow(list_->row(item)); });
}

SuggestBox::~SuggestBox() {
    if (edit_)
        edit_->removeEventFilter(this);
}

bool SuggestBox::Shown() const {
    return popup_ && popup_->isVisible();
}

void SuggestBox::Hide() {
    if (popup_)
        popup_->hide();
}

void SuggestBox::Typed(const QString& text) {
    if (text.trimmed().size() < kMinLetters) {
        Hide();
        return;
    }
    // With no admin callback the request is made as non-admin.
    service_.Ask(text, admin_ && admin_());
}

void SuggestBox::Show(const suggest::Answer& answer) {
    // Typing went on meanwhile: a newer answer follows.
    if (!edit_ || !popup_ || answer.text != edit_->text())
        return;
    list_->clear();
    shown_.clear();
    if (answer.items.empty()) {
        Hide();
        return;
    }
    // A heading row has no item flags, so it can be neither selected nor chosen. Its empty entry
    // in shown_ keeps the rows and entries aligned.
    const auto heading = [this](const QString& text) {
        auto* item = new QListWidgetItem(list_);
        item->setFlags(Qt::NoItemFlags);
        auto* label = new QLabel(QStringLiteral("<span style=\"color:#666\"><i>") + text.toHtmlEscaped() +
                                 QStringLiteral("</i></span>"));
        label->setContentsMargins(4, 2, 4, 0);
        item->setSizeHint(label->sizeHint());
        list_->setItemWidget(item, label);
        shown_.push_back({});
    };
    if (answer.typos)
        heading(suggest::TyposCaption() + QStringLiteral(": ") + answer.corrected);
    // After a typo correction, the highlighted parts are those of the corrected text, not of what
    // was typed.
    const QString typed = answer.typos ? answer.corrected : answer.text;
    int group = -1;
    for (const suggest::Entry& e : answer.items) {
        // A heading is added whenever the group differs from the previous entry's, so a group
        // split over two runs gets two headings.
        if (static_cast<int>(e.group) != group) {
            group = static_cast<int>(e.group);
            heading(suggest::GroupCaption(e.group));
        }
        auto* item = new QListWidgetItem(list_);
        item->setData(Qt::AccessibleTextRole, e.caption);
        QString html = QStringLiteral("&nbsp;&nbsp;") + suggest::HighlightHtml(e.caption, typed);
        if (!e.detail.isEmpty())
            html += QStringLiteral(" <span style=\"color:#666\">") + suggest::HighlightHtml(e.detail, typed) +
                    QStringLiteral("</span>");
        auto* label = new QLabel(html);
        label->setTextFormat(Qt::RichText);
        label->setContentsMargins(4, 1, 4, 1);
        // Clicks pass through the label to the list item, so itemClicked fires for the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        item->setSizeHint(label->sizeHint());
        list_->setItemWidget(item, label);
        shown_.push_back(e);
    }
    Place();
    popup_->show();
    popup_->raise();
}

void SuggestBox::Place() {
    QWidget* window = edit_->window();
    const QPoint below = edit_->mapTo(window, QPoint(0, edit_->height()));
    // The rows, the list's frame and the box's own margins: no scroll bar while all rows fit.
    int height = 2 * list_->frameWidth() + 2 * popup_->frameWidth() + 4;
    for (int row = 0; row < list_->count() && row < kMaxRows; ++row)
        height += list_->sizeHintForRow(row);
    // The popup is twice the edit's width but at least 420, clipped at the window's right edge: an
    // edit 150 wide gives 420, one 300 wide gives 600.
    const int width = std::max(edit_->width() * 2, 420);
    popup_->setGeometry(below.x(), below.y(), std::min(width, window->width() - below.x()),
                        std::min(height, window->height() - below.y()));
}

// Steps from row by step, skipping heading entries (empty target), and returns -1 at either end.
// From row -1 with step 1, the search begins at row 0.
int SuggestBox::Choosable(int row, int step) const {
    for (int r = row + step; r >= 0 && r < static_cast<int>(shown_.size()); r += step)
        if (!shown_[static_cast<std::size_t>(r)].target.isEmpty())
            return r;
    return -1;
}

void SuggestBox::OpenRow(int row) {
    // Heading rows and rows out of range open nothing.
    if (row < 0 || row >= static_cast<int>(shown_.size()) ||
        shown_[static_cast<std::size_t>(row)].target.isEmpty())
        return;
    const suggest::Entry entry = shown_[static_cast<std::size_t>(row)];
    Hide();
    try {
        if (open_)
            open_(entry);
    } catch (...) {
        // Nothing escapes into the event loop: the page on screen stays.
    }
}

bool SuggestBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != edit_)
        return false;
    if (event->type() == QEvent::FocusOut) {
        Hide();
        return false;
    }
    if (event->type() == QEvent::FocusIn && refresh_) {
        try {
            refresh_();
        } catch (...) {
        }
        return false;
    }
    // Keys reach the popup only while it is shown; otherwise every key stays with the edit.
    if (event->type() != QEvent::KeyPress || !Shown())
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // With no current row, Down picks the first choosable row. Up at the first choosable row
        // finds none, so the selection stays, but the key is still consumed.
        const int next = Choosable(list_->currentRow(), key == Qt::Key_Down ? 1 : -1);
        if (next >= 0)
            list_->setCurrentRow(next);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a current row that is also selected is opened. Otherwise the popup hides and the
        // edit still gets Enter.
        if (list_->currentRow() >= 0 && list_->currentItem() && list_->currentItem()->isSelected()) {
            OpenRow(list_->currentRow());
            return true;
        }
        Hide();
        return false; // the search of the kind selected
    case Qt::Key_Escape:
        Hide();
        return true;
    default:
        return false;
    }
}
