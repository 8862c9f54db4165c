#include "catalogue/uDocumentText.h"

#include "util/uFiles.h"
#include "util/uSwitches.h"

#include <QDir>
#include <QSet>
#include <QStringView>

QFileInfoList HtmFiles(const QString& diskFolder) {
    return QDir(diskFolder)
        .entryInfoList({QStringLiteral("*.htm")}, QDir::Files | QDir::Hidden | QDir::System,
                       QDir::Name | QDir::IgnoreCase);
}

std::optional<QString> LinkTitle(const QString& text) {
    const QString latin = AsciiLower(text);
    const qsizetype open = latin.indexOf(QLatin1String("<title>"));
    if (open < 0)
        return std::nullopt;
    const qsizetype start = open + 7;
    const qsizetype close = latin.indexOf(QLatin1String("</title"), start);
    return close < 0 ? QString() : latin.mid(start, close - start);
}

bool ContainsAnyWord(const QString& loweredText, const QStringList& words) {
    for (const QString& w : words) {
        if (loweredText.contains(w))
            return true;
    }
    return false;
}

std::optional<FoundFile> ScanFile(const QString& path, const QStringList& words, const Log* log) {
    const QString text = LoadTextFile(path, log);
    if (!ContainsAnyWord(text.toLower(), words))
        return std::nullopt;
    return FoundFile{LinkTitle(text)};
}

DocumentDigest Digest(const QString& text) {
    const QString lowered = text.toLower();
    QSet<QStringView> seen;
    QString runs;
    const qsizetype n = lowered.size();
    const QChar* data = lowered.constData();
    qsizetype i = 0;
    while (i < n) {
        if (data[i].unicode() < 224) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && data[i].unicode() >= 224)
            ++i;
        const QStringView run(data + start, i - start);
        if (seen.contains(run))
            continue;
        seen.insert(run);
        if (!runs.isEmpty())
            runs += QLatin1Char(' ');
        runs += run;
    }
    return {runs, LinkTitle(text)};
}
