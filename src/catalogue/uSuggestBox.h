#pragma once

// The list of suggestions under the search box (`SuggestBox`): it opens from the second letter typed,
// grouped, the matched parts in bold; Down and Up choose, Enter or a click opens the choice, Esc closes.
// Enter with nothing chosen is left to the search bar (the search of the kind selected). The search box
// keeps the focus throughout; an answer to an older text than the box holds is dropped.

#include "catalogue/uSuggestions.h"

#include <QFrame>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <functional>

class QListWidget;

class SuggestBox : public QObject {
    Q_OBJECT
public:
    using Open = std::function<void(const suggest::Entry&)>;
    // admin: whether hidden organisations are suggested (administrator mode); open: what a choice opens;
    // refresh: brings the index up to date (cheap when nothing changed), each time the box takes the focus.
    SuggestBox(QLineEdit* edit, Suggestions& service, std::function<bool()> admin, Open open,
               std::function<void()> refresh = {}, QObject* parent = nullptr);
    ~SuggestBox() override;

    // The list (for tests): headings are rows that cannot be chosen.
    QListWidget* List() const { return list_; }
    bool Shown() const;
    void Hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Typed(const QString& text);
    void Show(const suggest::Answer& answer);
    // The next row that can be chosen from `row` in direction step (+1, -1); -1 when none.
    int Choosable(int row, int step) const;
    void OpenRow(int row);
    void Place();

    QPointer<QLineEdit> edit_; // the window's, which may go first

    Suggestions& service_;
    std::function<bool()> admin_;
    Open open_;
    std::function<void()> refresh_;
    QPointer<QFrame> popup_;
    QListWidget* list_ = nullptr;
    std::vector<suggest::Entry> shown_; // by row; headings have an empty target
};
