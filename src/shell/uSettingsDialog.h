#pragma once

// The settings window `TfSettings` (unit uSettingsDialog): the update's site, proxy, limits and
// certificates, the update at start and the default zoom, over SettingsValues.

#include "shell/uSettingsValues.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;
class SiteCheck;

// Each field is checked as it is typed: a field that cannot be saved is marked, the reason stands beside
// "Сохранить", and "Сохранить" is disabled. "Сохранить" writes every value to the settings store and
// closes the window; the update takes them at its next run, the main pane its zoom at once (Saved).
// "Проверить" asks the site through the proxy as typed (SiteCheck) and says what failed, or that it
// worked; the window goes on meanwhile.
class TfSettings : public QDialog {
    Q_OBJECT
public:
    TfSettings(QSettings& settings, QWidget* parent = nullptr);
    ~TfSettings() override;

    // Fills the fields from the settings store.
    void Load();
    // Load, then shows the window modally.
    void ShowModal();
    // The values as the fields hold them.
    const SettingsValues& Values() const { return values_; }
    // The certificate file's chooser (tests give a path of their own); an empty answer is a cancel.
    void SetFileDialog(std::function<QString()> askCaFile) { askCaFile_ = std::move(askCaFile); }
    // How long "Проверить" waits (Update/CheckSeconds, read by Load; tests set their own).
    void SetCheckTimeout(int ms) { checkTimeoutMs_ = ms; }

    void bSaveClick();
    void bCheckClick();
    void bCaFileClick();

    QLineEdit* eFeeds() const { return eFeeds_; }
    QLineEdit* eFiles() const { return eFiles_; }
    QLineEdit* eMirrors() const { return eMirrors_; }
    QComboBox* cbProxyMode() const { return cbProxyMode_; }
    QLineEdit* eProxy() const { return eProxy_; }
    QPushButton* bCheck() const { return bCheck_; }
    QLabel* lCheck() const { return lCheck_; }
    QCheckBox* cbAtStart() const { return cbAtStart_; }
    QLineEdit* eCaFile() const { return eCaFile_; }
    QSpinBox* seZoom() const { return seZoom_; }
    QPushButton* bSave() const { return bSave_; }
    QPushButton* bCancel() const { return bCancel_; }
    QLabel* lProblem() const { return lProblem_; }

signals:
    // The values were written to the settings store.
    void Saved();
    // "Проверить" has ended (lCheck holds the words).
    void CheckDone(bool ok);

private:
    QSpinBox* Spin(const char* name, SettingsValues::Field field, const QString& caption);
    // The fields into values_, then the marks, the reason and "Сохранить".
    void Take();
    void ShowProblems();

    QSettings& settings_;
    SettingsValues values_;
    bool filling_ = false; // Load fills the fields: no Take for each of them
    std::function<QString()> askCaFile_;
    int checkTimeoutMs_ = 0;
    SiteCheck* check_ = nullptr;

    QLineEdit* eFeeds_ = nullptr;
    QLineEdit* eFiles_ = nullptr;
    QLineEdit* eMirrors_ = nullptr;
    QComboBox* cbProxyMode_ = nullptr;
    QLineEdit* eProxy_ = nullptr;
    QPushButton* bCheck_ = nullptr;
    QLabel* lCheck_ = nullptr;
    QCheckBox* cbAtStart_ = nullptr;
    std::vector<std::pair<SettingsValues::Field, QSpinBox*>> spins_;
    QLineEdit* eCaFile_ = nullptr;
    QPushButton* bCaFile_ = nullptr;
    QSpinBox* seZoom_ = nullptr;
    QLabel* lProblem_ = nullptr;
    QPushButton* bSave_ = nullptr;
    QPushButton* bCancel_ = nullptr;
};
