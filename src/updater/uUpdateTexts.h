#pragma once

// The update's own texts, all of them here: the lines of the update window's log (the feeds and their
// imports, the downloads, the archives, the causes of failed requests, the lines that open and close a
// run), the feed captions, and the steps of the progress gauge (its maximum is kGaugeMax).

#include "signing/uKeyList.h"
#include "updater/uUpdateFailure.h"

#include <QString>
#include <QStringList>

class QDateTime;

namespace updtext {

// A text with names from the site as one line of the window's log: every character that would break the
// line or turn the text around is shown escaped, C style: "\n", "\r", "\t", "\x1b" for the other
// control characters (C0, DEL, C1), "\u2028" for the line and paragraph separators and the direction
// controls. Every line that reaches the window's log passes through here.
QString OneLine(const QString& text);

// The check box caption of feed n (1 to 4).
QString FeedCaption(int n);

// ---- The feeds and their imports ----

// Feed n has been requested; feed 1's line has no blank before the bracket.
QString Requested(int n);
// A request failed (no answer, or an empty body).
QString NoInternet();
// An answer without "<item>".
QString NoUpdates(int n);
// An import starts.
QString Processing(int n);
// An import's rows are committed.
QString Loaded(int n);
// An import hands files to download.
QString Downloading(int n);
// Every pending download has ended.
QString DownloadsDone();

// Lines of the update's own making (failures that the window reports rather than hides).
// An import failed and the previous rows stay; `detail` says why.
QString ImportFailed(int n, const QString& detail);
// Its record.
UpdateFailure ImportFailure(int n, const QString& detail);
// One item of a feed was left out; `detail` says why.
QString ItemSkipped(int n, const QString& detail);
// More items were left out than the log names one by one.
QString SkippedMore(int n, int count);
// A file name from the feed was refused (it would land outside its folder).
QString FileNameRefused(int n, const QString& name);

// Why an import failed or an item was left out (the `detail` above).
QString NothingStored(int itemsRead);
QString ImportInterrupted();
QString ItemFailed(int item, const QString& error);
QString NoSuchFeed(int n);
// The start of an organisation's reason: "id_org N: ".
QString ItemLabel(const QString& idOrg);
QString IdNotNumber();
QString SectionNotNumber(const QString& piece);
QString MissingFields(const QStringList& names);
QString NoTable(const QString& table);
QString NoColumn(const QString& column, const QString& table);

// ---- The run ----

// "Старт" while a feed request or its import is under way.
QString AlreadyRunning();
// "Стоп".
QString Stopped();
// Files that earlier runs owe: fetched again first, and how many of them arrived.
QString OwedStarted(int count);
QString OwedEnded(int arrived, int count);
// A stopped run: files still owed.
QString OwedLeft(int count);
// The feeds a run did not update, by their captions; empty when there are none.
QString NotUpdated(const QStringList& captions);
// A download starts, with the files still pending.
QString FileStarted(const QString& localPath, int remaining);
// A download failed; the old file stays.
QString FileFailed(const QString& localPath);
// A line with the cause after it on the same line, when there is one.
QString WithCause(const QString& line, const QString& cause);

// ---- Archives ----

// An archive could not be unpacked (the archiver failed, the staging folder could not be made).
QString ArchiveFailed(const QString& name);
// The archiver wrote more than the listing announced.
QString ArchiveOverflow(const QString& name, qint64 listedBytes);
// A member refused (absolute, climbing out, a link), and how many more were refused than named.
QString MemberRefused(const QString& name, const QString& member);
QString MembersRefusedMore(const QString& name, int count);
// A member that could not be moved into place, and how many more than named.
QString MemberNotWritten(const QString& target, const QString& name);
QString MembersNotWrittenMore(const QString& name, int count);
// No 7-Zip to run.
QString NoArchiver(const QString& name);
// For the diagnostic log: an archiver found in a folder that updates write.
QString ArchiverRefused(const QString& path);
// An archive refused whole by its listing, with why.
QString ArchiveRefused(const QString& name, const QString& why);
QString TooManyMembers(qint64 count, qint64 maxMembers);
QString SizesUnknown();
QString UnpackedTooLarge(qint64 total, qint64 maxBytes);
QString NoDiskRoom(qint64 total, qint64 freeBytes, qint64 reserveBytes);
QString TooCompressed(qint64 total, qint64 ratio, qint64 packedBytes, qint64 maxRatio);

// ---- Causes of a failed request, the line after the failure (or joined to it for a file) ----

QString CauseNoConnection(const QString& detail);
// detail: the proxy's host:port and the system's words in brackets.
QString CauseProxy(const QString& detail);
QString CauseSilent(int silenceMs);
QString CauseStatus(int status);
QString CauseCut();
QString CauseCorrupt();
QString CauseEncoding(const QString& coding);
QString CauseTooSlow(qint64 minRate, int windowMs);
QString CauseTooLarge(qint64 maxBytes);
QString CauseRedirectElsewhere(const QString& to);
QString CauseTooManyRedirects(int maxRedirects);
QString CauseEmpty();
QString CauseWrite(const QString& detail);
QString CauseCertificate(const QString& detail);
QString CauseRunTotal(const QString& detail);
QString CauseDiskSpace(const QString& detail, qint64 reserveBytes);
QString CauseDeadline(int maxRequestMs);
QString CauseNotPicture();
// The body is not the one the signed edition names.
QString CauseMismatch();
// A file the signed edition does not list is not downloaded.
QString CauseNotListed();
// The details of the last two but one: the free space and what is needed; the run's bytes.
QString DiskDetail(qint64 freeBytes, qint64 neededBytes);
QString RunTotalDetail(qint64 usedBytes, qint64 totalBytes, qint64 announcedBytes);

// ---- The signed edition ----

// A run without a signed edition, allowed by Update/RequireSignature=false.
QString Unsigned();
// The edition was refused: nothing changes in this run. The cause follows on a line of its own.
QString EditionRefused();
// Why, from the key chain's verdict; `committed` is the edition number taken last (for a rollback).
QString EditionCause(edition::Refusal refusal, const QString& detail, quint64 committed);
// No root key to check an edition with, and one is required.
QString NoRootKeys();
// The feed's answer is not in the signed edition.
QString CauseFeedNotListed();
// The site gave no manifest, key list or signature (cause: the request's).
QString EditionMissing(const QString& what, const QString& cause);
// The edition taken for this run.
QString EditionTaken(quint64 number, const QDateTime& published, const QDateTime& validUntil);
// An address (the site or a mirror) passed over for the next, with why.
QString MirrorSkipped(const QString& address, const QString& cause);
// A date and time of the edition as the log shows it: "27.12.2026 18:00 UTC".
QString EditionTime(const QDateTime& utc);

// ---- The edition bundle (an update from a file) ----

// The first line of an update from a file.
QString BundleStarted(const QString& path);
// A feed could not be taken from the bundle (the cause follows).
QString BundleFeedFailed();
// The bundle was refused: nothing changes. The cause follows on a line of its own.
QString BundleRefused();
// Causes: the file cannot be opened or read as an archive; the first members are not the edition's
// texts (`expected`: the one missing); the archive breaks off or is damaged; a member is not the one
// the manifest names (size or SHA-256); a member the manifest does not list, or twice.
QString BundleUnreadable(const QString& detail);
QString BundleNotEdition(const QString& expected);
QString BundleBroken(const QString& detail);
QString BundleMismatch(const QString& name);
QString BundleNotListed(const QString& name);
// The bundle's edition taken for this run.
QString BundleTaken(quint64 number, const QDateTime& published, const QDateTime& validUntil);
// A feed answer or a file the signed edition lists that the bundle does not hold.
QString CauseNotInBundle();
// "Сохранить издание в файл...": written (with the count of answers and files), or not.
QString BundleSaved(const QString& path, int answers, int files);
QString BundleNotSaved(const QString& detail);
// Nothing verified to save: no online run has taken an edition yet.
QString NothingToSave();

// ---- The window ----

// The line under the gauge: received of announced bytes (-1: untold), at rate bytes a second (below 0: not
// known yet), with secondsLeft (below 0: not known): "12,3 из 45,0 МБ, 1,2 МБ/с, осталось 0:27".
QString TransferLine(qint64 received, qint64 announced, double rate, qint64 secondsLeft);

// Its title and the captions of its buttons.
QString WindowTitle();
QString StartCaption();
QString StopCaption();
QString CloseCaption();
// "Из файла..." and "Сохранить издание в файл...", and the file dialogs' title and filter.
QString FromFileCaption();
QString SaveEditionCaption();
QString BundleDialogTitle();
QString BundleFilter();

// "Старт" with nothing ticked.
QString NothingTicked();
// The line between two runs.
QString RunSeparator(const QDateTime& start);
// The end of a run, with the number of its failures.
QString RunSummary(int failures);
// After the summary, each failure of the run again: its line, with its cause.
QString FailureAgain(const QString& failure);
// The closing lines of a run made of its failures: the summary, then each failure again; when none of
// them reached the site, where its address is changed (WhereAddressChanges).
QStringList ClosingLines(const UpdateFailures& failures);
// Every failure of the run is a site (or proxy) not reached.
bool OnlyUnreachable(const UpdateFailures& failures);
// The closing line of such a run: where the site's address is changed.
QString WhereAddressChanges();
// The update window's button that opens the settings window.
QString SettingsCaption();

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
