/*
 * The update dialog. The constructor builds the feed boxes, log, gauge, transfer line and buttons,
 * then creates the UpdateRun with this window as its UpdateView, which the run drives through the
 * private overrides. Clicks go through BeginRun, then the run, then WatchRun. RunFinished, reached
 * by both RunEnded and DownloadsEnded, writes the closing lines once nothing remains. summaryDue_
 * lets RunOver be emitted once per run, either there or from bStopClick. A half-second timer feeds
 * the TransferMeter while the run goes on.
 */
#include "updater/uUpdate.h"

#include "updater/uUpdateTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

TfUpdate::TfUpdate(AppContext& context, UpdateGetters& getters, UpdateRun::Options options,
                   std::function<void()> reloadArticleTree, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fUpdate"));
    setWindowTitle(updtext::WindowTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    auto* boxes = new QGridLayout;
    for (int n = 1; n <= 4; ++n) {
        auto* box = new QCheckBox(updtext::FeedCaption(n), this);
        box->setObjectName(QStringLiteral("sCheckBox%1").arg(n));
        // Two columns: feeds 1 and 2 fill row 0, and feeds 3 and 4 fill row 1 (n = 3 gives row 1,
        // column 0).
        boxes->addWidget(box, (n - 1) / 2, (n - 1) % 2);
        boxes_[n - 1] = box;
    }
    boxes_[0]->setChecked(true);
    layout->addLayout(boxes);

    rLog_ = new QPlainTextEdit(this);
    rLog_->setObjectName(QStringLiteral("rLog"));
    rLog_->setAccessibleName(QStringLiteral("Журнал обновления"));
    rLog_->setReadOnly(true);
    // A long line (a file's path, a cause) is read whole, wrapped at the window's width.
    rLog_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    rLog_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    rLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rLog_->setMinimumSize(300, 120);
    layout->addWidget(rLog_, 1);

    sGauge1_ = new QProgressBar(this);
    sGauge1_->setObjectName(QStringLiteral("sGauge1"));
    sGauge1_->setRange(0, gauge::kGaugeMax);
    sGauge1_->setValue(0);
    sGauge1_->setFormat(QStringLiteral("%p%"));
    sGauge1_->setTextVisible(true);
    layout->addWidget(sGauge1_);

    lTransfer_ = new QLabel(this);
    lTransfer_->setObjectName(QStringLiteral("lTransfer"));
    layout->addWidget(lTransfer_);
    transferTick_ = new QTimer(this);
    transferTick_->setInterval(500);
    connect(transferTick_, &QTimer::timeout, this, &TfUpdate::ShowTransfers);

    auto* buttons = new QHBoxLayout;
    bStart_ = new QPushButton(updtext::StartCaption(), this);
    bStart_->setObjectName(QStringLiteral("bStart"));
    bStop_ = new QPushButton(updtext::StopCaption(), this);
    bStop_->setObjectName(QStringLiteral("bStop"));
    bStop_->setEnabled(false);
    bClose_ = new QPushButton(updtext::CloseCaption(), this);
    bClose_->setObjectName(QStringLiteral("bClose"));
    bFromFile_ = new QPushButton(updtext::FromFileCaption(), this);
    bFromFile_->setObjectName(QStringLiteral("bFromFile"));
    bSaveEdition_ = new QPushButton(updtext::SaveEditionCaption(), this);
    bSaveEdition_->setObjectName(QStringLiteral("bSaveEdition"));
    bSaveEdition_->setEnabled(false);
    bSettings_ = new QPushButton(updtext::SettingsCaption(), this);
    bSettings_->setObjectName(QStringLiteral("bSettings"));
    bSettings_->setAccessibleName(QStringLiteral("Настройки"));
    bSettings_->hide();
    // With autoDefault off, no button turns into the dialog's default when it gets focus, so Enter
    // presses none of them.
    for (QPushButton* button : {bStart_, bFromFile_, bStop_, bClose_, bSaveEdition_, bSettings_})
        button->setAutoDefault(false);
    buttons->addWidget(bSaveEdition_);
    buttons->addWidget(bSettings_);
    buttons->addStretch(1);
    buttons->addWidget(bStart_);
    buttons->addWidget(bFromFile_);
    buttons->addWidget(bStop_);
    buttons->addWidget(bClose_);
    layout->addLayout(buttons);
    resize(640, 480);

    // The run reports through the UpdateView overrides; that base is private, so the cast is made
    // here, inside the class.
    run_ = std::make_unique<UpdateRun>(static_cast<UpdateView&>(*this), context, getters, std::move(options),
                                       std::move(reloadArticleTree));
    connect(bStart_, &QPushButton::clicked, this, &TfUpdate::bStartClick);
    // Both signals lead to RunFinished, which acts only on the later of the two.
    connect(run_.get(), &UpdateRun::RunEnded, this, &TfUpdate::RunFinished);
    connect(run_.get(), &UpdateRun::DownloadsEnded, this, &TfUpdate::RunFinished);
    connect(bClose_, &QPushButton::clicked, this, &TfUpdate::bCloseClick);
    connect(bStop_, &QPushButton::clicked, this, &TfUpdate::bStopClick);
    connect(bFromFile_, &QPushButton::clicked, this, &TfUpdate::bFromFileClick);
    connect(bSaveEdition_, &QPushButton::clicked, this, &TfUpdate::bSaveEditionClick);
    connect(run_.get(), &UpdateRun::EditionSaved, this, &TfUpdate::ShowSaveState);
    askBundle_ = [this] {
        return QFileDialog::getOpenFileName(this, updtext::BundleDialogTitle(), QString(),
                                            updtext::BundleFilter());
    };
    askSavePath_ = [this] {
        QString path =
            QFileDialog::getSaveFileName(this, updtext::BundleDialogTitle(),
                                         QStringLiteral("velomar-edition.velomar"), updtext::BundleFilter());
        // A name without a suffix gets ".velomar": "edition" becomes "edition.velomar", while
        // "edition.zip" is kept.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".velomar");
        return path;
    };
}

TfUpdate::~TfUpdate() = default;

void TfUpdate::SetSettingsOpener(std::function<void()> open) {
    openSettings_ = std::move(open);
    bSettings_->setVisible(static_cast<bool>(openSettings_));
    // Drops the earlier handler, so a second call does not connect the click twice.
    disconnect(bSettings_, &QPushButton::clicked, this, nullptr);
    connect(bSettings_, &QPushButton::clicked, this, [this] {
        // Given an empty function, the button is hidden and a click does nothing.
        if (openSettings_)
            openSettings_();
    });
}

bool TfUpdate::BeginRun() {
    // No separator, no clearing of failures and no change to summaryDue_, so the run under way
    // keeps its record.
    if (run_->Busy())
        return true; // the run says it is already under way
    if (std::none_of(std::begin(boxes_), std::end(boxes_),
                     [](const QCheckBox* box) { return box->isChecked(); })) {
        AddLog(updtext::NothingTicked());
        return false;
    }
    if (!rLog_->document()->isEmpty())
        AddLog(updtext::RunSeparator(QDateTime::currentDateTime()));
    // Cleared for each run, so the closing lines and RunOver count only this run's failures.
    run_->ClearFailures();
    summaryDue_ = true;
    return true;
}

void TfUpdate::WatchRun() {
    bSaveEdition_->setEnabled(false);
    // The meter restarts only when a run begins while the timer is idle; a start while an earlier
    // run's downloads go on keeps the same clock and totals.
    if (run_->Running() && !transferTick_->isActive()) {
        meter_.Reset();
        sinceStart_.start();
        transferTick_->start();
    }
}

void TfUpdate::bStartClick() {
    // The result is not needed: with nothing ticked, run_ is still asked and may fetch owed files,
    // but summaryDue_ stays false, so no closing lines follow.
    BeginRun();
    run_->bStartClick();
    WatchRun();
}

void TfUpdate::bFromFileClick() {
    const QString path = askBundle_ ? askBundle_() : QString();
    if (!path.isEmpty())
        StartFromFile(path);
}

void TfUpdate::StartFromFile(const QString& path) {
    if (!BeginRun()) {
        // Nothing ticked: RunOver(0, false) is emitted at once, so a run started with quitWhenOver
        // exits with code 0.
        emit RunOver(0, false);
        return;
    }
    run_->StartFromBundle(path);
    WatchRun();
}

void TfUpdate::OpenWithFile(const QString& path, bool quitWhenOver) {
    if (quitWhenOver)
        connect(this, &TfUpdate::RunOver, qApp,
                [](int failures, bool stopped) { QCoreApplication::exit(ExitCode(failures, stopped)); });
    // Deferred to the event loop, because QCoreApplication::exit does nothing while no event loop
    // is running.
    QTimer::singleShot(0, this, [this, path] {
        show();
        raise();
        activateWindow();
        StartFromFile(path);
    });
}

void TfUpdate::bSaveEditionClick() {
    if (run_->Running() || run_->Saving())
        return;
    const QString path = askSavePath_ ? askSavePath_() : QString();
    if (path.isEmpty())
        return;
    // Stays disabled until EditionSaved brings ShowSaveState.
    bSaveEdition_->setEnabled(false);
    run_->SaveEdition(path);
}

void TfUpdate::ShowSaveState() {
    bSaveEdition_->setEnabled(run_->CanSaveEdition() && !run_->Running() && !run_->Saving());
}

void TfUpdate::bStopClick() {
    // Cleared before Stop, so a RunEnded that Stop emits finds nothing due in RunFinished; RunOver
    // then reports stopped = true instead of closing lines.
    const bool due = summaryDue_;
    summaryDue_ = false;
    run_->Stop();
    if (due)
        emit RunOver(static_cast<int>(run_->Failures().size()), true);
}

void TfUpdate::RunFinished() {
    // The feeds are done; downloads may still be going on, and then their end closes the run.
    if (!summaryDue_ || run_->Busy() || run_->TimerLoadFile().isActive())
        return;
    summaryDue_ = false;
    // The summary and the failures again, from the run's records.
    for (const QString& line : updtext::ClosingLines(run_->Failures()))
        AddLog(line);
    if (const QString notUpdated = run_->NotUpdatedLine(); !notUpdated.isEmpty())
        AddLog(notUpdated);
    ShowSaveState();
    emit RunOver(static_cast<int>(run_->Failures().size()), false);
}

void TfUpdate::ShowTransfers() {
    std::vector<TransferMeter::Transfer> transfers;
    for (const HttpGet* getter : run_->Transfers())
        transfers.push_back({getter, getter->WireBytes(), getter->AnnouncedBytes()});
    // Milliseconds since WatchRun started the meter.
    meter_.Take(transfers, sinceStart_.elapsed());
    lTransfer_->setText(meter_.Text());
    // The first tick after the run ends clears the line and stops the timer.
    if (!run_->Running()) {
        transferTick_->stop();
        lTransfer_->clear();
    }
}

void TfUpdate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Opened again, the log shows its newest lines.
    rLog_->verticalScrollBar()->setValue(rLog_->verticalScrollBar()->maximum());
    // Centred when first shown, unless it was placed before (its kept geometry); then where it was left.
    if (testAttribute(Qt::WA_Moved))
        return;
    // Falls back to the primary screen when the dialog has none yet. For an available centre of
    // (960, 520) and a rect centre of (320, 240), the dialog moves to (640, 280).
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QStringList TfUpdate::LogLines() const {
    const QString text = rLog_->toPlainText();
    // An empty log gives no lines, where split would give one empty line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool TfUpdate::FeedChecked(int n) const {
    // n counts from 1, as the feeds do; only 1 to 4 name a box.
    return boxes_[n - 1]->isChecked();
}

void TfUpdate::SetFeedChecked(int n, bool checked) {
    boxes_[n - 1]->setChecked(checked);
}

void TfUpdate::SetStartEnabled(bool enabled) {
    // Both starting buttons are enabled and disabled together.
    bStart_->setEnabled(enabled);
    bFromFile_->setEnabled(enabled);
}

void TfUpdate::SetStopEnabled(bool enabled) {
    bStop_->setEnabled(enabled);
}

int TfUpdate::Gauge() const {
    return sGauge1_->value();
}

void TfUpdate::SetGauge(int value) {
    sGauge1_->setValue(value);
}

void TfUpdate::AddLog(const QString& line) {
    // Every line, whatever names of the site it carries, stays one line.
    rLog_->appendPlainText(updtext::OneLine(line));
    // Scrolls to the bottom after each line, so the newest line stays in view.
    rLog_->verticalScrollBar()->setValue(rLog_->verticalScrollBar()->maximum());
}
