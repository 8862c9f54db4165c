/*
 * Reads the text of fault options into a Faults record. ParseFault takes "mode" or "mode:arg",
 * sets the mode, and for some modes sets a byte count or a redirect target. ParseArchiveFault sets
 * the archive fault from a bare word. ArchiveFaultFile maps an archive fault to the file name that
 * carries it. Each parser returns false for text it does not know; on false the mode is unchanged,
 * but trickle and gzip-cut may already have reset the byte count.
 */
#include "Faults.h"

#include <charconv>

namespace publisher {
namespace {

// The whole text must be an unsigned decimal number that fits size_t. Empty text, a sign, a blank,
// overflow or trailing text such as "12x" fail, and out is only written on success.
bool Number(std::string_view text, size_t& out) {
    size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

} // namespace

bool ParseFault(std::string_view text, Faults& faults) {
    // Without a colon the mode is the whole text and arg is empty. "refuse:" also leaves arg
    // empty, so it is accepted as refuse.
    const size_t colon = text.find(':');
    const std::string_view mode = text.substr(0, colon);
    const std::string_view arg =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (mode == "refuse" && arg.empty()) {
        faults.mode = FaultMode::Refuse;
    } else if (mode == "close-after") {
        // close-after needs a number; 0 is accepted here.
        if (!Number(arg, faults.bytes))
            return false;
        faults.mode = FaultMode::CloseAfter;
    } else if (mode == "stall-before" && arg.empty()) {
        faults.mode = FaultMode::StallBefore;
    } else if (mode == "stall-middle" && arg.empty()) {
        faults.mode = FaultMode::StallMiddle;
    } else if (mode == "status-500" && arg.empty()) {
        faults.mode = FaultMode::Status500;
    } else if (mode == "empty" && arg.empty()) {
        faults.mode = FaultMode::EmptyBody;
    } else if (mode == "trickle") {
        // A bare "trickle" keeps this default of 16. An explicit count must be a number above
        // zero, so "trickle:0" fails.
        faults.bytes = 16;
        if (!arg.empty() && (!Number(arg, faults.bytes) || faults.bytes == 0))
            return false;
        faults.mode = FaultMode::Trickle;
    } else if (mode == "items-cut" && arg.empty()) {
        faults.mode = FaultMode::ItemsCut;
    } else if (mode == "unknown-column" && arg.empty()) {
        faults.mode = FaultMode::UnknownColumn;
    } else if (mode == "lone-item" && arg.empty()) {
        faults.mode = FaultMode::LoneItem;
    } else if (mode == "error-items" && arg.empty()) {
        faults.mode = FaultMode::ErrorItems;
    } else if (mode == "gzip-cut") {
        // A bare "gzip-cut" means a count of 0; any given number, 0 included, is accepted.
        faults.bytes = 0;
        if (!arg.empty() && !Number(arg, faults.bytes))
            return false;
        faults.mode = FaultMode::GzipCut;
    } else if (mode == "gzip-short" && arg.empty()) {
        faults.mode = FaultMode::GzipShort;
    } else if (mode == "redirect") {
        // A redirect must name one of its three targets; "redirect" alone or "redirect:x" fails.
        if (arg == "same")
            faults.redirect = RedirectTo::Same;
        else if (arg == "host")
            faults.redirect = RedirectTo::Host;
        else if (arg == "loop")
            faults.redirect = RedirectTo::Loop;
        else
            return false;
        faults.mode = FaultMode::Redirect;
    } else if (mode == "endless" && arg.empty()) {
        faults.mode = FaultMode::Endless;
    } else if (mode == "brotli" && arg.empty()) {
        faults.mode = FaultMode::Brotli;
    } else {
        // Reached by an unknown mode, or by an argument given to a mode that takes none, such as
        // "empty:1".
        return false;
    }
    return true;
}

bool ParseArchiveFault(std::string_view text, Faults& faults) {
    if (text == "broken")
        faults.archive = ArchiveFault::Broken;
    else if (text == "dotdot")
        faults.archive = ArchiveFault::DotDot;
    else if (text == "absolute")
        faults.archive = ArchiveFault::Absolute;
    else if (text == "symlink")
        faults.archive = ArchiveFault::Symlink;
    else
        return false;
    return true;
}

// Broken and None have no file of their own here and fall through to the empty name after the
// switch.
const char* ArchiveFaultFile(ArchiveFault fault) {
    switch (fault) {
    case ArchiveFault::DotDot:
        return "dotdot.7z";
    case ArchiveFault::Absolute:
        return "absolute.7z";
    case ArchiveFault::Symlink:
        return "symlink.7z";
    case ArchiveFault::None:
    case ArchiveFault::Broken:
        break;
    }
    return "";
}

} // namespace publisher
