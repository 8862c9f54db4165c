#pragma once

// `PdfSaver`: the page on screen saved as a PDF file the user picks.

#include <QObject>
#include <QString>
#include <functional>

class Prompts;
class QWebEngineView;

// Saves the whole page of a view, every printed page of it, as a PDF file on A4. The file is written
// whole or not at all (a temporary file renamed at the end); a failure is named in an error box.
class PdfSaver : public QObject {
    Q_OBJECT
public:
    // Asks for the file to write, suggesting a path; empty text: the user cancelled.
    using AskPath = std::function<QString(const QString& suggested)>;

    // askPath empty: a file-save dialog over the view's window.
    PdfSaver(QWebEngineView& view, Prompts& prompts, AskPath askPath = {}, QObject* parent = nullptr);

    // Asks for the file, offering the page's heading as its name, then saves to it.
    void SaveAs();
    // Saves the page to path; finished follows.
    void Save(const QString& path);
    // The file offered: `heading` (the page's own heading) made safe for a file name, else the page's
    // title, else "Velomar", in the user's documents folder.
    QString SuggestedPath(const QString& heading = {}) const;

signals:
    void finished(const QString& path, bool ok);

private:
    void Write(const QString& path, const QByteArray& pdf);
    void AskAndSave(const QString& heading);

    QWebEngineView& view_;
    Prompts& prompts_;
    AskPath askPath_;
    bool busy_ = false;
};
