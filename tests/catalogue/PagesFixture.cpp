/*
 * Builds a temporary program folder for page tests. It creates an arch.db catalogue, copies the
 * real page templates from the source tree re-encoded as Windows-1251, writes a stub index
 * template, and then puts a PageDisplay over the recording pane through the shared context. The
 * Last helpers split the pane's last write at its first '|' into title and body, which matches the
 * stub's "<title_text>|<oher_text>" shape.
 */
#include "PagesFixture.h"

#include "util/uCodePage.h"

#include <QRegularExpression>

PagesFixture::PagesFixture() {
    folder = dir.path() + QLatin1Char('/');
    db = std::make_unique<CatalogueDb>(folder + QStringLiteral("arch.db"));
    for (const char* name : {"item.htm", "itemlogo.htm", "fullitem.htm"}) {
        QFile source(QStringLiteral(VELOMAR_SOURCE_DIR "/data/folder/info/") + QLatin1String(name));
        source.open(QIODevice::ReadOnly);
        WriteFile(QStringLiteral("info/") + QLatin1String(name), QString::fromUtf8(source.readAll()));
    }
    WriteFile(QStringLiteral("info/index.htm"), QStringLiteral("<title_text>|<oher_text>"));
    ctx.programFolder = folder;
    ctx.db = &db->Db();
    // The display is built from ctx first, and only then is it stored back into ctx.display.
    display = std::make_unique<PageDisplay>(pane, ctx);
    ctx.display = display.get();
}

void PagesFixture::WriteFile(const QString& relative, const QString& text) {
    const QString path = folder + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(cp1251::Encode(text));
}

QString PagesFixture::LastBody() const {
    // A section from 1 with no end keeps everything after the first '|', so a body that itself
    // holds '|' stays whole.
    return pane.writes.isEmpty() ? QString() : pane.writes.last().section(QLatin1Char('|'), 1);
}

QString PagesFixture::LastTitle() const {
    return pane.writes.isEmpty() ? QString() : pane.writes.last().section(QLatin1Char('|'), 0, 0);
}

QStringList PagesFixture::ListedIds() const {
    QStringList ids;
    // Ids come out in the order their links appear in the body, with duplicates kept.
    static const QRegularExpression link(QStringLiteral("href=\"<idorg>(\\d+)\""));
    for (auto it = link.globalMatch(LastBody()); it.hasNext();)
        ids << it.next().captured(1);
    return ids;
}
