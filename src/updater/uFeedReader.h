#pragma once

// The feed reader: `ReadAttribute`, `RemoveAll` and `FeedReader`, which walks a feed body and yields
// its "<item>" records as lists of raw fields.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <vector>

// One "<el name=...>value</el>" of an item. Both parts are raw bytes of the body (Windows-1251, nothing
// decoded) and point into it: they stay valid as long as the body does.
struct FeedField {
    QByteArrayView name;
    QByteArrayView value;
};

// The fields of one item, in document order; a name may occur more than once.
using FeedItem = std::vector<FeedField>;

// The value of attribute `attribute` at the start of a tag's text: the text after the first
// `attribute` + "=" (ASCII case ignored), up to the matching quote when it is quoted, else up to the
// first blank or ">"; a value holding "http://" after its first character starts there. Empty when
// the attribute does not occur. The result is a part of `text`.
QByteArrayView ReadAttribute(QByteArrayView attribute, QByteArrayView text);

// `text` with every occurrence of `part` deleted, occurrences that only arise from an earlier
// deletion included ("aabb" less "ab" is empty). Linear in the text; an empty part changes nothing.
QByteArray RemoveAll(QByteArrayView text, QByteArrayView part);
QString RemoveAll(QStringView text, QStringView part);

// Walks a feed body once, front to back, and hands out one item after another:
//  - an item is the text up to the first "</item>" still ahead, so a field that stands before the
//    item's "<item>" (after the previous item or at the start) belongs to it;
//  - reading ends when no "<item>" or no "</item>" is left ahead: a truncated last item is dropped;
//  - in an item, each "<el" starts a field: its name is ReadAttribute("name", ...) of the rest of the
//    item (whose text ends with the "<" of its "</item>"), its value runs from the first ">" after the
//    "<el" to the next "</el>" (up to the "</item>" when there is none; empty when no ">" follows).
// The body is not copied: it must outlive the reader and the items it yields.
class FeedReader {
public:
    explicit FeedReader(QByteArrayView body);

    // Fills `item` (cleared first) with the next item's fields; false when no item is left.
    bool Next(FeedItem& item);
    // Bytes of the body consumed so far (for progress).
    qsizetype Position() const { return pos_; }
    qsizetype Size() const { return body_.size(); }

private:
    // The first occurrence of a fixed text at or after a position, remembered so that a walk that only
    // moves forward searches each stretch of the body once.
    class Finder {
    public:
        explicit Finder(QByteArrayView needle) : needle_(needle) {}
        // Position of the first occurrence at or after `from` that ends at or before `end`, or -1.
        qsizetype Find(QByteArrayView hay, qsizetype from);

    private:
        QByteArrayView needle_;
        qsizetype from_ = -1;
        qsizetype at_ = -1;
    };

    QByteArrayView body_;
    qsizetype pos_ = 0;
    Finder open_{"<item>"};
    Finder close_{"</item>"};
    Finder el_{"<el"};
    Finder gt_{">"};
    Finder endEl_{"</el>"};
    bool done_ = false;
};
