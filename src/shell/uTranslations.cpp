#include "shell/uTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

QtTranslations::QtTranslations(const QString& folder) {
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // "qt" gathers the translations of Qt's modules (qtbase with the dialogs and the print preview);
    // the web engine's context menus have a file of their own.
    for (const QString& name : {QStringLiteral("qt"), QStringLiteral("qtwebengine")}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), name, QStringLiteral("_"), dir) &&
            QCoreApplication::installTranslator(translator.get()))
            translators_.push_back(std::move(translator));
    }
}

QtTranslations::~QtTranslations() {
    for (const auto& translator : translators_)
        QCoreApplication::removeTranslator(translator.get());
}
