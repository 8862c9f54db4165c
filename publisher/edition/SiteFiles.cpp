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
    if (!IsFileFolder(folder) || name.isEmpty() || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0)))
        return std::nullopt;
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    }
    const QString base = QFileInfo(QDir(root).filePath(folder)).canonicalFilePath();
    if (base.isEmpty())
        return std::nullopt;
    const QFileInfo file(QDir(base).filePath(name));
    const QString real = file.canonicalFilePath(); // links followed; empty when missing
    if (real.isEmpty() || !real.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo target(real);
    if (!target.isFile())
        return std::nullopt;
    return real;
}

} // namespace publisher
