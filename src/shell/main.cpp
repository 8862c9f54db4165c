#include "catalogue/uAddORG.h"
#include "catalogue/uNormativDOC.h"
#include "pages/web/WebPane.h"
#include "pages/web/WebScheme.h"
#include "shell/uApplication.h"
#include "shell/uMain.h"
#include "shell/uMainCore.h"
#include "shell/uMainPages.h"
#include "shell/uPrompts.h"
#include "shell/uStartTimer.h"
#include "shell/uUpdateOffer.h"
#include "tools/uListCSV.h"
#include "tools/uSQL.h"
#include "updater/uHttpGet.h"
#include "updater/uUpdate.h"
#include "updater/uUpdateSite.h"

#include <QSettings>

int main(int argc, char** argv) {
    StartTimer startTimer;
    webscheme::Register();
    // WebEngine shares its GL contexts with the widgets; this must be set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    VelomarApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velomar"));
    QCoreApplication::setApplicationName(QStringLiteral("Velomar"));

    QSettings settings;
    QtPrompts prompts;
    MainCore core({QCoreApplication::applicationDirPath() + QLatin1Char('/'),
                   CommandLine::FromProcess(argc, argv),
                   &settings,
                   &prompts,
                   {}});
    app.SetLog(&core.Logger());

    UpdateGetters getters;
    core.Hooks().createGetters = [&getters] { getters.Create(); };
    core.Hooks().freeGetters = [&getters] { getters.Free(); };

    TfMain fMain(core);
    prompts.SetParent(&fMain);
    startTimer.Watch(*fMain.WebBrowser(), core.Logger());
    fMain.FormCreate();
    TfCatalogORG fCatalogORG(&fMain);
    TfSQL fSQL(&fMain);
    TfNormativDOC fNormativDOC(&fMain);
    TfListCSV fListCSV(&fMain);
    const UpdateSite site = UpdateSite::Read(settings);
    UpdateRun::Options updateOptions;
    updateOptions.feedsBase = site.feeds;
    updateOptions.filesBase = site.files;
    TfUpdate fUpdate(
        core.Context(), getters, updateOptions,
        [&core, &fMain] { fMain.Pages().Trees().Lodi(*DBCrate(core.ZConnection()), 3); }, &fMain);
    DialogUpdateOffer updateOffer(fUpdate);
    fMain.SetUpdateOffer(&updateOffer);

    fMain.showMaximized();
    return app.exec();
}
