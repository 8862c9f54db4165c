#pragma once

#include "database/uDatabase.h"
#include "tools/uToolPrompts.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

// An arch.db with the tables of the distributed file in a temporary folder, filled row by row through
// the catalogue's own connection.
class ToolsDb {
public:
    ToolsDb();

    QString Folder() const { return dir_.path() + QLatin1Char('/'); }
    QString Path() const { return Folder() + QStringLiteral("arch.db"); }
    Connection& Db() { return connection_; }

    // One organisation: id_org, name_org and cd "y" unless given; other columns as given.
    void Org(int id, const QString& name, const QMap<QString, QString>& columns = {});
    // A section node of tvCatalogORG with its caption as hex text.
    void Section(int stat, const QString& name);
    void Link(int razd, int id);
    void Exec(const QString& sql, const QVariantList& params = {});
    // The first column of the first row of a select, as text.
    QString Value(const QString& sql);

private:
    QTemporaryDir dir_;
    Connection connection_;
};

// Message boxes and a save dialog that record what they are asked and answer fileName.
class RecordingToolPrompts : public ToolPrompts {
public:
    void ShowMessage(const QString& text) override { messages << text; }
    void ShowError(const QString& text) override { errors << text; }
    QString SaveFileName(const QString& initialName, const QString& filter,
                         const QString& defaultSuffix) override {
        asked << initialName + QLatin1Char('|') + filter;
        suffixes << defaultSuffix;
        return fileName;
    }
    TransactionChoice AskOpenTransaction(const QString& text) override {
        questions << text;
        return transactionChoice;
    }

    QString fileName; // empty: the user cancels
    TransactionChoice transactionChoice = TransactionChoice::Cancel;
    QStringList questions;
    QStringList messages;
    QStringList errors;
    QStringList asked;
    QStringList suffixes; // the default suffix of each save dialog
};
