#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The file folders of the site: baners/ (banner pictures), prices/ (logos and project pictures) and
// update/ (article archives), each a folder of the same name in the publisher folder.
namespace publisher {

// True for "baners", "prices" and "update".
bool IsFileFolder(const QString& folder);

// The absolute path of the regular file `name` (a path below the folder, '/' between its parts) in
// root/folder, or nothing: an empty name, a "." or ".." part, an empty part, a backslash, or a file
// that after following links lies outside root/folder, is no regular file or does not exist.
std::optional<QString> ResolveSiteFile(const QString& root, const QString& folder, const QString& name);

// The content types of the folders' files by extension; both servers send them: the development server
// for each file, nginx from the types its configuration lists (NginxConfig.h).
struct FileType {
    const char* type;
    std::vector<const char*> extensions; // lower case, without the dot
};
const std::vector<FileType>& FileTypes();
// The type of a file for anything FileTypes() does not name.
inline const char* OtherFileType() {
    return "application/octet-stream";
}
// The content type of the file `name` by its extension, in any case.
QByteArray FileContentType(const QString& name);
// The content type of every answer of getupdate.php.
inline const char* FeedContentType() {
    return "text/xml; charset=windows-1251";
}

} // namespace publisher
