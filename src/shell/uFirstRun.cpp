#include "shell/uFirstRun.h"

#include "shell/uPrompts.h"
#include "shell/uSite.h"
#include "util/uFiles.h"
#include "util/uSettingsSchema.h"

#include <QSettings>

namespace firstrun {

namespace {
const QString kStartPage = setting::Key(setting::kHomePageAsked);
const QString kStartUpdate = setting::Key(setting::kUpdateOffered);

// Writes the one-time mark key; false when the store cannot keep it (read-only or unwritable file), so
// that the one-time question is skipped rather than asked again at every start.
bool Remember(QSettings& settings, const QString& key) {
    if (!settings.isWritable())
        return false;
    settings.setValue(key, 1);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
} // namespace

QString BrowserHomePageKey() {
    return setting::Key(setting::kBrowserHomePage);
}

QString HomePagePromptText() {
    return QStringLiteral(
               "\"Velomar. Недвижимость\".\r\n"
               "Справочный информационный каталог о строительных материалах и технологиях.\r\n"
               "Содержит каталог строительных и смежных организаций, нормативные документы ГОСТы и "
               "СНиПы, информацию о строящихся обьектах и застройщиках, правовую информацию о "
               "недвижимости.\r\n") +
           QStringLiteral("Установить ") + site::Name() + QStringLiteral(" как домашнею страницу.");
}

void HomePagePrompt(QSettings& settings, Prompts& prompts) {
    try {
        if (settings.contains(kStartPage))
            return;
        if (!Remember(settings, kStartPage))
            return;
        if (prompts.InformationOkCancel(HomePagePromptText())) {
            settings.setValue(BrowserHomePageKey(), site::Address());
            settings.sync();
        }
    } catch (...) {
        // A settings store that fails skips the prompt.
    }
}

void UpdateOfferOnShow(QSettings& settings, UpdateOffer& update, Prompts& prompts,
                       const QString& programFolder) {
    try {
        if (settings.contains(kStartUpdate)) {
            // Offered before: again only when the user asked for an update at every start.
            if (!setting::Read(settings, setting::kUpdateAtStart))
                return;
        } else if (!Remember(settings, kStartUpdate)) {
            return;
        }
        update.TickFirstRunFeeds();
        if (GetDiskSpace(programFolder).freeForUser > 10) {
            update.StartAndShow();
        } else {
            prompts.Warning(QStringLiteral("Обновление программы невозможно."));
        }
    } catch (...) {
        // The offer is skipped; it is not made again.
    }
}

} // namespace firstrun
