/*
 * Sets up the window's widget-free core: the constructor stores the options, supplies a desktop
 * handler when none is given and fills the shared context. The start-up then calls
 * ConfigureConnection before LoadTrees, which first checks through CheckDatabase that arch.db can
 * be read. At close, SaveTreesAtClose decides whether closing may go ahead.
 */
#include "shell/uMainCore.h"

#include "pages/web/WebProfile.h"
#include "shell/uPrompts.h"
#include "shell/uQtDesktop.h"
#include "util/uFiles.h"

MainCore::MainCore(Options options)
    : folder_(std::move(options.programFolder)), userFolder_(std::move(options.userFolder)),
      args_(std::move(options.commandLine)), log_(folder_, args_.IsLog(), std::move(options.clock)),
      settings_(options.settings), prompts_(options.prompts), leftBanner_(folder_),
      web_(std::make_unique<WebProfile>(folder_, &log_)) {
    // With no desktop passed in, the core creates and owns a QtDesktop; its warnings reach the
    // user only when prompts are set.
    if (!options.desktop) {
        // A file or address with nothing to open it is said in a warning, not left without an answer.
        ownDesktop_ = std::make_unique<QtDesktop>(folder_, &log_, [this](const QString& message) {
            if (prompts_)
                prompts_->Warning(message);
        });
        options.desktop = ownDesktop_.get();
    }
    context_.programFolder = folder_;
    // Administrator mode is read from the switches once, here; later switch lookups do not update
    // the context.
    context_.adminMode = IsEdit();
    context_.log = &log_;
    context_.db = &connection_;
    context_.desktop = options.desktop;
    hooks_.leftBannerLine = [this] { return leftBanner_.LeftBannerLine(); };
}

MainCore::~MainCore() = default;

void MainCore::ConfigureConnection() {
    connection_.SetDatabase(folder_ + QStringLiteral("arch.db"));
    WriteLog(QStringLiteral("13"));
    connection_.SetProtocol(QStringLiteral("sqlite-3"));
    WriteLog(QStringLiteral("14"));
    // The database is writable only in administrator mode.
    connection_.SetReadOnly(!IsEdit());
    WriteLog(QStringLiteral("15"));
}

bool MainCore::CheckDatabase() {
    try {
        std::unique_ptr<Query> query = DBCrate(connection_);
        // A file that is no database opens without complaint; reading its catalogue tells.
        query->Add(QStringLiteral("select count(*) from sqlite_master;"));
        query->Open();
        return true;
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        // A failure while showing the message is swallowed, so the check still returns false.
        try {
            prompts_->Error(QStringLiteral("Не удалось открыть базу данных: ") + connection_.Database() +
                            QLatin1Char('\n') + QString::fromUtf8(e.what()));
        } catch (...) {
        }
        return false;
    }
}

void MainCore::LoadTrees() {
    if (!CheckDatabase())
        return;
    try {
        std::unique_ptr<Query> query = DBCrate(connection_);
        // Without a loadTrees hook the database is still checked but the trees stay empty.
        if (hooks_.loadTrees)
            hooks_.loadTrees(*query);
    } catch (...) {
        // The trees stay empty.
    }
}

bool MainCore::SaveTreesAtClose() {
    if (!IsEdit() || !hooks_.saveTrees)
        return true;
    // A thrown error counts as a failed save. The loop repeats until a save succeeds or the user
    // chooses Discard or Cancel.
    for (;;) {
        bool saved = false;
        try {
            saved = hooks_.saveTrees();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("SaveTrees: ") + QString::fromUtf8(e.what()));
        } catch (...) {
        }
        if (saved)
            return true;
        switch (prompts_->AskAfterFailedSave(
            QStringLiteral("Правки деревьев каталога не сохранены. Повторить сохранение или закрыть "
                           "программу без сохранения?"))) {
        case Prompts::SaveChoice::Retry:
            continue;
        case Prompts::SaveChoice::Discard:
            WriteLog(QStringLiteral("SaveTrees: closed without saving"));
            return true;
        case Prompts::SaveChoice::Cancel:
            // False tells the caller to keep the window open.
            return false;
        }
    }
}
