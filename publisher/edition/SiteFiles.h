#pragma once

#include <QString>
#include <optional>

// The file folders of the site: baners/ (banner pictures), prices/ (logos and project pictures) and
// update/ (article archives), each a folder of the same name in the publisher folder.
namespace publisher {

// True for "baners", "prices" and "update".
bool IsFileFolder(const QString& folder);

// The absolute path of the regular file `name` (a path below the folder, '/' between its parts) in
// root/folder, or nothing: an empty name, a "." or ".." part, an empty part, a backslash, or a file
// that after following links lies outside root/folder, is no regular file or does not exist.
std::optional<QString> ResolveSiteFile(const QString& root, const QString& folder, const QString& name);

} // namespace publisher
