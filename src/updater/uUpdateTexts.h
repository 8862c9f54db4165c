#pragma once

// The update's own texts and gauge values: the log lines of the update window, the feed captions and
// the steps of the progress gauge (its maximum is kGaugeMax).

#include <QString>

namespace updtext {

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
