#pragma once

// The update's own texts and gauge values: the log lines of the update window, the feed captions and
// the steps of the progress gauge (its maximum is kGaugeMax).

#include <QString>

namespace updtext {

// A text with names from the site as one line of the window's log: every character that would break the
// line or turn the text around is shown escaped, C style: "\n", "\r", "\t", "\x1b" for the other
// control characters (C0, DEL, C1), "\u2028" for the line and paragraph separators and the direction
// controls. Every line that reaches the window's log passes through here.
inline QString OneLine(const QString& text) {
    const auto shown = [](char16_t c) -> QString {
        switch (c) {
        case u'\n':
            return QStringLiteral("\\n");
        case u'\r':
            return QStringLiteral("\\r");
        case u'\t':
            return QStringLiteral("\\t");
        default:
            break;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0'));
        if (c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069))
            return QStringLiteral("\\u") + QString::number(c, 16);
        return QString();
    };
    QString line;
    qsizetype copied = 0; // text before this is in line
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString escaped = shown(text[i].unicode());
        if (escaped.isEmpty())
            continue;
        line += QStringView(text).mid(copied, i - copied);
        line += escaped;
        copied = i + 1;
    }
    if (copied == 0)
        return text;
    line += QStringView(text).mid(copied);
    return line;
}

// The check box caption of feed n (1 to 4).
inline QString FeedCaption(int n) {
    switch (n) {
    case 1:
        return QStringLiteral("Список организаций");
    case 2:
        return QStringLiteral("Недвижимость");
    case 3:
        return QStringLiteral("Статьи");
    case 4:
        return QStringLiteral("Новостройки");
    default:
        return QString();
    }
}

inline QString Bracket(int n) {
    return QStringLiteral("[") + QString::number(n) + QStringLiteral("]");
}

// Feed n has been requested; feed 1's line has no blank before the bracket.
inline QString Requested(int n) {
    return n == 1 ? QStringLiteral("Загрузка...[1]") : QStringLiteral("Загрузка... ") + Bracket(n);
}
// A request failed (no answer, or an empty body).
inline QString NoInternet() {
    return QStringLiteral("Ошибка обновления, нет доступа к интернету.");
}
// An answer without "<item>".
inline QString NoUpdates(int n) {
    return QStringLiteral("Обновлений не требуется. ") + Bracket(n);
}
// An import starts.
inline QString Processing(int n) {
    return QStringLiteral("Переработка обновлений. ") + Bracket(n);
}
// An import's rows are committed.
inline QString Loaded(int n) {
    return QStringLiteral("Загрузка в базу завершена. ") + Bracket(n);
}
// An import hands files to download.
inline QString Downloading(int n) {
    return QStringLiteral("Загрузка... ") + Bracket(n);
}
// Every pending download has ended.
inline QString DownloadsDone() {
    return QStringLiteral("Загрузка данных завершена. [1,4]");
}

// Lines of the update's own making (failures that the window reports rather than hides).
// An import failed and the previous rows stay; `detail` says why.
inline QString ImportFailed(int n, const QString& detail) {
    return QStringLiteral("Ошибка загрузки в базу, данные не изменены. ") + Bracket(n) + QStringLiteral(" ") +
           detail;
}
// One item of a feed was left out; `detail` says why.
inline QString ItemSkipped(int n, const QString& detail) {
    return QStringLiteral("Запись пропущена. ") + Bracket(n) + QStringLiteral(" ") + detail;
}
// More items were left out than the log names one by one.
inline QString SkippedMore(int n, int count) {
    return QStringLiteral("Пропущено ещё записей: ") + QString::number(count) + QStringLiteral(" ") +
           Bracket(n);
}
// A file name from the feed was refused (it would land outside its folder).
inline QString FileNameRefused(int n, const QString& name) {
    return QStringLiteral("Недопустимое имя файла пропущено. ") + Bracket(n) + QStringLiteral(" \"") + name +
           QStringLiteral("\"");
}

} // namespace updtext

// Steps of the progress gauge (of kGaugeMax).
namespace gauge {
constexpr int kGaugeMax = 10;
constexpr int kRequestStarted = 1;
constexpr int kImportStarted = 2;
constexpr int kItemStarted = 3;
constexpr int kItemEnded = 4;
constexpr int kImportEnded13 = 5; // feeds 1 and 3
constexpr int kImportEnded2 = 10; // feed 2
constexpr int kImportEnded4 = 7;  // feed 4
constexpr int kNoUpdates = 10;    // an answer without items
constexpr int kTimerHigh = 7;     // a timer tick shows 7, or 6 when it showed 7
constexpr int kTimerLow = 6;
constexpr int kDownloadsDone = 10; // every pending download has ended
} // namespace gauge
