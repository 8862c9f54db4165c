#pragma once

#include <string>
#include <string_view>

// Faults on demand, for tests of the catalogue's updater against a misbehaving site.
namespace publisher {

// Whether a request (path and query as received) is one a fault is meant for: its target holds the
// text, or the text is empty (every request).
inline bool TargetHolds(std::string_view target, std::string_view text) {
    return text.empty() || target.find(text) != std::string_view::npos;
}

enum class FaultMode {
    None,
    Refuse,      // the port is bound but never listened on: every connection is refused
    CloseAfter,  // the headers promise the whole body; the connection closes after `bytes` bytes of it
    StallBefore, // nothing is sent for `stallMs`, then the answer as usual
    StallMiddle, // the headers and half the body, nothing for `stallMs`, then the rest
    Status500,   // "500 Internal Server Error" with an HTML error page
    EmptyBody,   // "200 OK" with a body of zero bytes
    Trickle,     // the body in pieces of `bytes` bytes, `trickleMs` apart
    // Feeds whose items are all unusable, "200 OK" and a whole body:
    ItemsCut,      // the body up to its first "</item>": the only item cut short
    UnknownColumn, // every item with a field no table has (the publisher added a column)
    LoneItem,      // a page of other text with a lone "<item>" in it
    ErrorItems,    // "500 Internal Server Error" whose page is the whole feed (a half-built feed)
    GzipCut,       // gzip with the compressed length announced; the connection closes after `bytes`
                   // bytes of it (half when 0)
    GzipShort,     // gzip without a length (chunked), the stream cut to its first half, the answer
                   // itself ending cleanly
    Redirect,      // "302 Found" to `redirect`
    Endless,       // "200 OK" without a length and a body that never ends
    Brotli,        // the body as it is, announced as "Content-Encoding: br"
};

// Where a redirect leads.
enum class RedirectTo {
    Same, // the same site (the request is answered there as usual)
    Host, // the same port under another host name, "localhost"
    Loop, // the same site, again and again
};

// What a request under update/ receives in place of the archive it names.
enum class ArchiveFault {
    None,
    Broken,   // the requested archive cut to its first half (complete as a download, broken as an archive)
    DotDot,   // faults/dotdot.7z of the publisher folder: a member named "../..."
    Absolute, // faults/absolute.7z: a member with an absolute path
    Symlink,  // faults/symlink.7z: a member that is a link pointing out of the folder
};

struct Faults {
    FaultMode mode = FaultMode::None;
    size_t bytes = 0;     // CloseAfter: bytes sent; Trickle: bytes per piece
    int stallMs = 600000; // StallBefore, StallMiddle
    int trickleMs = 50;   // Trickle
    ArchiveFault archive = ArchiveFault::None;
    RedirectTo redirect = RedirectTo::Same;
    std::string on; // the faults touch only requests whose path and query hold this text

    // True when the request (path and query as received) is one the faults are meant for.
    bool Applies(std::string_view target) const { return TargetHolds(target, on); }
};

// Parses the value of --fault:
//   refuse | close-after:N | stall-before | stall-middle | status-500 | empty | trickle[:BYTES] |
//   items-cut | unknown-column | lone-item | error-items | gzip-cut[:N] | gzip-short |
//   redirect:same|host|loop | endless | brotli
// and of --archive: broken | dotdot | absolute | symlink. Return false for an unknown value.
bool ParseFault(std::string_view text, Faults& faults);
bool ParseArchiveFault(std::string_view text, Faults& faults);
// The file name of a prepared hostile archive under faults/ ("" for None and Broken).
const char* ArchiveFaultFile(ArchiveFault fault);

} // namespace publisher
