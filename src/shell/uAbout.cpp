/*
 * Gathers what the about box shows: the newest organisation change stamp and the build date taken
 * from __DATE__. These are put together with the version into HTML-escaped rich text, in a message
 * box that the caller owns and shows.
 */
#include "shell/uAbout.h"

#include "database/uDatabase.h"
#include "shell/uSite.h"

#include <QApplication>
#include <QDate>
#include <QLocale>
#include <QMessageBox>

namespace about {

QString CatalogueDate(Connection& db) {
    const QString none = QStringLiteral("нет данных");
    try {
        auto q = DBCrate(db);
        // The newest stamp is the largest text, which for YYYYMMDD stamps is also the latest date.
        // Empty and null stamps are left out.
        q->Add(QStringLiteral("select dateupd from organizations where dateupd is not null and dateupd <> '' "
                              "order by dateupd desc limit 1;"));
        q->Open();
        q->First();
        if (q->Eof())
            return none;
        const QString stamp = q->Field(0).trimmed();
        const QDate date = QDate::fromString(stamp, QStringLiteral("yyyyMMdd"));
        return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : stamp;
    } catch (...) {
        return none;
    }
}

QString BuildDate() {
    // __DATE__ is "Mmm dd yyyy" with a blank for the tens of a day below 10.
    const QDate date =
        QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString::fromLatin1(__DATE__);
}

QString AboutText(const QString& version, const QString& buildDate, const QString& catalogueDate) {
    return QStringLiteral("<p><b>Velomar</b>: справочный каталог строительства и недвижимости Сибири.</p>"
                          "<p>Версия программы: %1<br>Дата сборки: %2<br>Данные каталога от: %3</p>"
                          "<p>Обновления: кнопка «Обновить».<br>Сайт: <nobr>%4</nobr></p>")
        .arg(version.toHtmlEscaped(), buildDate.toHtmlEscaped(), catalogueDate.toHtmlEscaped(),
             site::Name().toHtmlEscaped());
}

std::unique_ptr<QMessageBox> MakeAboutBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName(QStringLiteral("fAbout"));
    box->setWindowTitle(QStringLiteral("О программе"));
    box->setTextFormat(Qt::RichText);
    box->setText(text);
    box->setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

} // namespace about
