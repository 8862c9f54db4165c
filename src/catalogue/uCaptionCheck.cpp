#include "catalogue/uCaptionCheck.h"

#include "util/uCodePage.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QValidator>
#include <algorithm>

namespace {

// Accepts a text only when every character can be stored; reports what it refuses.
class StorableValidator : public QValidator {
public:
    StorableValidator(QLineEdit* editor, const CaptionDelegate& delegate)
        : QValidator(editor), editor_(editor), delegate_(delegate) {}
    State validate(QString& input, int&) const override {
        const QString bad = UnstorableChars(input);
        if (bad.isEmpty())
            return Acceptable;
        if (delegate_.refused)
            delegate_.refused(editor_, UnstorableCaptionText(bad));
        return Invalid;
    }

private:
    QLineEdit* editor_;
    const CaptionDelegate& delegate_;
};

} // namespace

QString UnstorableChars(const QString& text) {
    QString bad;
    for (const QChar c : text) {
        unsigned char b = 0;
        if (!cp1251::EncodeChar(c, &b) && !bad.contains(c))
            bad += c;
    }
    return bad;
}

QString UnstorableCaptionText(const QString& chars) {
    return QStringLiteral("Символы «%1» нельзя сохранить в каталоге: названия и пути файлов хранятся в "
                          "кодировке Windows-1251. Замените их (например, «м²» на «кв. м»).")
        .arg(chars);
}

namespace {

// How long the note under the caption editor stays after the last refusal.
constexpr int kHintMs = 6000;

// The note that says why the caption editor refused what was typed: a label beside the editor on the
// tree's viewport (a tool tip would vanish with the next key), hidden after a while or with the editor.
void ShowHint(QWidget* editor, const QString& message) {
    QWidget* host = editor->parentWidget();
    if (!host)
        return;
    auto* hint = host->findChild<QLabel*>(QStringLiteral("captionHint"), Qt::FindDirectChildrenOnly);
    if (!hint) {
        hint = new QLabel(host);
        hint->setObjectName(QStringLiteral("captionHint"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("QLabel { background: rgb(255,255,225); color: black; "
                                           "border: 1px solid rgb(120,120,120); padding: 3px; "
                                           "font-weight: normal; }"));
        auto* timer = new QTimer(hint);
        timer->setSingleShot(true);
        timer->setInterval(kHintMs);
        QObject::connect(timer, &QTimer::timeout, hint, &QWidget::hide);
    }
    QObject::connect(editor, &QObject::destroyed, hint, &QWidget::hide, Qt::UniqueConnection);
    hint->setText(message);
    hint->setFixedWidth(std::max(std::min(host->width() - 4, 320), 60));
    hint->adjustSize();
    const QRect at = editor->geometry();
    int y = at.bottom() + 2;
    if (y + hint->height() > host->height())
        y = std::max(0, at.top() - hint->height() - 2);
    hint->move(2, y);
    hint->show();
    hint->raise();
    hint->findChild<QTimer*>()->start();
}

} // namespace

CaptionDelegate::CaptionDelegate(QObject* parent) : QStyledItemDelegate(parent), refused(ShowHint) {}

QWidget* CaptionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setValidator(new StorableValidator(line, *this));
    return editor;
}
