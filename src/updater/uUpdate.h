#pragma once

// The update window `TfUpdate` (unit uUpdate): the four feed boxes, the log, the gauge and the two
// buttons over the update run.

#include "updater/uTransferMeter.h"
#include "updater/uUpdateRun.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Created once and kept until the program ends, so that the log and the boxes survive each showing.
// "Закрыть" only hides it: requests, downloads and unpacking go on, and the log goes on growing.
// "Стоп", enabled while a run goes on, ends the run at once. The window may be resized; the log wraps
// its long lines. Under the gauge, while something is fetched: the bytes received of those announced,
// the rate and the time left. A run's closing lines list each of its failures again, with the cause; when
// none of them reached the site, they say where its address is changed, and "Настройки..." opens it.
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
    // "Стоп": the run's last line is then "Обновление остановлено.", with no summary after it.
    void bStopClick();
    // "Из файла...": asks for an edition bundle (AskBundle), then StartFromFile.
    void bFromFileClick();
    // As "Старт", from the edition bundle at `path` in place of the site.
    void StartFromFile(const QString& path);
    // "velomar --update-from FILE [--quit]": once the event loop runs, shows the window and updates from
    // FILE; with quitWhenOver the application then exits, with 0 when the run had no error and was not
    // stopped, else 1.
    void OpenWithFile(const QString& path, bool quitWhenOver);
    // The exit code of such a run as RunOver reports it: 0 with no error and not stopped, else 1.
    static int ExitCode(int failures, bool stopped) { return failures == 0 && !stopped ? 0 : 1; }
    // "Сохранить издание в файл...": asks where (AskSavePath), then writes the edition the last online
    // run verified.
    void bSaveEditionClick();
    // The file dialogs (tests give paths of their own); an empty answer is a cancel.
    void SetFileDialogs(std::function<QString()> askBundle, std::function<QString()> askSavePath) {
        askBundle_ = std::move(askBundle);
        askSavePath_ = std::move(askSavePath);
    }
    UpdateRun& Run() { return *run_; }
    // "Настройки...": opens the settings window (the site's address, the proxy), shown once given.
    void SetSettingsOpener(std::function<void()> open);
    QPushButton* bSettings() const { return bSettings_; }

    QCheckBox* sCheckBox(int n) const { return boxes_[n - 1]; }
    QPlainTextEdit* rLog() const { return rLog_; }
    QProgressBar* sGauge1() const { return sGauge1_; }
    QPushButton* bStart() const { return bStart_; }
    QPushButton* bClose() const { return bClose_; }
    QPushButton* bStop() const { return bStop_; }
    QPushButton* bFromFile() const { return bFromFile_; }
    QPushButton* bSaveEdition() const { return bSaveEdition_; }
    // The line under the gauge: what the transfers in flight have received, rate and time left.
    QLabel* lTransfer() const { return lTransfer_; }
    // The log's lines.
    QStringList LogLines() const;

signals:
    // A run is over: its closing lines name `failures` (0: it had no error), or it was stopped.
    void RunOver(int failures, bool stopped);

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
    // Writes the closing lines of the run (updtext::ClosingLines of its failures) once everything it
    // started has ended.
    void RunFinished();
    // The line under the gauge, while the run goes on.
    void ShowTransfers();
    // What "Старт" and "Из файла..." do first: the separator, a fresh record; false with nothing ticked.
    bool BeginRun();
    // The meter of the transfers, once a run goes on.
    void WatchRun();
    // "Сохранить издание в файл..." is enabled after a verified online run, while nothing runs.
    void ShowSaveState();

    QPushButton* bStop_ = nullptr;
    QPushButton* bFromFile_ = nullptr;
    QPushButton* bSaveEdition_ = nullptr;
    QPushButton* bSettings_ = nullptr;
    std::function<void()> openSettings_;
    std::function<QString()> askBundle_;
    std::function<QString()> askSavePath_;
    QLabel* lTransfer_ = nullptr;
    QTimer* transferTick_ = nullptr;
    QElapsedTimer sinceStart_;
    TransferMeter meter_;
    std::unique_ptr<UpdateRun> run_;
    bool summaryDue_ = false; // a run was started and has not been summed up
};
