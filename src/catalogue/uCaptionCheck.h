#pragma once

// Captions the catalogue can store: `UnstorableChars`, and the caption editor of the trees that refuses
// what it cannot store (`CaptionDelegate`).

#include <QString>
#include <QStyledItemDelegate>
#include <functional>

// The characters of text that the tree tables cannot hold (captions are stored in Windows-1251), each
// once, in the order met; empty when text can be stored as it is.
QString UnstorableChars(const QString& text);
// "Символы «²» нельзя сохранить в каталоге ...": the message that refuses such a caption.
QString UnstorableCaptionText(const QString& chars);

// The in-place caption editor of the trees: a line edit that does not take characters the tables
// cannot hold (typed or pasted); each refusal is reported through `refused` with the message, by
// default in a note under the editor.
class CaptionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CaptionDelegate(QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    std::function<void(QWidget* editor, const QString& message)> refused;
};
