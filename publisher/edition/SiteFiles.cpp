/*
 * Turns a folder and a requested name into a regular file inside root/baners, root/prices or
 * root/update, and maps a file name's extension to the content type sent with it.
 */
#include "SiteFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace publisher {

bool IsFileFolder(const QString& folder) {
    return folder == QLatin1String("baners") || folder == QLatin1String("prices") ||
           folder == QLatin1String("update");
}

std::optional<QString> ResolveSiteFile(const QString& root, const QString& folder, const QString& name) {
    // Backslashes and NUL characters are refused outright; '/' is the only separator allowed.
    if (!IsFileFolder(folder) || name.isEmpty() || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return std::nullopt;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    }
    // The folder is made canonical first; a folder that does not exist gives an empty path and no
    // file.
    const QString base = QFileInfo(QDir(root).filePath(folder)).canonicalFilePath();
    if (base.isEmpty())
        return std::nullopt;
    const QFileInfo file(QDir(base).filePath(name));
    const QString real = file.canonicalFilePath(); // links followed; empty when missing
    // The added '/' keeps a sibling such as "baners2" from passing, and keeps the folder itself
    // out.
    if (real.isEmpty() || !real.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo target(real);
    // A directory inside the folder resolves but is refused here.
    if (!target.isFile())
        return std::nullopt;
    return real;
}

const std::vector<FileType>& FileTypes() {
    static const std::vector<FileType> types = {
        {"image/gif", {"gif"}},
        {"image/png", {"png"}},
        {"image/jpeg", {"jpg", "jpeg"}},
        {"application/x-7z-compressed", {"7z"}},
        {"text/plain; charset=windows-1251", {"txt"}},
    };
    return types;
}

QByteArray FileContentType(const QString& name) {
    const QString lower = name.toLower();
    // The table is searched in order and the first match wins; "A.JPEG" is lowered to "a.jpeg" and
    // matches ".jpeg", giving image/jpeg.
    for (const FileType& type : FileTypes())
        for (const char* extension : type.extensions)
            if (lower.endsWith(QLatin1Char('.') + QLatin1String(extension)))
                return type.type;
    return OtherFileType();
}

} // namespace publisher
