/*
 * Switches the main window between the construction, exhibition and real-estate sections, each tab
 * setting section_, the side columns, the page in ctx_.display and the header pane. It also hands
 * the map program and browser pages to ctx_.desktop and opens the update window through the view.
 * Real-estate pages come from the Realty callbacks given to SetRealty and run through Guarded, so
 * a listing that throws is reported through onError_ or the log and does not escape the click.
 */
#include "shell/uSectionTabs.h"

#include "pages/AppContext.h"
#include "pages/Desktop.h"
#include "pages/uLinks.h"
#include "pages/uPageDisplay.h"
#include "pages/uTemplates.h"
#include "shell/uBanners.h"
#include "shell/uPrompts.h"
#include "shell/uSite.h"
#include "util/uLog.h"
#include "util/uPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// This tag in a loaded page is replaced by a folder: the program folder on the start page and
// header, the info folder on the exhibition page.
const QString kFilePath = QStringLiteral("<file_path>");

} // namespace

SectionTabs::SectionTabs(AppContext& ctx, BannerPanes& panes, SectionView& view, Prompts& prompts)
    : ctx_(ctx), panes_(panes), view_(view), prompts_(prompts) {}

void SectionTabs::ShowSidePanels(bool visible) {
    view_.SetSidePanelsVisible(visible);
}

QString SectionTabs::StartPageBody() const {
    const QString& folder = ctx_.programFolder;
    return ReplaceTag(LoadTextFile(folder + QStringLiteral("info\\start.htm"), ctx_.log, folder), kFilePath,
                      folder);
}

void SectionTabs::HeaderRewrite(const QString& file) {
    const QString& folder = ctx_.programFolder;
    // A header file that is not there leaves the header pane as it was.
    if (!StoredFileExists(folder + file, folder))
        return;
    panes_.webt1_write(ReplaceTag(LoadTextFile(folder + file, ctx_.log, folder), kFilePath, folder));
}

void SectionTabs::sBitBtn3Click() {
    section_ = Section::Construction;
    ShowSidePanels(true);
    ctx_.Web_Path.clear();
    const AnnouncedAddress address(ctx_.display, pageaddress::Home());
    ctx_.display->ShowPage(StartPageBody(), QString());
    HeaderRewrite(QStringLiteral("logos\\logo.htm"));
}

void SectionTabs::bTabFairClick() {
    section_ = Section::Fair;
    const QString& folder = ctx_.programFolder;
    const QString relative = QStringLiteral("info\\");
    // Links and sources are rewritten relative to "info\" and the tag is filled with this folder,
    // so the page's references point into the info folder.
    ctx_.Web_Path = folder + QStringLiteral("info/");
    ShowSidePanels(false);
    QString text = LoadTextFile(folder + QStringLiteral("info\\startfair.htm"), ctx_.log, folder);
    text = RewriteHref(RewriteSrc(text), relative);
    const AnnouncedAddress address(ctx_.display, pageaddress::Fair());
    ctx_.display->ShowBarePage(ReplaceTag(text, kFilePath, ctx_.Web_Path));
    HeaderRewrite(QStringLiteral("logos\\logo.htm"));
}

void SectionTabs::bTabNedvClick() {
    section_ = Section::Realty;
    // Unlike the exhibition tab, no folder is kept in Web_Path for the listing.
    ctx_.Web_Path.clear();
    ShowSidePanels(false);
    Guarded(
        realty_.showFirstPage); // a listing that fails leaves the page on screen; the header still changes
    HeaderRewrite(QStringLiteral("logosnedv\\logo.htm"));
}

void SectionTabs::sPanel1Click() {
    // The whole real-estate tab runs first, so its first listing and header are shown before the
    // catalogue is asked for.
    bTabNedvClick();
    view_.ShowNedvPressed();
    Guarded(realty_.showNewBuildings);
}

void SectionTabs::Guarded(const std::function<void()>& show) {
    // A callback not set yet (no SetRealty call) does nothing.
    if (!show)
        return;
    try {
        show();
    } catch (const std::exception& e) {
        // Only std::exception is caught; with neither an error handler nor a log, the error is
        // dropped.
        if (onError_)
            onError_(e);
        else if (ctx_.log)
            ctx_.log->WriteLog(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
}

QString SectionTabs::MapProgram() const {
    const QString& folder = ctx_.programFolder;
    // "map" wins when both exist; "map.exe" is taken only when it exists and "map" does not. With
    // neither, "map" is returned, so the reason and the warning name that one.
    if (!StoredFileExists(folder + QStringLiteral("map"), folder) &&
        StoredFileExists(folder + QStringLiteral("map.exe"), folder))
        return LocalPath(QStringLiteral("map.exe"), folder);
    return LocalPath(QStringLiteral("map"), folder);
}

QString SectionTabs::MapUnavailableReason() const {
    const QFileInfo program(ResolvePath(MapProgram(), ctx_.programFolder));
    const QString shown = QDir::toNativeSeparators(ctx_.programFolder);
    // Checked in order: a missing file is reported before a file that may not be run.
    if (!program.isFile())
        return QStringLiteral("Карта недоступна: в папке программы %1 нет программы карты (map или map.exe).")
            .arg(shown);
    if (!program.isExecutable())
        return QStringLiteral("Карта недоступна: программу карты %1 запускать не разрешено.")
            .arg(QDir::toNativeSeparators(program.filePath()));
    return QString();
}

bool SectionTabs::RunProgram(const QString& program) {
    // A missing desktop counts as a failed start.
    return ctx_.desktop && ctx_.desktop->StartProgram(program);
}

void SectionTabs::bTabMapClick() {
    const QString program = MapProgram();
    if (!RunProgram(program))
        prompts_.Warning(QStringLiteral("Программа карты не найдена или не запускается: ") +
                         QDir::toNativeSeparators(program));
}

void SectionTabs::imgSiteClick() {
    if (ctx_.desktop)
        ctx_.desktop->OpenUrl(site::Address());
}

void SectionTabs::sLabel7Click() {
    if (ctx_.desktop)
        ctx_.desktop->OpenUrl(LocalPath(QStringLiteral("info\\anketa.html"), ctx_.programFolder));
}

void SectionTabs::bUpdateClick() {
    // A free amount of 10 or less refuses the update without opening the window.
    if (diskSpace_(ctx_.programFolder).freeForUser <= 10) {
        prompts_.Warning(QStringLiteral("Обновление программы невозможно."));
        return;
    }
    view_.ShowUpdateWindow();
}

void SectionTabs::sLabel9Click() {
    ctx_.Web_Path.clear();
    // Unlike sBitBtn3Click, section_, the side columns and the header are left as they are.
    const AnnouncedAddress address(ctx_.display, pageaddress::Home());
    ctx_.display->ShowPage(StartPageBody(), QString());
}
