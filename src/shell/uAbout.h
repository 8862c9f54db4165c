#pragma once

// "О программе": the program's version, its build date and the date of the catalogue's data.

#include <QString>
#include <memory>

class Connection;
class QMessageBox;
class QWidget;

namespace about {

// The date of the catalogue's data: the newest change stamp of the organisations (`dateupd`), as
// DD.MM.YYYY when the stamp is a date written YYYYMMDD, else as stored; "нет данных" when there is none
// or the database cannot be read.
QString CatalogueDate(Connection& db);
// The date this program was built, DD.MM.YYYY.
QString BuildDate();
// The text of the box.
QString AboutText(const QString& version, const QString& buildDate, const QString& catalogueDate);
// The box over parent, not yet shown.
std::unique_ptr<QMessageBox> MakeAboutBox(QWidget* parent, const QString& text);

} // namespace about
