#include "util/uFileKinds.h"

#include "util/uPaths.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {

// The extension of name, lowered, with trailing dots and spaces dropped ("a.HTM. " gives "htm").
QString Extension(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && (name.at(end - 1) == QLatin1Char('.') || name.at(end - 1).isSpace()))
        --end;
    const QString trimmed = name.left(end);
    const qsizetype dot = trimmed.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash =
        std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
    if (dot < 0 || dot < slash)
        return QString();
    return trimmed.mid(dot + 1).toLower();
}

} // namespace

bool IsActiveDocumentName(const QString& name) {
    static const QStringList active = {
        QStringLiteral("htm"), QStringLiteral("html"),   QStringLiteral("shtml"), QStringLiteral("xhtml"),
        QStringLiteral("xht"), QStringLiteral("xml"),    QStringLiteral("svg"),   QStringLiteral("svgz"),
        QStringLiteral("js"),  QStringLiteral("mjs"),    QStringLiteral("mht"),   QStringLiteral("mhtml"),
        QStringLiteral("hta"), QStringLiteral("desktop")};
    return active.contains(Extension(name));
}

bool LooksLikeMarkup(const QByteArray& bytes) {
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // A UTF-16 text begins with its own mark; its first character is then the next two bytes.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        for (i = 2; i + 1 < bytes.size(); i += 2) {
            const char c = little ? bytes.at(i) : bytes.at(i + 1);
            const char other = little ? bytes.at(i + 1) : bytes.at(i);
            if (other != 0)
                return false;
            if (c == '<')
                return true;
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f')
                return false;
        }
        return false;
    }
    for (; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '<')
            return true;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f')
            return false;
    }
    return false;
}

bool IsActiveDocument(const QString& path) {
    if (IsActiveDocumentName(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return LooksLikeMarkup(file.read(4096));
}

bool IsPictureName(const QString& name) {
    const QString ext = Extension(name);
    // The name must end in the extension itself: "logo.gif." is no picture name.
    if (name.endsWith(QLatin1Char('.')) || (!name.isEmpty() && name.back().isSpace()))
        return false;
    return ext == QLatin1String("gif") || ext == QLatin1String("png") || ext == QLatin1String("jpg") ||
           ext == QLatin1String("jpeg");
}

bool IsPictureData(const QByteArray& bytes) {
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a") ||
           bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xFF\xD8\xFF");
}

bool IsProgramPage(const QString& relativePath) {
    static const QStringList pages = {
        QStringLiteral("info/index.htm"),     QStringLiteral("info/index2.htm"),
        QStringLiteral("info/start.htm"),     QStringLiteral("info/startfair.htm"),
        QStringLiteral("info/item.htm"),      QStringLiteral("info/itemlogo.htm"),
        QStringLiteral("info/fullitem.htm"),  QStringLiteral("info/nedex.htm"),
        QStringLiteral("info/novedex.htm"),   QStringLiteral("info/dom_menu.htm"),
        QStringLiteral("info/dom_rules.htm"), QStringLiteral("info/anketa.html"),
        QStringLiteral("info/style.css"),     QStringLiteral("info/dom/itemstat.htm"),
        QStringLiteral("info/dom/dom.css"),   QStringLiteral("logos/logo.htm"),
        QStringLiteral("logosnedv/logo.htm"), QStringLiteral("banners/left/left.htm")};
    // As the file system reads it: "./" steps and doubled separators name the same file.
    return pages.contains(QDir::cleanPath(Slashes(relativePath.toLower())));
}
