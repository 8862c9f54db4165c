/*
 * Restates the feed reader's rules on std::string, cutting the consumed head off the text as it
 * goes, so that tests can compare FeedReader against it. Read drives FeedReader over a body and
 * copies each field into an ordered list of name/value pairs per item. RefRead cuts the text item
 * by item and uses RefReadAttribute for each element's name. RefRemoveAll deletes every occurrence
 * of a pattern. Only the attribute lookup ignores case, through the ASCII-only Lower.
 */
#pragma once

// The feed reader's rules written the straightforward way, deleting the consumed head of the text as
// they go: the yardstick for FeedReader, ReadAttribute and RemoveAll in the tests and the fuzz target.

#include <QByteArrayView>
#include <string>
#include <utility>
#include <vector>

#include "updater/uFeedReader.h"

namespace feedref {

using Fields = std::vector<std::pair<std::string, std::string>>;
using Items = std::vector<Fields>;

// Copies by the view's size rather than a terminator, so embedded NUL bytes are kept.
inline std::string S(QByteArrayView v) {
    return std::string(v.data(), static_cast<std::size_t>(v.size()));
}

// What FeedReader yields for the body.
inline Items Read(const std::string& body) {
    Items items;
    FeedReader reader(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    FeedItem item;
    while (reader.Next(item)) {
        Fields fields;
        for (const FeedField& f : item)
            fields.emplace_back(S(f.name), S(f.value));
        items.push_back(fields);
    }
    return items;
}

inline std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

inline std::string RefReadAttribute(const std::string& a, std::string t) {
    // The search ignores case. For a = "name" and t = `el Name='x'>v`, the text after "name=" is
    // `'x'>v`, and the result is "x".
    const std::size_t at = Lower(t).find(Lower(a) + "=");
    if (at == std::string::npos)
        return {};
    t.erase(0, at + a.size() + 1);
    if (t.empty())
        return {};
    std::string r;
    if (t[0] == '"' || t[0] == '\'') {
        const char q = t[0];
        t.erase(0, 1);
        r = t.substr(0, t.find(q));
    } else {
        // An unquoted value runs up to the first space or '>', or to the end of the text.
        r = t.substr(0, t.find_first_of(" >"));
    }
    const std::size_t http = Lower(r).find("http://");
    if (http != std::string::npos && http > 0)
        r.erase(0, http);
    return r;
}

inline Items RefRead(std::string r) {
    Items items;
    while (r.find("<item>") != std::string::npos && r.find("</item>") != std::string::npos) {
        const std::size_t close = r.find("</item>");
        // Keeps the '<' of "</item>" at the end of the item text, which the unclosed-element case
        // at 718 trims off with size() - 1.
        std::string i = r.substr(0, close + 1);
        Fields fields;
        std::size_t el;
        while ((el = i.find("<el")) != std::string::npos) {
            i.erase(0, el + 1);
            const std::string name = RefReadAttribute("name", i);
            const std::size_t gt = i.find('>');
            if (gt == std::string::npos) {
                fields.emplace_back(name, "");
                break;
            }
            i.erase(0, gt + 1);
            const std::size_t end = i.find("</el>");
            if (end == std::string::npos) {
                fields.emplace_back(name, i.substr(0, i.size() - 1)); // up to the "</item>"

                break;
            }
            fields.emplace_back(name, i.substr(0, end));
            // 5 is the length of "</el>".
            i.erase(0, end + 5);
        }
        items.push_back(fields);
        // 7 is the length of "</item>".
        r.erase(0, close + 7);
    }
    return items;
}

inline std::string RefRemoveAll(std::string t, const std::string& p) {
    // An empty pattern returns t as is; find("") matches at 0 every time, so the loop would never
    // end.
    if (p.empty())
        return t;
    std::size_t at;
    while ((at = t.find(p)) != std::string::npos)
        t.erase(at, p.size());
    return t;
}

} // namespace feedref
