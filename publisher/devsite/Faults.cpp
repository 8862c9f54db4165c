/*
 * Turns the values of the dev site's --fault and --archive options into a Faults struct.
 * ParseFault splits its text at the first colon into a mode and an argument: the plain modes take
 * no argument, and close-after, trickle and gzip-cut take a byte count. For a known mode name,
 * faults.mode is set before the argument is checked, so a false return can leave faults changed.
 * ArchiveFaultFile maps each archive fault to the name of the prepared archive that the site
 * folder build writes under faults/.
 */
#include "Faults.h"

#include <charconv>
#include <utility>

namespace publisher {
namespace {

bool Number(std::string_view text, size_t& out) {
    size_t value = 0;
    // The whole text must be a decimal number. "", "12x" and "-1" are refused, and so is a value
    // too large for size_t; on failure, out is left untouched.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    out = value;
    return true;
}

} // namespace

bool ParseFault(std::string_view text, Faults& faults) {
    const size_t colon = text.find(':');
    const std::string_view mode = text.substr(0, colon);
    // Without a colon, the mode is the whole text and the argument is empty. "close-after:100"
    // gives the mode "close-after" and the argument "100". "refuse:" gives an empty argument and
    // is accepted.
    const std::string_view arg =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    // The modes without an argument.
    static constexpr std::pair<std::string_view, FaultMode> kPlain[] = {
        {"refuse", FaultMode::Refuse},
        {"stall-before", FaultMode::StallBefore},
        {"stall-middle", FaultMode::StallMiddle},
        {"status-500", FaultMode::Status500},
        {"empty", FaultMode::EmptyBody},
        {"items-cut", FaultMode::ItemsCut},
        {"unknown-column", FaultMode::UnknownColumn},
        {"lone-item", FaultMode::LoneItem},
        {"error-items", FaultMode::ErrorItems},
        {"gzip-short", FaultMode::GzipShort},
        {"endless", FaultMode::Endless},
        {"brotli", FaultMode::Brotli},
    };
    for (const auto& [name, plain] : kPlain) {
        if (mode == name) {
            faults.mode = plain;
            // A plain mode with an argument returns false, although the mode has already been set.
            return arg.empty();
        }
    }
    if (mode == "close-after") {
        faults.mode = FaultMode::CloseAfter;
        // The count is required, so "close-after" alone is refused; 0 is accepted.
        return Number(arg, faults.bytes);
    }
    if (mode == "trickle") {
        faults.mode = FaultMode::Trickle;
        faults.bytes = 16;
        // Without an argument the pieces are 16 bytes; "trickle:0" is refused.
        return arg.empty() || (Number(arg, faults.bytes) && faults.bytes > 0);
    }
    if (mode == "gzip-cut") {
        faults.mode = FaultMode::GzipCut;
        // The count is reset so that an argument-free gzip-cut always means half, whatever an
        // earlier value left behind.
        faults.bytes = 0;
        return arg.empty() || Number(arg, faults.bytes);
    }
    if (mode == "redirect") {
        faults.mode = FaultMode::Redirect;
        static constexpr std::pair<std::string_view, RedirectTo> kTargets[] = {
            {"same", RedirectTo::Same}, {"host", RedirectTo::Host}, {"loop", RedirectTo::Loop}};
        // An unknown or missing redirect target falls through to false with the mode already set
        // to Redirect.
        for (const auto& [name, to] : kTargets) {
            if (arg == name) {
                faults.redirect = to;
                return true;
            }
        }
    }
    return false;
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

const char* ArchiveFaultFile(ArchiveFault fault) {
    switch (fault) {
    case ArchiveFault::DotDot:
        return "dotdot.7z";
    case ArchiveFault::Absolute:
        return "absolute.7z";
    case ArchiveFault::Symlink:
        return "symlink.7z";
    // None and Broken have no prepared file: Broken serves the requested archive cut short.
    case ArchiveFault::None:
    case ArchiveFault::Broken:
        break;
    }
    return "";
}

} // namespace publisher
