/*
 * Edits the update-site, proxy, limit, certificate and zoom settings stored in QSettings, in a
 * modal dialog. Load reads the stored values into values_ and into the widgets while filling_ is
 * set; after that every edit calls Take, which copies all widgets into values_ and lets
 * ShowProblems mark bad fields, list their reasons and enable Save only when there are none.
 * bSaveClick writes values_ and accepts, while bCheckClick hands the site and proxy on screen to
 * SiteCheck, whose Done signal re-enables the button and shows the outcome. Limit spin boxes are
 * listed in spins_ with their field, and Limit and Entry map that field to its member and its
 * range.
 */
#include "shell/uSettingsDialog.h"

#include "updater/uSiteCheck.h"
#include "util/uSettingsSchema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using Field = SettingsValues::Field;

// Gives the member of values that holds a limit field; any other field gives null. Each field the
// constructor passes to Spin is one of the six handled here, so the dereferences in Load and Take
// always reach a member.
qint64* Limit(SettingsValues& values, Field field) {
    switch (field) {
    case Field::MaxFeedMiB:
        return &values.maxFeedMiB;
    case Field::MaxFileMiB:
        return &values.maxFileMiB;
    case Field::MinRateBytes:
        return &values.minRateBytes;
    case Field::MinRateSeconds:
        return &values.minRateSeconds;
    case Field::MaxRunMiB:
        return &values.maxRunMiB;
    case Field::MaxRequestMinutes:
        return &values.maxRequestMinutes;
    default:
        return nullptr;
    }
}

// The stored entry whose least and most bound a limit's spin box; MaxFeedMiB has no case of its
// own and comes from the default branch, as would any other field.
const setting::Whole& Entry(Field field) {
    switch (field) {
    case Field::MaxFileMiB:
        return setting::kMaxFileMiB;
    case Field::MinRateBytes:
        return setting::kMinRateBytes;
    case Field::MinRateSeconds:
        return setting::kMinRateSeconds;
    case Field::MaxRunMiB:
        return setting::kMaxRunMiB;
    case Field::MaxRequestMinutes:
        return setting::kMaxRequestMinutes;
    default:
        return setting::kMaxFeedMiB;
    }
}

// The field's caption in the reason beside "Сохранить".
QString Caption(Field field) {
    switch (field) {
    case Field::Feeds:
        return QStringLiteral("Адрес сайта");
    case Field::Files:
        return QStringLiteral("Адрес файлов");
    case Field::Mirrors:
        return QStringLiteral("Зеркала");
    case Field::Proxy:
        return QStringLiteral("Прокси-сервер");
    case Field::CaFile:
        return QStringLiteral("Файл сертификатов");
    case Field::Zoom:
        return QStringLiteral("Масштаб");
    // All six limit fields share this caption, so the reasons of two bad limits begin with the
    // same word.
    default:
        return QStringLiteral("Предел");
    }
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& accessible,
                const QString& placeholder = {}) {
    // The edit is owned by parent; its object name makes it findable with findChild, and the
    // accessible name is what assistive tools announce.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(accessible);
    edit->setPlaceholderText(placeholder);
    return edit;
}

void Mark(QWidget* widget, bool bad) {
    // Both the "invalid" property and a pink background are set; an empty style sheet brings the
    // default look back.
    widget->setProperty("invalid", bad);
    widget->setStyleSheet(bad ? QStringLiteral("background-color: #ffd6d6;") : QString());
}

} // namespace

TfSettings::TfSettings(QSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setObjectName(QStringLiteral("dSettings"));
    setWindowTitle(QStringLiteral("Настройки"));
    setAccessibleName(QStringLiteral("Настройки"));
    setMinimumWidth(560);
    check_ = new SiteCheck(this);
    auto* layout = new QVBoxLayout(this);

    auto* site = new QGroupBox(QStringLiteral("Сайт обновлений"), this);
    auto* siteForm = new QFormLayout(site);
    eFeeds_ = Edit(site, "eFeeds", QStringLiteral("Адрес сайта обновлений"), QStringLiteral("http://..."));
    eFiles_ = Edit(site, "eFiles", QStringLiteral("Адрес файлов обновлений"), QStringLiteral("http://..."));
    eMirrors_ = Edit(site, "eMirrors", QStringLiteral("Зеркала сайта"),
                     QStringLiteral("адреса через точку с запятой"));
    siteForm->addRow(QStringLiteral("Адрес сайта:"), eFeeds_);
    siteForm->addRow(QStringLiteral("Адрес файлов:"), eFiles_);
    siteForm->addRow(QStringLiteral("Зеркала:"), eMirrors_);
    layout->addWidget(site);

    auto* proxy = new QGroupBox(QStringLiteral("Прокси-сервер"), this);
    auto* proxyForm = new QFormLayout(proxy);
    cbProxyMode_ = new QComboBox(proxy);
    cbProxyMode_->setObjectName(QStringLiteral("cbProxyMode"));
    cbProxyMode_->setAccessibleName(QStringLiteral("Способ соединения"));
    // The mode is stored as item data, so Load finds its row with findData and Take reads it back
    // with currentData, whatever the row order.
    cbProxyMode_->addItem(QStringLiteral("Системные настройки"), static_cast<int>(ProxyChoice::Mode::System));
    cbProxyMode_->addItem(QStringLiteral("Без прокси-сервера"), static_cast<int>(ProxyChoice::Mode::None));
    cbProxyMode_->addItem(QStringLiteral("Указанный прокси-сервер"),
                          static_cast<int>(ProxyChoice::Mode::Manual));
    eProxy_ = Edit(proxy, "eProxy", QStringLiteral("Адрес прокси-сервера"), QStringLiteral("host:port"));
    bCheck_ = new QPushButton(QStringLiteral("Проверить"), proxy);
    bCheck_->setObjectName(QStringLiteral("bCheck"));
    bCheck_->setAccessibleName(QStringLiteral("Проверить соединение с сайтом"));
    // Only "Сохранить" is the default button; Enter in an edit does not start a check.
    bCheck_->setAutoDefault(false);
    lCheck_ = new QLabel(proxy);
    lCheck_->setObjectName(QStringLiteral("lCheck"));
    lCheck_->setAccessibleName(QStringLiteral("Итог проверки"));
    lCheck_->setWordWrap(true);
    lCheck_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    proxyForm->addRow(QStringLiteral("Соединение:"), cbProxyMode_);
    proxyForm->addRow(QStringLiteral("Адрес:"), eProxy_);
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(bCheck_);
    checkRow->addWidget(lCheck_, 1);
    proxyForm->addRow(checkRow);
    layout->addWidget(proxy);

    cbAtStart_ = new QCheckBox(QStringLiteral("Обновлять каталог при каждом запуске"), this);
    cbAtStart_->setObjectName(QStringLiteral("cbAtStart"));
    cbAtStart_->setAccessibleName(QStringLiteral("Обновлять каталог при каждом запуске"));
    layout->addWidget(cbAtStart_);

    auto* limits = new QGroupBox(QStringLiteral("Пределы обновления"), this);
    auto* limitsForm = new QFormLayout(limits);
    limitsForm->addRow(
        QStringLiteral("Ответ сайта, МиБ:"),
        Spin("seMaxFeedMiB", Field::MaxFeedMiB, QStringLiteral("Наибольший ответ сайта, МиБ")));
    limitsForm->addRow(QStringLiteral("Один файл, МиБ:"),
                       Spin("seMaxFileMiB", Field::MaxFileMiB, QStringLiteral("Наибольший файл, МиБ")));
    limitsForm->addRow(QStringLiteral("Всё обновление, МиБ:"),
                       Spin("seMaxRunMiB", Field::MaxRunMiB, QStringLiteral("Наибольшее обновление, МиБ")));
    limitsForm->addRow(
        QStringLiteral("Наименьшая скорость, байт/с (0: нет):"),
        Spin("seMinRateBytes", Field::MinRateBytes, QStringLiteral("Наименьшая скорость, байт в секунду")));
    limitsForm->addRow(
        QStringLiteral("Скорость усредняется, с:"),
        Spin("seMinRateSeconds", Field::MinRateSeconds, QStringLiteral("Время усреднения скорости, секунд")));
    limitsForm->addRow(QStringLiteral("Один запрос, мин:"),
                       Spin("seMaxRequestMinutes", Field::MaxRequestMinutes,
                            QStringLiteral("Наибольшее время запроса, минут")));
    auto* caRow = new QHBoxLayout;
    eCaFile_ = Edit(limits, "eCaFile", QStringLiteral("Файл сертификатов"),
                    QStringLiteral("только системные сертификаты"));
    bCaFile_ = new QPushButton(QStringLiteral("Выбрать..."), limits);
    bCaFile_->setObjectName(QStringLiteral("bCaFile"));
    bCaFile_->setAccessibleName(QStringLiteral("Выбрать файл сертификатов"));
    bCaFile_->setAutoDefault(false);
    caRow->addWidget(eCaFile_, 1);
    caRow->addWidget(bCaFile_);
    limitsForm->addRow(QStringLiteral("Сертификаты (PEM):"), caRow);
    layout->addWidget(limits);

    auto* pages = new QFormLayout;
    seZoom_ = new QSpinBox(this);
    seZoom_->setObjectName(QStringLiteral("seZoom"));
    seZoom_->setAccessibleName(QStringLiteral("Масштаб страниц, процентов"));
    // setting::kZoom holds factors: its bounds times 100, rounded, give the percent range, so a
    // factor of 0.5 would show as 50 %.
    seZoom_->setRange(static_cast<int>(std::lround(setting::kZoom.least * 100)),
                      static_cast<int>(std::lround(setting::kZoom.most * 100)));
    seZoom_->setSuffix(QStringLiteral(" %"));
    seZoom_->setSingleStep(10);
    pages->addRow(QStringLiteral("Масштаб страниц:"), seZoom_);
    layout->addLayout(pages);

    auto* buttons = new QHBoxLayout;
    lProblem_ = new QLabel(this);
    lProblem_->setObjectName(QStringLiteral("lProblem"));
    lProblem_->setAccessibleName(QStringLiteral("Что мешает сохранить"));
    lProblem_->setWordWrap(true);
    lProblem_->setStyleSheet(QStringLiteral("color: #b00000;"));
    bSave_ = new QPushButton(QStringLiteral("Сохранить"), this);
    bSave_->setObjectName(QStringLiteral("bSave"));
    bSave_->setAccessibleName(QStringLiteral("Сохранить"));
    bSave_->setDefault(true);
    bCancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    bCancel_->setObjectName(QStringLiteral("bCancel"));
    bCancel_->setAccessibleName(QStringLiteral("Отмена"));
    bCancel_->setAutoDefault(false);
    buttons->addWidget(lProblem_, 1);
    buttons->addWidget(bSave_);
    buttons->addWidget(bCancel_);
    layout->addLayout(buttons);

    // Every text, mode, checkbox and zoom change runs Take, so the marks and reasons follow each
    // keystroke.
    for (QLineEdit* edit : {eFeeds_, eFiles_, eMirrors_, eProxy_, eCaFile_})
        connect(edit, &QLineEdit::textChanged, this, &TfSettings::Take);
    connect(cbProxyMode_, &QComboBox::currentIndexChanged, this, &TfSettings::Take);
    connect(cbAtStart_, &QCheckBox::toggled, this, &TfSettings::Take);
    connect(seZoom_, &QSpinBox::valueChanged, this, &TfSettings::Take);
    connect(bSave_, &QPushButton::clicked, this, &TfSettings::bSaveClick);
    // Cancel saves nothing; the edits left in values_ are replaced by the next Load.
    connect(bCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(bCheck_, &QPushButton::clicked, this, &TfSettings::bCheckClick);
    connect(bCaFile_, &QPushButton::clicked, this, &TfSettings::bCaFileClick);
    // Restores the button disabled in bCheckClick and colours the result green on success, red on
    // failure, before passing the outcome on as CheckDone.
    connect(check_, &SiteCheck::Done, this, [this](bool ok, const QString& text) {
        bCheck_->setEnabled(true);
        lCheck_->setStyleSheet(ok ? QStringLiteral("color: #006000;") : QStringLiteral("color: #b00000;"));
        lCheck_->setText(text);
        emit CheckDone(ok);
    });
    // The file dialog starts at the path already typed in eCaFile_.
    askCaFile_ = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Файл сертификатов"), eCaFile_->text(),
                                            QStringLiteral("Сертификаты (*.pem *.crt);;Все файлы (*)"));
    };
    // Load runs last, once every widget exists and is connected; its closing Take shows the
    // problems of the stored settings at once.
    Load();
}

TfSettings::~TfSettings() = default;

QSpinBox* TfSettings::Spin(const char* name, Field field, const QString& caption) {
    auto* spin = new QSpinBox(this);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setAccessibleName(caption);
    const setting::Whole& entry = Entry(field);
    // QSpinBox holds int, so a bound above INT_MAX is cut to INT_MAX; least is cast as it is.
    spin->setRange(static_cast<int>(entry.least), static_cast<int>(std::min<qint64>(entry.most, INT_MAX)));
    connect(spin, &QSpinBox::valueChanged, this, &TfSettings::Take);
    // This list is what Load, Take and ShowProblems walk over for the limits.
    spins_.emplace_back(field, spin);
    return spin;
}

void TfSettings::Load() {
    // A check left from an earlier showing is aborted and its result cleared before the stored
    // values come back.
    check_->Abort();
    bCheck_->setEnabled(true);
    lCheck_->clear();
    values_ = SettingsValues::Load(settings_);
    // The timeout is stored in seconds and kept in milliseconds: 30 becomes 30000.
    checkTimeoutMs_ = static_cast<int>(setting::Read(settings_, setting::kCheckSeconds) * 1000);
    // While filling_ is set, the change signals fired by the setters below are ignored by Take;
    // otherwise the first setText would copy the other, still old widgets into values_ and
    // overwrite the values just loaded.
    filling_ = true;
    eFeeds_->setText(values_.feeds);
    eFiles_->setText(values_.files);
    eMirrors_->setText(values_.mirrors);
    cbProxyMode_->setCurrentIndex(cbProxyMode_->findData(static_cast<int>(values_.proxyMode)));
    eProxy_->setText(values_.proxy);
    cbAtStart_->setChecked(values_.atStart);
    for (const auto& [field, spin] : spins_)
        spin->setValue(static_cast<int>(*Limit(values_, field)));
    eCaFile_->setText(values_.caFile);
    seZoom_->setValue(values_.zoomPercent);
    filling_ = false;
    // After filling, one Take copies the widgets, clamped values included, into values_ and shows
    // their problems.
    Take();
}

void TfSettings::ShowModal() {
    // Reloading on every showing drops edits left from a cancelled one.
    Load();
    exec();
}

void TfSettings::Take() {
    if (filling_)
        return;
    values_.feeds = eFeeds_->text();
    values_.files = eFiles_->text();
    values_.mirrors = eMirrors_->text();
    values_.proxyMode = static_cast<ProxyChoice::Mode>(cbProxyMode_->currentData().toInt());
    values_.proxy = eProxy_->text();
    values_.atStart = cbAtStart_->isChecked();
    for (const auto& [field, spin] : spins_)
        *Limit(values_, field) = spin->value();
    values_.caFile = eCaFile_->text();
    values_.zoomPercent = seZoom_->value();
    ShowProblems();
}

void TfSettings::ShowProblems() {
    const auto problems = values_.Problems();
    // A field is bad when any problem names it; one field may have several problems, each listed
    // below.
    auto bad = [&problems](Field field) {
        return std::any_of(problems.begin(), problems.end(),
                           [field](const auto& p) { return p.first == field; });
    };
    Mark(eFeeds_, bad(Field::Feeds));
    Mark(eFiles_, bad(Field::Files));
    Mark(eMirrors_, bad(Field::Mirrors));
    Mark(eProxy_, bad(Field::Proxy));
    Mark(eCaFile_, bad(Field::CaFile));
    for (const auto& [field, spin] : spins_)
        Mark(spin, bad(field));
    Mark(seZoom_, bad(Field::Zoom));
    QStringList lines;
    // One line per problem: a reason "X" for the proxy gives "Прокси-сервер: X.".
    for (const auto& [field, why] : problems)
        lines << Caption(field) + QStringLiteral(": ") + why + QLatin1Char('.');
    lProblem_->setText(lines.join(QLatin1Char('\n')));
    bSave_->setEnabled(problems.empty());
}

void TfSettings::bSaveClick() {
    // The widgets are read and checked once more; any problem leaves the dialog open with its
    // reasons already shown by Take.
    Take();
    if (!values_.Problems().empty())
        return;
    // A failed write keeps the dialog open with the reason in lProblem_; Saved is emitted only
    // after a successful write.
    if (!values_.Save(settings_)) {
        lProblem_->setText(QStringLiteral("Настройки не сохранены: файл настроек недоступен для записи."));
        return;
    }
    emit Saved();
    accept();
}

void TfSettings::bCheckClick() {
    // The check uses the values on screen, not the stored ones, so a site or proxy can be tried
    // before saving.
    Take();
    bCheck_->setEnabled(false);
    lCheck_->setStyleSheet(QString());
    lCheck_->setText(QStringLiteral("Проверка..."));
    // Only the certificate path is trimmed here; the site and proxy are passed as typed.
    check_->Start(values_.feeds, ProxyChoice{values_.proxyMode, values_.proxy}, values_.caFile.trimmed(),
                  checkTimeoutMs_);
}

void TfSettings::bCaFileClick() {
    // A cancelled file dialog gives an empty path, which leaves the edit as it was.
    const QString path = askCaFile_ ? askCaFile_() : QString();
    if (!path.isEmpty())
        eCaFile_->setText(path);
}
