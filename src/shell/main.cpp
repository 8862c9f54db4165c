#include "catalogue/uAddORG.h"
#include "catalogue/uNormativDOC.h"
#include "pages/web/WebPane.h"
#include "pages/web/WebScheme.h"
#include "shell/uAdminBar.h"
#include "shell/uAppIcon.h"
#include "shell/uApplication.h"
#include "shell/uBrowsing.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "shell/uProgramFolder.h"
#include "shell/uPrompts.h"
#include "shell/uQuietTerminal.h"
#include "shell/uRendering.h"
#include "shell/uSettingsDialog.h"
#include "shell/uSingleInstance.h"
#include "shell/uStartTimer.h"
#include "shell/uTranslations.h"
#include "shell/uUpdateOffer.h"
#include "shell/uWindowState.h"
#include "shell/uZoom.h"
#include "tools/uListCSV.h"
#include "tools/uSQL.h"
#include "updater/uHttpGet.h"
#include "updater/uUpdate.h"
#include "updater/uUpdateSite.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

// A later start's arguments in the running window: the window comes forward, and an edition bundle it
// names is taken as "velomar --update-from FILE" takes it. With "--quit" that start waits for the run's
// exit code; this window stays.
void TakeHandedStart(HandedStart& start, WindowState& window, TfUpdate& update) {
    window.BringForward();
    const QString bundle = CommandLine(start.Args()).UpdateFrom();
    if (bundle.isEmpty())
        return;
    if (start.Waits())
        QObject::connect(
            &update, &TfUpdate::RunOver, &start,
            [&start](int failures, bool stopped) { start.Finish(TfUpdate::ExitCode(failures, stopped)); },
            Qt::SingleShotConnection);
    update.OpenWithFile(QDir(start.WorkingFolder()).absoluteFilePath(bundle), false);
}

} // namespace

int main(int argc, char** argv) {
    StartTimer startTimer;
    // Chromium and Qt write to the terminal only when asked ("/log" or VELOMAR_DIAGNOSTICS).
    quiet::QuietTerminal(CommandLine::FromProcess(argc, argv));
    webscheme::Register();
    // The panes drawn in software where there is no GPU; else WebEngine shares its GL contexts with the
    // widgets, which must be set before the application exists.
    const rendering::Applied drawing = rendering::ApplyBeforeApplication();
    VelomarApplication app(argc, argv);
    // Before the first pane: the display's GL, where only it can tell.
    rendering::ApplyAfterApplication(drawing);
    const QtTranslations qtTranslations; // Qt's own buttons and dialogs in Russian
    QCoreApplication::setOrganizationName(QStringLiteral("Velomar"));
    QCoreApplication::setApplicationName(QStringLiteral("Velomar"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velomar"));
    QApplication::setWindowIcon(AppIcon());

    // One window per installed or portable program: a later start hands its arguments to the running one.
    const CommandLine commandLine = CommandLine::FromProcess(argc, argv);
    SingleInstance instance(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                            QCoreApplication::applicationDirPath());
    if (instance.Claim(commandLine.Args(), QDir::currentPath()) == SingleInstance::Role::Handed)
        return commandLine.UpdatesAndQuits() ? instance.WaitForExitCode() : 0;

    QSettings settings;
    QtPrompts prompts;
    // Beside the executable when it may write there; an installed program works in the user's copy.
    const ProgramFolderChoice folder = ChooseProgramFolder(RunningFolderPlaces());
    if (!folder.error.isEmpty())
        prompts.Warning(QStringLiteral("Не удалось подготовить папку данных пользователя: ") + folder.error +
                        QStringLiteral("\nКаталог открыт только для чтения: ") + folder.folder);
    MainCore::Options options{folder.folder, commandLine, &settings, &prompts, {}};
    options.userFolder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); // favourites, history
    MainCore core(std::move(options));
    app.SetLog(&core.Logger());

    UpdateGetters getters;
    core.Hooks().createGetters = [&getters] { getters.Create(); };
    core.Hooks().freeGetters = [&getters] { getters.Free(); };

    TfMain fMain(core);
    prompts.SetParent(&fMain);
    startTimer.Watch(*fMain.WebBrowser(), core.Logger());
    fMain.FormCreate();
    TfCatalogORG fCatalogORG(&fMain);
    TfSQL fSQL(core.ProgramFolder() + QStringLiteral("arch.db"), &fMain);
    TfNormativDOC fNormativDOC(&fMain);
    TfListCSV fListCSV(core.ZConnection(), core.IsEdit(), &core.Logger(), &fMain);
    fMain.SetListCSV(&fListCSV);
    const UpdateSite site = UpdateSite::Read(settings);
    UpdateRun::Options updateOptions;
    updateOptions.feedsBase = site.feeds;
    updateOptions.filesBase = site.files;
    updateOptions.archiveLimits = ArchiveLimits::Read(settings);
    updateOptions.limits = UpdateLimits::Read(settings);
    updateOptions.validators = ValidatorStore(&settings);
    updateOptions.caFile = site.caFile;
    updateOptions.mirrors = site.mirrors;
    updateOptions.proxy = ProxyChoice::Read(settings);
    updateOptions.settings = &settings; // what the settings window saves holds from the next run on
    updateOptions.trust = EditionTrust::Read(
        settings, QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velomar/keys"),
        [&core](const QString& line) { core.Logger().WriteLog(line); });
    TfUpdate fUpdate(
        core.Context(), getters, updateOptions,
        [&fMain, &core] { fMain.Pages().Trees().ReloadAfterUpdate(core.ZConnection(), 3); }, &fMain);
    // The update window's size and place, kept as the main window's are.
    WindowState updateState(fUpdate, settings, WindowState::UpdateGeometryKey());
    fMain.Admin().SetWindows(&fCatalogORG, &fNormativDOC, &fSQL);
    // "Настройки", from the main window and from the update window; a zoom saved applies at once.
    TfSettings fSettings(settings, &fMain);
    QObject::connect(&fSettings, &TfSettings::Saved, &fMain, [&fMain] { fMain.Browsing().Zoom().Reload(); });
    const auto openSettings = [&fSettings] { fSettings.ShowModal(); };
    fMain.SetSettingsOpener(openSettings);
    fUpdate.SetSettingsOpener(openSettings);
    DialogUpdateOffer updateOffer(fUpdate);
    fMain.SetUpdateOffer(&updateOffer);

    // "velomar --update-from FILE [--quit]", and a double-click on an edition bundle.
    if (const QString bundle = commandLine.UpdateFrom(); !bundle.isEmpty()) {
        fMain.SkipFirstRunOffer();
        fUpdate.OpenWithFile(bundle, commandLine.QuitAfterUpdate());
    }

    // Where the user left it; maximised on first start.
    WindowState windowState(fMain, settings);
    windowState.Show();
    QObject::connect(&instance, &SingleInstance::Arrived, &fMain,
                     [&](HandedStart* start) { TakeHandedStart(*start, windowState, fUpdate); });
    return app.exec();
}
