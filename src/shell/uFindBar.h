#pragma once

// `FindBar`: the find-in-page bar over the main pane.

#include <QFrame>
#include <QPointer>
#include <QShortcut>

class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineFindTextResult;
class QWebEngineView;

// Finds text in the page on screen. Typing searches at once; Enter finds the next match, Shift+Enter the
// previous one; Esc or the close button hides the bar and clears the marks. The label tells "не найдено"
// when the page holds no match, otherwise which match is marked of how many. Matching ignores the
// letter case (Cyrillic as well as Latin).
class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(QWebEngineView& view, QWidget* parent = nullptr);

    // Shows the bar with its text selected and the cursor in it, and marks the text again.
    void Open();
    // Hides the bar, clears the marks and gives the focus back to the page.
    void Close();
    void FindNext();
    void FindPrevious();

    QLineEdit* Edit() const { return edit_; }
    // "не найдено", "N из M", or empty.
    QString ResultText() const;

signals:
    // A search has answered; ResultText() tells what it found.
    void searched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Find(bool backward);
    void ShowResult(const QWebEngineFindTextResult& result);

    QWebEngineView& view_;
    QLineEdit* edit_;
    QLabel* result_;
    QPointer<QShortcut> escape_; // Esc in the page (owned by the view), taken only while the bar is open
};
