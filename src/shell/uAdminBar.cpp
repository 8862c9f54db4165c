/*
 * Wires the main window's administrator bar. The constructor finds the bar's labels and buttons by
 * name, connects the timer and lends the tree editor's save to the core's hooks. SetWindows and
 * SetPrompts hand in dialogs and prompts later. Setup attaches the menus and starts the counter
 * refresh once a second, and the destructor withdraws the save hook.
 */
#include "shell/uAdminBar.h"

#include "catalogue/uAdminMenus.h"
#include "catalogue/uCatalogueTrees.h"
#include "catalogue/uReLinkRazd.h"
#include "shell/uApplication.h"
#include "shell/uMainCore.h"
#include "util/uSettingsSchema.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QSettings>
#include <QTimer>
#include <QWidget>

AdminBar::AdminBar(MainCore& core, CatalogueTrees& trees, QWidget* pEdit, QTimer* timerINOadmin,
                   QWidget* window)
    : core_(core), trees_(trees), pEdit_(pEdit), timer_(timerINOadmin), window_(window), boxes_(window),
      prompts_(&boxes_), editor_(trees, core.ZConnection(), boxes_, &core.Logger()) {
    // A label or button that is not found stays null or unconnected; the timer skips null labels.
    for (int i = 0; i < 4; ++i)
        labels_[i] = pEdit_->findChild<QLabel*>(QStringLiteral("lInfo%1").arg(i + 1));
    if (auto* relink = pEdit_->findChild<QAbstractButton*>(QStringLiteral("sBitBtn1")))
        connect(relink, &QAbstractButton::clicked, this, &AdminBar::sBitBtn1Click);
    if (auto* showSql = pEdit_->findChild<QAbstractButton*>(QStringLiteral("sBitBtn2")))
        connect(showSql, &QAbstractButton::clicked, this, &AdminBar::sBitBtn2Click);
    connect(timer_, &QTimer::timeout, this, &AdminBar::TimerINOadminTimer);
    editor_.SetLockWaitMs(static_cast<int>(setting::Read(core_.Settings(), setting::kSaveLockWaitMs)));
    core_.Hooks().saveTrees = [this] { return editor_.SaveTrees(); };
}

AdminBar::~AdminBar() {
    // Withdrawn so that the core cannot call into an editor that no longer exists.
    core_.Hooks().saveTrees = nullptr;
}

void AdminBar::SetWindows(TfCatalogORG* fCatalogORG, TfNormativDOC* fNormativDOC, QDialog* fSQL) {
    editor_.SetDialogs(fCatalogORG, fNormativDOC);
    fSQL_ = fSQL;
}

void AdminBar::SetPrompts(EditPrompts& prompts) {
    prompts_ = &prompts;
    editor_.SetPrompts(prompts);
}

void AdminBar::Setup() {
    menus_ = AttachAdminMenus(editor_, trees_, window_);
    pEdit_->show();
    timer_->start(1000);
    counters_.bAdminINFOkeyt = true;
}

void AdminBar::sBitBtn1Click() {
    ReLinkRazd(core_.ZConnection(), *prompts_, &core_.Logger());
}

void AdminBar::sBitBtn2Click() {
    // Nothing happens until SetWindows has supplied a console.
    if (fSQL_)
        fSQL_->exec();
}

void AdminBar::TimerINOadminTimer() {
    try {
        // When no texts come back, the labels keep their last values.
        if (const auto texts = counters_.TimerINOadminTimer(core_.ZConnection())) {
            for (int i = 0; i < 4; ++i)
                if (labels_[i])
                    labels_[i]->setText((*texts)[i]);
        }
        // Cleared on success, so an error that returns after a good tick is logged again.
        lastError_.clear();
    } catch (const std::exception& e) {
        // Written like any error that escapes a handler, once while it repeats; the next tick tries again.
        const QString text = AppErrorText(e);
        if (text != lastError_)
            core_.WriteLog(text);
        lastError_ = text;
    }
}
