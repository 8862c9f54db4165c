#include "catalogue/uCaptionCheck.h"

#include "util/uCodePage.h"

#include <QLineEdit>
#include <QToolTip>
#include <QValidator>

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
    return QStringLiteral("Символы «%1» нельзя сохранить в каталоге: названия хранятся в кодировке "
                          "Windows-1251. Замените их (например, «м²» на «кв. м»).")
        .arg(chars);
}

CaptionDelegate::CaptionDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    refused = [](QWidget* editor, const QString& message) {
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), message, editor);
    };
}

QWidget* CaptionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setValidator(new StorableValidator(line, *this));
    return editor;
}
