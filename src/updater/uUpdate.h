#pragma once

// The update window `TfUpdate` (unit uUpdate): the four feed boxes, the log, the gauge and the two
// buttons over the update run.

#include "updater/uUpdateRun.h"

#include <QDateTime>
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

    // "Старт": the ticked feeds; with none ticked the log says so. A run after an earlier one starts
    // below a separator line; every run ends with a summary line.
    void bStartClick();
    void bCloseClick() { hide(); }
    // A stopped run ends with the stop's line, never with a summary that calls it complete.
    void bStopClick() {
        summaryDue_ = false;
        run_->Stop();
    }
    UpdateRun& Run() { return *run_; }

    QCheckBox* sCheckBox(int n) const { return boxes_[n - 1]; }
    QPlainTextEdit* rLog() const { return rLog_; }
    QProgressBar* sGauge1() const { return sGauge1_; }
    QPushButton* bStart() const { return bStart_; }
    QPushButton* bClose() const { return bClose_; }
    QPushButton* bStop() const { return bStop_; }
    // The log's lines.
    QStringList LogLines() const;

    // The window's own log lines: "Старт" with nothing ticked, the line between two runs, the end of a
    // run with the number of failures it logged.
    static QString NothingTicked();
    static QString RunSeparator(const QDateTime& start);
    static QString RunSummary(int failures);
    // Whether a log line reports a failure.
    static bool IsFailure(const QString& line);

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
    // Writes the summary of the run once everything it started has ended.
    void RunFinished();

    QPushButton* bStop_ = nullptr;
    std::unique_ptr<UpdateRun> run_;
    int runFirstLine_ = 0;    // where the current run's lines start in the log
    bool summaryDue_ = false; // a run was started and has not been summed up
};
