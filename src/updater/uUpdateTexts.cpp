/*
 * Builds every text the updater shows or logs, all in Russian: status lines for the feeds numbered
 * 1 to 4, messages about owed files and archives, causes of failed requests, edition and bundle
 * messages, window captions, and the closing summary of a run. Private helpers format counts, byte
 * sizes, durations, gauge figures and remaining time. Each cause text starts with the Why()
 * prefix, and WithCause can append it to a status line. ClosingLines puts RunSummary, each failure
 * repeated and, when every failure is unreachable, a hint about where addresses change into one
 * list.
 */
#include "updater/uUpdateTexts.h"

#include "util/uSettingsSchema.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace {

using setting::kMiB;

// For example, 3 gives "[3]".
QString Bracket(int n) {
    return QStringLiteral("[") + QString::number(n) + QStringLiteral("]");
}

QString Number(qint64 n) {
    return QString::number(n);
}

// Bytes as the archive lines give them.
QString Bytes(qint64 bytes) {
    // Always in bytes, even when a whole number of MiB, unlike Size.
    return Number(bytes) + QStringLiteral(" байт");
}

// Seconds for the log: whole when whole, else with a decimal.
QString Seconds(int ms) {
    // QString::number uses a dot, not the locale's comma: 30000 gives "30", 1500 gives "1.5", 1234
    // gives "1.2".
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

// A size for the log: in MiB when whole, else in bytes.
QString Size(qint64 bytes) {
    // 3 * kMiB gives "3 МиБ" and 1500000 gives "1500000 байт". Because of the bytes > 0 test, 0
    // gives "0 байт", not "0 МиБ".
    return bytes > 0 && bytes % kMiB == 0 ? Number(bytes / kMiB) + QStringLiteral(" МиБ")
                                          : Number(bytes) + QStringLiteral(" байт");
}

// A duration for the log: in minutes when whole, else in seconds.
QString Duration(int ms) {
    // 120000 gives "2 мин" and 90000 gives "90 с". Since 0 % 60000 is 0, a zero duration reads "0
    // мин".
    return ms % 60000 == 0 ? QString::number(ms / 60000) + QStringLiteral(" мин")
                           : Seconds(ms) + QStringLiteral(" с");
}

// A figure of the line under the gauge: one decimal, a decimal comma, no grouping.
QString Figure(double value) {
    // The Russian locale gives a decimal comma, and OmitGroupSeparator stops thousands from being
    // split, so 1234.56 gives "1234,6".
    QLocale russian(QLocale::Russian);
    russian.setNumberOptions(QLocale::OmitGroupSeparator);
    return russian.toString(value, 'f', 1);
}

// The time left under the gauge: "m:ss", or "h:mm:ss" from an hour on.
QString TimeLeft(qint64 seconds) {
    // Minutes are padded to two digits only when hours lead. 75 gives "1:15", 605 gives "10:05",
    // and 3725 gives 1 hour, minute 2 padded to "02", and "1:02:05".
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds =
        QStringLiteral("%1:%2")
            .arg(hours > 0 ? QString::number(seconds / 60 % 60).rightJustified(2, u'0')
                           : QString::number(seconds / 60))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesSeconds : minutesSeconds;
}

QString Why() {
    // The shared opening of every cause text, so each cause reads as a separate sentence after the
    // status line.
    return QStringLiteral("Причина: ");
}

} // namespace

namespace updtext {

// Escapes line breaks, tabs, control characters, the Unicode direction marks, embeddings,
// overrides and isolates, and the line and paragraph separators, so that text received from
// elsewhere stays on one visible line as written.
QString OneLine(const QString& text) {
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
        // C0 and C1 control characters get two hex digits, in lowercase: U+0007 gives "\x07" and
        // U+007F gives "\x7f". Tab, LF and CR are caught earlier by name.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            return QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, QLatin1Char('0'));
        if (c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069))
            return QStringLiteral("\\u") + QString::number(c, 16);
        return QString();
    };
    QString line;
    // Plain characters are not appended one by one. Each run between two escapes is copied in one
    // piece when the next escape is met.
    qsizetype copied = 0; // text before this is in line
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString escaped = shown(text[i].unicode());
        if (escaped.isEmpty())
            continue;
        // Copies the run of plain characters between the previous escape and this one.
        line += QStringView(text).mid(copied, i - copied);
        line += escaped;
        copied = i + 1;
    }
    // copied stays 0 only when nothing was escaped, so the input is returned without building a
    // new string.
    if (copied == 0)
        return text;
    // Copies the plain characters after the last escape.
    line += QStringView(text).mid(copied);
    return line;
}

QString FeedCaption(int n) {
    // Captions exist only for feeds 1 to 4; any other number gives an empty caption.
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

// ---- The feeds and their imports ----

QString Requested(int n) {
    // Feed 1 has no space before its bracket, "Загрузка...[1]", while the others read "Загрузка...
    // [2]".
    return n == 1 ? QStringLiteral("Загрузка...[1]") : QStringLiteral("Загрузка... ") + Bracket(n);
}

QString NoInternet() {
    return QStringLiteral("Ошибка обновления, нет доступа к интернету.");
}

QString NoUpdates(int n) {
    return QStringLiteral("Обновлений не требуется. ") + Bracket(n);
}

QString Processing(int n) {
    return QStringLiteral("Переработка обновлений. ") + Bracket(n);
}

QString Loaded(int n) {
    return QStringLiteral("Загрузка в базу завершена. ") + Bracket(n);
}

QString Downloading(int n) {
    return QStringLiteral("Загрузка... ") + Bracket(n);
}

QString DownloadsDone() {
    // The bracket is the fixed text "[1,4]", whatever the feed.
    return QStringLiteral("Загрузка данных завершена. [1,4]");
}

QString ImportFailed(int n, const QString& detail) {
    return QStringLiteral("Ошибка загрузки в базу, данные не изменены. ") + Bracket(n) + QStringLiteral(" ") +
           detail;
}

UpdateFailure ImportFailure(int n, const QString& detail) {
    // The aggregate lists the kind, then the feed's caption, then the full ImportFailed line.
    return {UpdateFailure::Kind::Import, FeedCaption(n), ImportFailed(n, detail)};
}

QString ItemSkipped(int n, const QString& detail) {
    return QStringLiteral("Запись пропущена. ") + Bracket(n) + QStringLiteral(" ") + detail;
}

QString SkippedMore(int n, int count) {
    return QStringLiteral("Пропущено ещё записей: ") + QString::number(count) + QStringLiteral(" ") +
           Bracket(n);
}

QString FileNameRefused(int n, const QString& name) {
    return QStringLiteral("Недопустимое имя файла пропущено. ") + Bracket(n) + QStringLiteral(" \"") + name +
           QStringLiteral("\"");
}

QString NothingStored(int itemsRead) {
    // %1 receives the number of items read, for example "(прочитано записей: 12)".
    return QStringLiteral("ни одна запись не сохранена (прочитано записей: %1)").arg(itemsRead);
}

QString ImportInterrupted() {
    return QStringLiteral("прервано");
}

QString ItemFailed(int item, const QString& error) {
    return QStringLiteral("запись %1: ").arg(item) + error;
}

QString NoSuchFeed(int n) {
    return QStringLiteral("нет такой ленты: %1").arg(n);
}

QString ItemLabel(const QString& idOrg) {
    return QStringLiteral("id_org ") + idOrg + QStringLiteral(": ");
}

QString IdNotNumber() {
    return QStringLiteral("id_org не число");
}

QString SectionNotNumber(const QString& piece) {
    return QStringLiteral("раздел не число: ") + piece;
}

QString MissingFields(const QStringList& names) {
    return QStringLiteral("нет поля ") + names.join(QStringLiteral(", "));
}

QString NoTable(const QString& table) {
    return QStringLiteral("нет таблицы ") + table;
}

QString NoColumn(const QString& column, const QString& table) {
    return QStringLiteral("нет столбца \"") + column + QStringLiteral("\" в таблице ") + table;
}

// ---- The run ----

QString AlreadyRunning() {
    return QStringLiteral("Обновление уже выполняется.");
}

QString Stopped() {
    return QStringLiteral("Обновление остановлено.");
}

QString OwedStarted(int count) {
    return QStringLiteral("Не загружено прошлыми обновлениями файлов: ") + QString::number(count) +
           QStringLiteral(", они загружаются снова.");
}

QString OwedEnded(int arrived, int count) {
    return QStringLiteral("Догружено файлов: ") + QString::number(arrived) + QStringLiteral(" из ") +
           QString::number(count) + QLatin1Char('.');
}

QString OwedLeft(int count) {
    return QStringLiteral("Не загружено файлов: ") + QString::number(count) +
           QStringLiteral(", они будут загружены при следующем обновлении.");
}

QString NotUpdated(const QStringList& captions) {
    // An empty list gives an empty string, not a bare heading.
    if (captions.isEmpty())
        return QString();
    return QStringLiteral("Не обновлены: ") + captions.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString FileStarted(const QString& localPath, int remaining) {
    return QStringLiteral("Загрузка файла ") + localPath + QStringLiteral(", осталось файлов: ") +
           QString::number(remaining);
}

QString FileFailed(const QString& localPath) {
    return QStringLiteral("Ошибка загрузки файла ") + localPath + QStringLiteral(", прежний файл сохранён.");
}

QString WithCause(const QString& line, const QString& cause) {
    // With an empty cause, the line is returned without a trailing space.
    return cause.isEmpty() ? line : line + QLatin1Char(' ') + cause;
}

// ---- Archives ----

QString ArchiveFailed(const QString& name) {
    return QStringLiteral("Ошибка распаковки архива ") + name + QStringLiteral(".");
}

QString ArchiveOverflow(const QString& name, qint64 listedBytes) {
    // Built on ArchiveRefused, so the text opens with the archive's name and the word for refused,
    // followed by the byte count in Bytes form.
    return ArchiveRefused(name, QStringLiteral("распаковано больше ") + Bytes(listedBytes) +
                                    QStringLiteral(", названных в оглавлении архива."));
}

QString MemberRefused(const QString& name, const QString& member) {
    return QStringLiteral("Файл архива ") + name + QStringLiteral(" отвергнут: ") + member;
}

QString MembersRefusedMore(const QString& name, int count) {
    return QStringLiteral("Отвергнуто ещё файлов архива ") + name + QStringLiteral(": ") +
           QString::number(count) + QLatin1Char('.');
}

QString MemberNotWritten(const QString& target, const QString& name) {
    return QStringLiteral("Не удалось записать файл ") + target + QStringLiteral(" архива ") + name +
           QStringLiteral(".");
}

QString MembersNotWrittenMore(const QString& name, int count) {
    return QStringLiteral("Не удалось записать ещё файлов архива ") + name + QStringLiteral(": ") +
           QString::number(count) + QLatin1Char('.');
}

QString NoArchiver(const QString& name) {
    return QStringLiteral("Не найден архиватор 7-Zip (7zz или 7z), архив ") + name +
           QStringLiteral(" не распакован.");
}

QString ArchiverRefused(const QString& path) {
    return QStringLiteral("Архиватор отвергнут, он лежит в папке обновлений: ") + path;
}

QString ArchiveRefused(const QString& name, const QString& why) {
    return QStringLiteral("Архив ") + name + QStringLiteral(" отвергнут: ") + why;
}

QString TooManyMembers(qint64 count, qint64 maxMembers) {
    // Both counts are plain integers, for example 5000 against a limit of 1000.
    return QStringLiteral("в оглавлении ") + Number(count) +
           QStringLiteral(" файлов и папок, больше предела ") + Number(maxMembers) + QLatin1Char('.');
}

QString SizesUnknown() {
    return QStringLiteral("оглавление архива не называет размеры файлов.");
}

QString UnpackedTooLarge(qint64 total, qint64 maxBytes) {
    return QStringLiteral("распакованный размер ") + Bytes(total) + QStringLiteral(" больше предела ") +
           Bytes(maxBytes) + QLatin1Char('.');
}

QString NoDiskRoom(qint64 total, qint64 freeBytes, qint64 reserveBytes) {
    return QStringLiteral("распакованный размер ") + Bytes(total) + QStringLiteral(", а на диске свободно ") +
           Bytes(freeBytes) + QStringLiteral(" (запас ") + Bytes(reserveBytes) + QStringLiteral(").");
}

QString TooCompressed(qint64 total, qint64 ratio, qint64 packedBytes, qint64 maxRatio) {
    // The ratio is passed in by the caller and only printed here, as are the packed size and the
    // limit.
    return QStringLiteral("распакованный размер ") + Bytes(total) + QStringLiteral(" в ") + Number(ratio) +
           QStringLiteral(" раз больше сжатого ") + Bytes(packedBytes) + QStringLiteral(" (предел ") +
           Number(maxRatio) + QStringLiteral(").");
}

// ---- Causes of a failed request ----

QString CauseNoConnection(const QString& detail) {
    return Why() + QStringLiteral("нет соединения с сайтом (") + detail + QStringLiteral(").");
}

QString CauseProxy(const QString& detail) {
    return Why() + QStringLiteral("нет соединения с прокси-сервером ") + detail + QLatin1Char('.');
}

QString CauseSilent(int silenceMs) {
    // 30000 ms reads "30 с."; 2500 ms reads "2.5 с.".
    return Why() + QStringLiteral("сайт не отвечает ") + Seconds(silenceMs) + QStringLiteral(" с.");
}

QString CauseStatus(int status) {
    return Why() + QStringLiteral("сайт ответил ошибкой, код ") + QString::number(status) +
           QStringLiteral(".");
}

QString CauseCut() {
    return Why() + QStringLiteral("ответ сайта оборван.");
}

QString CauseCorrupt() {
    return Why() + QStringLiteral("сжатый ответ сайта повреждён.");
}

QString CauseEncoding(const QString& coding) {
    return Why() + QStringLiteral("ответ сжат неизвестным способом \"") + coding + QStringLiteral("\".");
}

QString CauseTooSlow(qint64 minRate, int windowMs) {
    // The rate is printed in bytes per second and the window through Seconds, for example 100
    // bytes per second over 10000 ms.
    return Why() + QStringLiteral("ответ идёт слишком медленно (меньше ") + Number(minRate) +
           QStringLiteral(" байт/с за ") + Seconds(windowMs) + QStringLiteral(" с).");
}

QString CauseTooLarge(qint64 maxBytes) {
    // A cap of 0 is given in MiB too.
    return Why() + QStringLiteral("ответ сайта больше ") +
           (maxBytes % kMiB == 0 ? Number(maxBytes / kMiB) + QStringLiteral(" МиБ.")
                                 : Number(maxBytes) + QStringLiteral(" байт."));
}

QString CauseRedirectElsewhere(const QString& to) {
    return Why() + QStringLiteral("перенаправление на другой сайт: ") + to;
}

QString CauseTooManyRedirects(int maxRedirects) {
    return Why() + QStringLiteral("больше ") + QString::number(maxRedirects) +
           QStringLiteral(" перенаправлений.");
}

QString CauseEmpty() {
    return Why() + QStringLiteral("сайт прислал пустой ответ.");
}

QString CauseWrite(const QString& detail) {
    return Why() + QStringLiteral("ответ не удалось записать на диск (") + detail + QStringLiteral(").");
}

QString CauseCertificate(const QString& detail) {
    return Why() + QStringLiteral("сертификат сайта не принят (") + detail + QStringLiteral(").");
}

QString CauseRunTotal(const QString& detail) {
    return Why() + QStringLiteral("исчерпан предел загрузки за одно обновление (") + detail +
           QStringLiteral(").");
}

QString CauseDiskSpace(const QString& detail, qint64 reserveBytes) {
    // The reserve goes through Size, so a whole number of MiB reads in МиБ.
    return Why() + QStringLiteral("на диске не остаётся запаса свободного места (") + detail +
           QStringLiteral(", запас ") + Size(reserveBytes) + QStringLiteral(").");
}

QString CauseDeadline(int maxRequestMs) {
    // 600000 ms gives "10 мин." and 45000 ms gives "45 с.".
    return Why() + QStringLiteral("запрос идёт дольше ") + Duration(maxRequestMs) + QStringLiteral(".");
}

QString CauseNotPicture() {
    return Why() + QStringLiteral("файл назван картинкой, но не картинка GIF, PNG или JPEG.");
}

QString CauseMismatch() {
    return Why() + QStringLiteral("ответ сайта не совпадает с подписанным изданием (размер или SHA-256).");
}

QString CauseNotListed() {
    return Why() + QStringLiteral("файла нет в подписанном издании сайта, он не загружается.");
}

QString Unsigned() {
    return QStringLiteral("Издание не подписано: подлинность данных не проверена.");
}

QString EditionRefused() {
    return QStringLiteral("Ошибка обновления: издание сайта не принято, данные не изменены.");
}

QString EditionTime(const QDateTime& utc) {
    // Converts to UTC before formatting, so the " UTC" suffix holds whatever time zone the
    // QDateTime carries.
    return utc.toUTC().toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" UTC");
}

QString EditionCause(edition::Refusal refusal, const QString& detail, quint64 committed) {
    using edition::Refusal;
    // The meaning of detail depends on the refusal: a parse error, a catalogue, a version, a date,
    // a key or an edition number. committed is used only for OlderEdition, and None gives an empty
    // string.
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Malformed:
        return Why() + QStringLiteral("файл издания испорчен (") + detail + QStringLiteral(").");
    case Refusal::BadSignature:
        return Why() + QStringLiteral("подпись не сходится с ключами издателя.");
    case Refusal::OtherCatalogue:
        return Why() + QStringLiteral("это издание другого каталога (") + detail + QStringLiteral(").");
    case Refusal::OlderList:
        return Why() + QStringLiteral("список ключей сайта старее уже принятого (версия ") + detail +
               QStringLiteral(").");
    case Refusal::ListExpired:
        return Why() + QStringLiteral("список ключей сайта устарел, он действовал до ") + detail +
               QLatin1Char('.');
    case Refusal::UnknownKey:
        return Why() + QStringLiteral("издание подписано неизвестным ключом ") + detail + QLatin1Char('.');
    case Refusal::RevokedKey:
        return Why() + QStringLiteral("издание подписано отозванным ключом ") + detail + QLatin1Char('.');
    case Refusal::OlderEdition:
        return Why() + QStringLiteral("издание сайта № ") + detail +
               QStringLiteral(" старее уже полученного № ") + QString::number(committed) + QLatin1Char('.');
    case Refusal::EditionExpired:
        return Why() + QStringLiteral("издание сайта устарело, оно действовало до ") + detail +
               QStringLiteral(". Издатель не обновил его, или ответ сайта подменён.");
    }
    // Reached only for a value outside the listed enumerators.
    return QString();
}

QString NoRootKeys() {
    return Why() + QStringLiteral("в программе нет ключей издателя, подпись издания не проверить.");
}

QString CauseFeedNotListed() {
    return Why() + QStringLiteral("такого ответа нет в подписанном издании сайта.");
}

QString EditionMissing(const QString& what, const QString& cause) {
    QString line = Why() + QStringLiteral("сайт не дал ") + what + QLatin1Char('.');
    // The cause is appended after a space only when it is present.
    if (!cause.isEmpty())
        line += QLatin1Char(' ') + cause;
    return line;
}

QString EditionTaken(quint64 number, const QDateTime& published, const QDateTime& validUntil) {
    return QStringLiteral("Издание сайта № ") + QString::number(number) + QStringLiteral(" от ") +
           EditionTime(published) + QStringLiteral(", подпись проверена, действует до ") +
           EditionTime(validUntil) + QLatin1Char('.');
}

QString MirrorSkipped(const QString& address, const QString& cause) {
    return QStringLiteral("Адрес ") + address + QStringLiteral(" пропущен. ") + cause;
}

QString BundleStarted(const QString& path) {
    return QStringLiteral("Обновление из файла издания ") + path + QLatin1Char('.');
}

QString BundleFeedFailed() {
    return QStringLiteral("Ошибка обновления из файла издания.");
}

QString BundleRefused() {
    return QStringLiteral("Ошибка обновления: файл издания не принят, данные не изменены.");
}

QString BundleUnreadable(const QString& detail) {
    return Why() + QStringLiteral("файл издания не прочитать (") + detail + QStringLiteral(").");
}

QString BundleNotEdition(const QString& expected) {
    return Why() + QStringLiteral("это не файл издания каталога: в его начале нет ") + expected +
           QLatin1Char('.');
}

QString BundleBroken(const QString& detail) {
    return Why() + QStringLiteral("файл издания повреждён или обрезан (") + detail + QStringLiteral(").");
}

QString BundleMismatch(const QString& name) {
    // The name is set in «» quotes inside the sentence.
    return Why() + QStringLiteral("«") + name +
           QStringLiteral("» в файле издания не совпадает с подписанным изданием (размер или SHA-256).");
}

QString BundleNotListed(const QString& name) {
    return Why() + QStringLiteral("в файле издания есть «") + name +
           QStringLiteral("», которого нет в подписанном издании (или он повторён).");
}

QString BundleTaken(quint64 number, const QDateTime& published, const QDateTime& validUntil) {
    return QStringLiteral("Файл издания № ") + QString::number(number) + QStringLiteral(" от ") +
           EditionTime(published) + QStringLiteral(", подпись проверена, действует до ") +
           EditionTime(validUntil) + QLatin1Char('.');
}

QString CauseNotInBundle() {
    return Why() + QStringLiteral("этого нет в файле издания.");
}

// Reports the path and the counts of site answers and files written to the bundle.
QString BundleSaved(const QString& path, int answers, int files) {
    return QStringLiteral("Издание сохранено в файл ") + path + QStringLiteral(" (ответов сайта: ") +
           QString::number(answers) + QStringLiteral(", файлов: ") + QString::number(files) +
           QStringLiteral(").");
}

QString BundleNotSaved(const QString& detail) {
    return QStringLiteral("Ошибка: издание не сохранено в файл (") + detail + QStringLiteral(").");
}

QString NothingToSave() {
    return QStringLiteral("Сохранить нечего: издание сохраняется после обновления с сайта с проверенной "
                          "подписью.");
}

QString DiskDetail(qint64 freeBytes, qint64 neededBytes) {
    // The needed amount is added only when positive. Free 2 MiB and needed 0 give "свободно 2
    // МиБ".
    QString detail = QStringLiteral("свободно ") + Size(freeBytes);
    if (neededBytes > 0)
        detail += QStringLiteral(", нужно ") + Size(neededBytes);
    return detail;
}

QString RunTotalDetail(qint64 usedBytes, qint64 totalBytes, qint64 announcedBytes) {
    QString detail =
        QStringLiteral("загружено ") + Size(usedBytes) + QStringLiteral(" из ") + Size(totalBytes);
    // The announced size of the current answer is added only when positive.
    if (announcedBytes > 0)
        detail += QStringLiteral(", ответ ") + Size(announcedBytes);
    return detail;
}

// ---- The window ----

QString TransferLine(qint64 received, qint64 announced, double rate, qint64 secondsLeft) {
    constexpr double kKiBytes = 1024;
    constexpr double kMiBytes = setting::kMiB;
    // One unit is chosen from the larger of received and announced, so both figures share it. An
    // unknown total of -1 leaves received to decide.
    const double larger = static_cast<double>(std::max(received, announced));
    const bool mega = larger >= kMiBytes;
    const double unit = mega ? kMiBytes : kKiBytes;
    const QString unitName = mega ? QStringLiteral("МБ") : QStringLiteral("КБ");
    QString text = Figure(static_cast<double>(received) / unit);
    // A negative announced size is treated as unknown, and only the received amount is shown. A
    // negative rate or time left is left out in the same way.
    if (announced >= 0)
        text += QStringLiteral(" из ") + Figure(static_cast<double>(announced) / unit);
    text += QLatin1Char(' ') + unitName;
    if (rate >= 0) {
        // The rate picks its own unit. For received 524288 of 3145728 bytes at 204800 bytes per
        // second with 75 s left, the line reads "0,5 из 3,0 МБ, 200,0 КБ/с, осталось 1:15".
        const bool megaRate = rate >= kMiBytes;
        text += QStringLiteral(", ") + Figure(rate / (megaRate ? kMiBytes : kKiBytes)) +
                (megaRate ? QStringLiteral(" МБ/с") : QStringLiteral(" КБ/с"));
    }
    if (secondsLeft >= 0)
        text += QStringLiteral(", осталось ") + TimeLeft(secondsLeft);
    return text;
}

QString WindowTitle() {
    return QStringLiteral("Обновления");
}

QString FromFileCaption() {
    return QStringLiteral("Из файла...");
}

QString SaveEditionCaption() {
    return QStringLiteral("Сохранить издание в файл...");
}

QString BundleDialogTitle() {
    return QStringLiteral("Файл издания каталога");
}

QString BundleFilter() {
    return QStringLiteral("Издание каталога (*.velomar);;Все файлы (*)");
}

QString StartCaption() {
    return QStringLiteral("Старт");
}

QString SettingsCaption() {
    return QStringLiteral("Настройки...");
}

QString StopCaption() {
    return QStringLiteral("Стоп");
}

QString CloseCaption() {
    return QStringLiteral("Закрыть");
}

QString NothingTicked() {
    return QStringLiteral("Ничего не отмечено: отметьте, что обновить, и нажмите «Старт».");
}

QString RunSeparator(const QDateTime& start) {
    // Unlike EditionTime, the start time is shown as the QDateTime holds it, without conversion to
    // UTC.
    return QStringLiteral("———— Обновление ") + start.toString(QStringLiteral("dd.MM.yyyy HH:mm")) +
           QStringLiteral(" ————");
}

QString RunSummary(int failures) {
    // Zero failures give the no-errors line; otherwise the count is given and the reader is
    // pointed to the log above.
    if (failures == 0)
        return QStringLiteral("Обновление завершено без ошибок.");
    return QStringLiteral("Обновление завершено, сообщений об ошибках: ") + QString::number(failures) +
           QStringLiteral(" (см. выше).");
}

QString FailureAgain(const QString& failure) {
    return QStringLiteral("— ") + failure;
}

QString WhereAddressChanges() {
    return QStringLiteral("Адрес сайта и прокси-сервер меняются в окне «Настройки».");
}

bool OnlyUnreachable(const UpdateFailures& failures) {
    // An empty list gives false here, although std::all_of alone would give true.
    return !failures.empty() && std::all_of(failures.begin(), failures.end(),
                                            [](const UpdateFailure& failure) { return failure.unreachable; });
}

QStringList ClosingLines(const UpdateFailures& failures) {
    // The summary comes first, then each failure's text again behind a dash, then the address hint
    // only when every failure is unreachable.
    QStringList lines{RunSummary(static_cast<int>(failures.size()))};
    for (const UpdateFailure& failure : failures)
        lines << FailureAgain(failure.text);
    if (OnlyUnreachable(failures))
        lines << WhereAddressChanges();
    return lines;
}

} // namespace updtext
