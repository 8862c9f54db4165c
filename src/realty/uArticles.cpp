/*
 * Builds and shows two kinds of pages from the program's info folder. The first is an article read
 * from the content table and placed in the itemstat template. The second is a named file from the
 * info folder itself. Both replace the <file_path> tag with the program folder and hand the result
 * to ShowDomPage with the flag false.
 */
#include "realty/uArticles.h"

#include "database/uDatabase.h"
#include "pages/AppContext.h"
#include "pages/uPageDisplay.h"
#include "pages/uTemplates.h"
#include "realty/uRealtyText.h"
#include "util/uFiles.h"
#include "util/uLog.h"
#include "util/uPaths.h"

#include <exception>

// When no row has the id, the template's <item_title> and <item_text> tags are left unreplaced.
// introtext and fulltext are joined without a separator before their margins are removed.
QString Articles::ComposeArticle(const QString& id) const {
    const QString folder = context_.programFolder;
    QString page = LoadTextFile(folder + QStringLiteral("info\\dom\\itemstat.htm"), context_.log, folder);
    page = ReplaceTag(page, QStringLiteral("<file_path>"), folder);

    auto query = DBCrate(*context_.db);
    query->Add(QStringLiteral("select * from jos_db2_content where id = ?;"));
    query->Open({id});
    if (!query->Eof()) {
        page = ReplaceTag(page, QStringLiteral("<item_title>"), query->FieldByName(QStringLiteral("title")));
        // A missing part is no text: the other part is still shown.
        const QString text =
            query->FieldByName(QStringLiteral("introtext")) + query->FieldByName(QStringLiteral("fulltext"));
        page = ReplaceTag(page, QStringLiteral("<item_text>"), realty::RemoveMargins(text));
    }
    query->Close();
    return page;
}

QString Articles::ComposeDomFile(const QString& name) const {
    const QString folder = context_.programFolder;
    const QString path = folder + QStringLiteral("info\\") + name;
    // A name that would lead out of info is logged and yields an empty string, which ShowDomFile
    // still passes to ShowDomPage.
    if (!InsideFolder(path, folder + QStringLiteral("info/"))) {
        if (context_.log)
            context_.log->WriteLog(QStringLiteral("dom_file outside info: ") + name);
        return QString();
    }
    const QString text = LoadTextFile(path, context_.log, folder);
    return ReplaceTag(text, QStringLiteral("<file_path>"), folder);
}

void Articles::ShowArticle(const QString& id) {
    QString page;
    // A database or file error is logged here and ShowDomPage is not called.
    try {
        page = ComposeArticle(id);
    } catch (const std::exception& e) {
        if (context_.log)
            context_.log->WriteLog(QStringLiteral("article ") + id + QStringLiteral(": ") +
                                   QString::fromUtf8(e.what()));
        return;
    }
    context_.display->ShowDomPage(page, false);
}

void Articles::ShowDomFile(const QString& name) {
    context_.display->ShowDomPage(ComposeDomFile(name), false);
}
