#pragma once

// The update window `TfUpdate` (unit uUpdate): the four feed boxes, the log, the gauge and the two
// buttons over the update run.

#include "updater/uUpdateRun.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Created once and kept until the program ends, so that the log and the boxes survive each showing.
// "Закрыть" only hides it: requests, downloads and unpacking go on, and the log goes on growing.
// "Стоп", enabled while a run goes on, ends the run at once.
class TfUpdate : public QDialog, private UpdateView {
    Q_OBJECT
public:
    TfUpdate(AppContext& context, UpdateGetters& getters, UpdateRun::Options options,
             std::function<void()> reloadArticleTree, QWidget* parent = nullptr);
    ~TfUpdate() override;

    void bStartClick() { run_->bStartClick(); }
    void bCloseClick() { hide(); }
    void bStopClick() { run_->Stop(); }
    UpdateRun& Run() { return *run_; }

    QCheckBox* sCheckBox(int n) const { return boxes_[n - 1]; }
    QPlainTextEdit* rLog() const { return rLog_; }
    QProgressBar* sGauge1() const { return sGauge1_; }
    QPushButton* bStart() const { return bStart_; }
    QPushButton* bClose() const { return bClose_; }
    QPushButton* bStop() const { return bStop_; }
    // The log's lines.
    QStringList LogLines() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // UpdateView
    bool FeedChecked(int n) const override;
    void SetFeedChecked(int n, bool checked) override;
    void SetStartEnabled(bool enabled) override;
    void SetStopEnabled(bool enabled) override;
    int Gauge() const override;
    void SetGauge(int value) override;
    void AddLog(const QString& line) override;

    QCheckBox* boxes_[4] = {};
    QPlainTextEdit* rLog_ = nullptr;
    QProgressBar* sGauge1_ = nullptr;
    QPushButton* bStart_ = nullptr;
    QPushButton* bClose_ = nullptr;
    QPushButton* bStop_ = nullptr;
    std::unique_ptr<UpdateRun> run_;
};
