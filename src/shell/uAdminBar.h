#pragma once

// Administrator mode in the main window: `AdminBar` (the bar pEdit, its buttons and counters, the trees'
// popup menus and the close-time save of the trees).

#include "catalogue/uAdminCounters.h"
#include "catalogue/uTreeEditor.h"

#include <QObject>
#include <array>

class CatalogueTrees;
class MainCore;
class QDialog;
class QLabel;
class QMenu;
class QTimer;
class QWidget;
class TfCatalogORG;
class TfNormativDOC;

// The main window's administrator mode: set up at start when the first argument is "/edit" (popup
// menus and in-place editing on the five trees, the bar pEdit shown, TimerINOadmin running, the
// counters allowed), the bar's buttons "ReLinkRazd" and "ShowSQL", the counters, and the tree save
// that the window's close runs. The widgets are the window's.
class AdminBar : public QObject {
    Q_OBJECT
public:
    // pEdit holds the buttons sBitBtn1 and sBitBtn2 and the labels lInfo1 to lInfo4.
    AdminBar(MainCore& core, CatalogueTrees& trees, QWidget* pEdit, QTimer* timerINOadmin, QWidget* window);
    ~AdminBar() override;

    // The dialogs created at start (not owned): the section and document dialogs and the SQL console.
    void SetWindows(TfCatalogORG* fCatalogORG, TfNormativDOC* fNormativDOC, QDialog* fSQL);
    // The boxes the commands show (not owned); message boxes over the window until set.
    void SetPrompts(EditPrompts& prompts);

    // Start-up step 16 in administrator mode.
    void Setup();

    // sBitBtn1Click: "ReLinkRazd".
    void sBitBtn1Click();
    // sBitBtn2Click: "ShowSQL", the SQL console shown modally.
    void sBitBtn2Click();
    // TimerINOadminTimer: the four counters into lInfo1 to lInfo4.
    void TimerINOadminTimer();

    TreeEditor& Editor() { return editor_; }
    AdminCounters& Counters() { return counters_; }
    // The popup menus by tree index (null until Setup).
    QMenu* Menu(int tIndex) const { return menus_[tIndex]; }

private:
    MainCore& core_;
    CatalogueTrees& trees_;
    QWidget* pEdit_;
    QTimer* timer_;
    QWidget* window_;
    QDialog* fSQL_ = nullptr;
    QtEditPrompts boxes_;
    EditPrompts* prompts_;
    TreeEditor editor_;
    AdminCounters counters_;
    std::array<QLabel*, 4> labels_{};
    std::array<QMenu*, 5> menus_{};
    QString lastError_;
};
