/*
 * Writes composed pages into the pane and keeps two histories. In the page history, stNextPage_
 * holds entries of the form "scroll:#html", origins_ holds the address and caption of each entry
 * in parallel, and indexNextPage_ marks the entry on screen. RecordAndWrite drops any forward
 * entries before it appends, and back and next move the index, storing the scroll position of the
 * page they leave. ShowDomPage writes outside this history; its origin sits in unrecorded_, which
 * CurrentAddress and CurrentTitle prefer while showingUnrecorded_ is set. The address history is a
 * list of addresses in which indexNextPageStr_ counts steps back from the newest.
 */
#include "pages/uPageDisplay.h"

#include "pages/uTemplates.h"
#include "util/uFiles.h"

namespace {
// Only the first occurrence is looked for: the decimal prefix never contains ":#", so the page
// text after it may.
const QString kSeparator = QStringLiteral(":#");
}

PageDisplay::PageDisplay(HtmlPane& pane, const AppContext& ctx) : pane_(pane), ctx_(ctx) {}

QString PageDisplay::LoadTemplate(const QString& relative) const {
    return LoadTextFile(ctx_.ProgramPath(relative), ctx_.log, ctx_.programFolder);
}

// Every write is counted, history redisplays included, so a caller can compare Writes() before and
// after routing.
void PageDisplay::web_write(const QString& html) {
    ++writes_;
    pane_.Write(html);
}

void PageDisplay::ShowPage(const QString& body, const QString& title) {
    // <file_path> is replaced before the body goes in, so any <file_path> inside the body is left
    // as it is. The caption is taken from title and body, not from the template's own headings.
    QString page = LoadTemplate(QStringLiteral("info/index.htm"));
    page = ReplaceTag(page, QStringLiteral("<file_path>"), ctx_.programFolder);
    page = ReplaceTag(page, QStringLiteral("<oher_text>"), body);
    page = ReplaceTag(page, QStringLiteral("<title_text>"), title);
    RecordAndWrite(page, pageaddress::PageTitle(title, body));
}

void PageDisplay::ShowBarePage(const QString& html) {
    RecordAndWrite(html, pageaddress::PageTitle(QString(), html));
}

void PageDisplay::ShowDomPage(const QString& body, bool withMenu, const QString& caption) {
    QString page = LoadTemplate(QStringLiteral("info/index2.htm"));
    page = ReplaceTag(page, QStringLiteral("<file_path>"), ctx_.programFolder);
    if (withMenu)
        page =
            ReplaceTag(page, QStringLiteral("<dom_menu>"), LoadTemplate(QStringLiteral("info/dom_menu.htm")));
    page = ReplaceTag(page, QStringLiteral("<oher_text>"), body);
    web_write(page);
    // The page takes the current announced address but gets no history entry; the flag keeps it
    // current until the next recorded or redisplayed page.
    unrecorded_ = {announced_, pageaddress::PageTitle(caption, body)};
    showingUnrecorded_ = true;
    Shown(unrecorded_.title);
}

// A page without an announced address is not reported; ShowEntry never calls this, so redisplays
// are not reported either.
void PageDisplay::Shown(const QString& title) {
    if (onPageShown && !announced_.Empty())
        onPageShown(announced_, title);
}

PageAddress PageDisplay::CurrentAddress() const {
    if (showingUnrecorded_)
        return unrecorded_.address;
    // The index is -1 until something is recorded; that gives an empty address.
    return indexNextPage_ >= 0 && indexNextPage_ < origins_.size() ? origins_[indexNextPage_].address
                                                                   : PageAddress();
}

QString PageDisplay::CurrentTitle() const {
    if (showingUnrecorded_)
        return unrecorded_.title;
    return indexNextPage_ >= 0 && indexNextPage_ < origins_.size() ? origins_[indexNextPage_].title
                                                                   : QString();
}

// With three entries and the index at 0 after two back steps, entries 1 and 2 are removed,
// origins_ is cut to one, and the new page becomes entry 1.
void PageDisplay::RecordAndWrite(const QString& html, const QString& title) {
    while (stNextPage_.size() - 1 > indexNextPage_)
        stNextPage_.removeLast();
    // origins_ is cut to the same length so that the two lists stay parallel.
    while (origins_.size() > stNextPage_.size())
        origins_.removeLast();
    // A new entry starts at scroll position 0.
    stNextPage_.append(QStringLiteral("0:#") + html);
    origins_.append({announced_, title});
    showingUnrecorded_ = false;
    indexNextPage_ = int(stNextPage_.size()) - 1;
    if (indexNextPage_ > 0) // the previous page is still on screen: keep where it was scrolled to
        stNextPage_[indexNextPage_ - 1] =
            SetHistoryScroll(pane_.ScrollPosition(), stNextPage_[indexNextPage_ - 1]);
    web_write(html);
    SetButtonStates();
    // The trim comes after writing: an 11th entry drops the oldest, and the index goes from 10 to
    // 9, still pointing at the new page. The button states computed before the trim stay correct.
    if (stNextPage_.size() > MaxPages) {
        stNextPage_.removeFirst();
        origins_.removeFirst();
        --indexNextPage_;
    }
    Shown(title);
}

// No bounds check: callers pass an existing index. Nothing is recorded and onPageShown is not
// called.
void PageDisplay::ShowEntry(int index) {
    const QString& entry = stNextPage_[index];
    showingUnrecorded_ = false;
    web_write(GetHistoryPage(entry));
    pane_.SetScrollPosition(GetHistoryScroll(entry));
}

void PageDisplay::sbBackClick() {
    if (indexNextPage_ <= 0)
        return;
    // The scroll position of the page being left is stored, so that coming back to it restores it.
    stNextPage_[indexNextPage_] = SetHistoryScroll(pane_.ScrollPosition(), stNextPage_[indexNextPage_]);
    --indexNextPage_;
    ShowEntry(indexNextPage_);
    SetButtonStates();
}

void PageDisplay::sbNextClick() {
    // Already at the newest entry: nothing to go forward to.
    if (indexNextPage_ >= stNextPage_.size() - 1)
        return;
    if (indexNextPage_ > 0)
        stNextPage_[indexNextPage_] = SetHistoryScroll(pane_.ScrollPosition(), stNextPage_[indexNextPage_]);
    ++indexNextPage_;
    ShowEntry(indexNextPage_);
    SetButtonStates();
}

// indexNextPage_ and the button states are left unchanged.
void PageDisplay::ShowNewestPage() {
    if (!stNextPage_.isEmpty())
        ShowEntry(int(stNextPage_.size()) - 1);
}

void PageDisplay::SetButtonStates() {
    if (onButtonStates)
        onButtonStates(BackEnabled(), NextEnabled());
}

// "0:#<p>" with n = 120 becomes "120:#<p>"; an entry without the separator is returned unchanged.
QString PageDisplay::SetHistoryScroll(int n, const QString& entry) {
    const qsizetype sep = entry.indexOf(kSeparator);
    if (sep < 0)
        return entry;
    return QString::number(n) + entry.mid(sep);
}

// A missing separator or a prefix that is not a number gives 0.
int PageDisplay::GetHistoryScroll(const QString& entry) {
    const qsizetype sep = entry.indexOf(kSeparator);
    if (sep < 0)
        return 0;
    bool ok = false;
    const int n = entry.left(sep).toInt(&ok);
    return ok ? n : 0;
}

// A missing separator gives an empty page.
QString PageDisplay::GetHistoryPage(const QString& entry) {
    const qsizetype sep = entry.indexOf(kSeparator);
    return sep < 0 ? QString() : entry.mid(sep + kSeparator.size());
}

// A false KeyNextPageStr_ marks a navigation started by NextPageDom or BackPageDom: it is skipped
// once, and recording is armed again.
void PageDisplay::RecordAddress(const QString& address) {
    if (!KeyNextPageStr_) {
        KeyNextPageStr_ = true;
        return;
    }
    // The addresses that were stepped back over are discarded: [A,B,C] with index 1 (B on screen)
    // becomes [A,B,D], and the index goes back to 0.
    for (int i = 0; i < indexNextPageStr_ && !stNextPageStr_.isEmpty(); ++i)
        stNextPageStr_.removeLast();
    stNextPageStr_.append(address);
    indexNextPageStr_ = 0;
}

bool PageDisplay::NextPageDom() {
    if (indexNextPageStr_ <= 0)
        return false;
    --indexNextPageStr_;
    KeyNextPageStr_ = false;
    // The index counts back from the newest, so with three addresses index 0 is element 2.
    pane_.Navigate(stNextPageStr_[stNextPageStr_.size() - 1 - indexNextPageStr_]);
    return true;
}

// With [A] and index 0, the first call sets the index to 1, which equals the size, and returns
// PastOldest without navigating; later calls return Nothing.
PageDisplay::AddressStep PageDisplay::BackPageDom() {
    if (indexNextPageStr_ >= stNextPageStr_.size())
        return AddressStep::Nothing;
    ++indexNextPageStr_;
    if (indexNextPageStr_ == stNextPageStr_.size())
        return AddressStep::PastOldest;
    KeyNextPageStr_ = false;
    pane_.Navigate(stNextPageStr_[stNextPageStr_.size() - 1 - indexNextPageStr_]);
    return AddressStep::Navigated;
}
