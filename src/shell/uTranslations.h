#pragma once

// Qt's own texts in Russian: the buttons of message boxes, the file dialogs, the print preview and the
// web panes' menus.

#include <QString>
#include <QTranslator>
#include <memory>
#include <vector>

class QCoreApplication;

// Loads Qt's Russian translations (Debian's qt6-translations-l10n) and installs them in the application
// for as long as it lives. A missing translation leaves Qt's English texts.
class QtTranslations {
public:
    // folder: where the translation files are; Qt's own translation folder when empty.
    explicit QtTranslations(const QString& folder = QString());
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // The number of translation files installed.
    int Installed() const { return static_cast<int>(translators_.size()); }

private:
    std::vector<std::unique_ptr<QTranslator>> translators_;
};
