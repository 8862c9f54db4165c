/*
 * Finds .htm files and tests document text for search words. ScanFile loads a file and matches its
 * lowered text whole. Digest splits a lowered text into its distinct runs of characters coded 224
 * and above, which RunsHoldAnyWord then searches, and it also keeps the lowered title. Words must
 * already be lower-case, since matching is by substring on lowered text.
 */
#include "catalogue/uDocumentText.h"

#include "util/uFiles.h"
#include "util/uSwitches.h"

#include <QDir>
#include <QSet>
#include <QStringView>

QFileInfoList HtmFiles(const QString& diskFolder) {
    // Hidden and system files are included, sorted by name regardless of case.
    return QDir(diskFolder)
        .entryInfoList({QStringLiteral("*.htm")}, QDir::Files | QDir::Hidden | QDir::System,
                       QDir::Name | QDir::IgnoreCase);
}

namespace {

// Where needle (lower-case ASCII) starts in text at or after from, Latin capitals taken as small letters (as
// in AsciiLower(text).indexOf(needle, from), without lowering a copy of the whole text); -1 when nowhere.
qsizetype IndexOfAsciiNoCase(const QString& text, QLatin1StringView needle, qsizetype from) {
    const QChar* t = text.constData();
    const qsizetype m = needle.size();
    // The loop stops once the needle no longer fits, so a from past the end gives -1.
    for (qsizetype i = from; i + m <= text.size(); ++i) {
        qsizetype k = 0;
        for (; k < m; ++k) {
            char16_t c = t[i + k].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != needle[k].unicode())
                break;
        }
        if (k == m)
            return i;
    }
    return -1;
}

} // namespace

std::optional<QString> LinkTitle(const QString& text) {
    const qsizetype open = IndexOfAsciiNoCase(text, QLatin1StringView("<title>"), 0);
    if (open < 0)
        return std::nullopt;
    // 7 is the length of "<title>".
    const qsizetype start = open + 7;
    const qsizetype close = IndexOfAsciiNoCase(text, QLatin1StringView("</title"), start);
    // An opening tag with no closing one gives an empty title, unlike no opening tag, which gives
    // nullopt. The close is matched without its ">", so "</TITLE >" still ends the title.
    return close < 0 ? QString() : AsciiLower(text.mid(start, close - start));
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

bool RunsHoldAnyWord(const QStringList& runs, const QStringList& words) {
    // Each run is searched on its own, so a word that would span a character below 224 is never
    // found.
    for (const QString& run : runs) {
        if (ContainsAnyWord(run, words))
            return true;
    }
    return false;
}

DocumentDigest Digest(const QString& text) {
    const QString lowered = text.toLower();
    QSet<QStringView> seen;
    QStringList runs;
    const qsizetype n = lowered.size();
    const QChar* data = lowered.constData();
    qsizetype i = 0;
    while (i < n) {
        // Characters coded below 224 only separate runs and are never kept.
        if (data[i].unicode() < 224) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && data[i].unicode() >= 224)
            ++i;
        const QStringView run(data + start, i - start);
        // The set holds views into lowered, valid while it lives. A repeated run is skipped, so
        // runs keeps first-seen order.
        if (seen.contains(run))
            continue;
        seen.insert(run);
        runs.append(run.toString());
    }
    return {runs, LinkTitle(text)};
}
