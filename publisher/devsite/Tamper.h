#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// What the tampering proxy (TamperProxy.h) does to the answers it passes on, for tests of the catalogue's
// updater against a site whose answers were changed on the way.
namespace publisher {

enum class TamperMode {
    None,   // every answer as the upstream gave it
    Byte,   // one bit of one body byte flipped, the length kept
    Cut,    // the first half of the body, framed so that it looks complete (no length, then the close)
    Append, // `text` after the body, the length adjusted
    Drop,   // "404 Not Found" in place of the answer (the upstream is not asked)
    Stall,  // no answer at all until the proxy stops (the upstream is not asked)
};

struct Tamper {
    TamperMode mode = TamperMode::None;
    std::optional<size_t> offset; // Byte: the byte changed; the middle one when not given
    std::string text;             // Append
    std::string on;               // only requests whose path and query hold this text (all when empty)

    // True when the request (path and query as received) is one the tamper is meant for.
    bool Applies(std::string_view target) const;
    // True for the modes that change the body the upstream sends (Byte, Cut, Append).
    bool ChangesBody() const;
};

// Parses the value of --tamper: byte[:OFFSET] | cut | append:TEXT | drop | stall. False for an
// unknown value.
bool ParseTamper(std::string_view text, Tamper& tamper);

// The body as the tamper leaves it: Byte flips the lowest bit of the byte at the offset (the last byte
// when the offset is past the end; an empty body stays empty), Cut keeps the first half, Append adds
// the text; the other modes leave it as it is.
std::string TamperedBody(const Tamper& tamper, std::string body);

} // namespace publisher
