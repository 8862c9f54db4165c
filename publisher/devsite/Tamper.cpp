/*
 * Turns the value of the tamper option into a Tamper and applies its mode to an upstream body.
 * ParseTamper sets the mode, offset and text. Applies matches a request target against the `on`
 * text. TamperedBody rewrites the body only for Byte, Cut and Append.
 */
#include "Tamper.h"

#include <algorithm>
#include <charconv>

#include "Faults.h"

namespace publisher {

bool Tamper::Applies(std::string_view target) const {
    return TargetHolds(target, on);
}

bool Tamper::ChangesBody() const {
    return mode == TamperMode::Byte || mode == TamperMode::Cut || mode == TamperMode::Append;
}

bool ParseTamper(std::string_view text, Tamper& tamper) {
    const size_t colon = text.find(':');
    const std::string_view mode = text.substr(0, colon);
    const bool hasArg = colon != std::string_view::npos;
    const std::string_view arg = hasArg ? text.substr(colon + 1) : std::string_view();
    // Clears what an earlier parse left, so a reused Tamper carries no old offset or append text
    // into a mode that takes none.
    tamper.offset.reset();
    tamper.text.clear();
    if (mode == "byte") {
        tamper.mode = TamperMode::Byte;
        if (!hasArg)
            return true;
        size_t offset = 0;
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), offset);
        // An empty argument ("byte:") or trailing characters ("byte:12x") are refused, while a
        // bare "byte" leaves the offset unset so the middle byte is used.
        if (arg.empty() || error != std::errc() || end != arg.data() + arg.size())
            return false;
        tamper.offset = offset;
        return true;
    }
    if (mode == "append") {
        tamper.mode = TamperMode::Append;
        tamper.text = arg;
        // The text is stored before the check, but both "append" and "append:" return false.
        return hasArg && !arg.empty();
    }
    // The remaining modes take no argument, so "cut:1" or "drop:" is refused.
    if (hasArg)
        return false;
    if (mode == "cut")
        tamper.mode = TamperMode::Cut;
    else if (mode == "drop")
        tamper.mode = TamperMode::Drop;
    else if (mode == "stall")
        tamper.mode = TamperMode::Stall;
    else
        return false;
    return true;
}

std::string TamperedBody(const Tamper& tamper, std::string body) {
    switch (tamper.mode) {
    case TamperMode::Byte:
        if (!body.empty()) {
            // The offset is clamped to the last byte: for a 10-byte body, no offset flips byte 5
            // and offset 99 flips byte 9.
            const size_t at = std::min(tamper.offset.value_or(body.size() / 2), body.size() - 1);
            body[at] = static_cast<char>(body[at] ^ 0x01);
        }
        break;
    case TamperMode::Cut:
        // Odd lengths round down, so a 7-byte body keeps 3 bytes and a 1-byte body becomes empty.
        body.resize(body.size() / 2);
        break;
    case TamperMode::Append:
        body += tamper.text;
        break;
    case TamperMode::None:
    case TamperMode::Drop:
    case TamperMode::Stall:
        break;
    }
    return body;
}

} // namespace publisher
