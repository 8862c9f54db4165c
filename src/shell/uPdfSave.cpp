/*
 * Saves the page of a web view as a PDF in steps that each wait on the engine. SaveAs reads the
 * page's heading by script, AskAndSave asks for a path built from it, Save starts printing, and
 * Write stores the bytes and emits finished. A busy flag, set from Save until Write, turns away
 * every new request meanwhile. Each asynchronous callback holds only a guarded pointer, so it does
 * nothing once the saver is gone.
 */
#include "shell/uPdfSave.h"

#include <QWebEngineScript>

#include "shell/uPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

QString AskWithDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить в PDF"), suggested,
                                        QStringLiteral("PDF (*.pdf)"));
}

} // namespace

PdfSaver::PdfSaver(QWebEngineView& view, Prompts& prompts, AskPath askPath, QObject* parent)
    : QObject(parent), view_(view), prompts_(prompts), askPath_(std::move(askPath)) {
    if (!askPath_)
        askPath_ = [this](const QString& suggested) { return AskWithDialog(view_.window(), suggested); };
}

QString PdfSaver::SuggestedPath(const QString& heading) const {
    // Whitespace is collapsed first: a heading "  Кафе:  Центр " becomes "Кафе: Центр", then
    // "Кафе_ Центр", offered as "Кафе_ Центр.pdf" in the documents folder.
    QString name = heading.simplified();
    if (name.isEmpty()) {
        name = view_.title().simplified();
        // The title of a written page is its address when the page has none.
        if (name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('/')))
            name.clear();
    }
    // The heading is the page's text: nothing of it may make a path of its own.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f\\x7f]")), QStringLiteral("_"));
    // Leading dots are removed so the name is neither hidden nor a relative step; "..." leaves
    // nothing and takes the fixed fallback name.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Velomar");
    // The name is cut to at most 80 characters.
    name = name.left(80);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder + QLatin1Char('/') + name + QStringLiteral(".pdf");
}

void PdfSaver::SaveAs() {
    if (busy_)
        return;
    // The heading the page shows (the frame's title line, else its first heading that holds text), from
    // the program's script world.
    QPointer<PdfSaver> self(this);
    // The script runs in the application's world, apart from the page's own scripts. A result that
    // is not text becomes empty.
    view_.page()->runJavaScript(
        QStringLiteral(
            "(function () { var hs = document.querySelectorAll('h1.page-title, h1, h2, h3');"
            " for (var i = 0; i < hs.length; ++i) { var t = hs[i].innerText.trim(); if (t) return t; }"
            " return ''; })()"),
        QWebEngineScript::ApplicationWorld, [self](const QVariant& heading) {
            if (self)
                self->AskAndSave(heading.toString().left(200));
        });
}

void PdfSaver::AskAndSave(const QString& heading) {
    // Checked again because a save may have started while the script's answer was on its way.
    if (busy_)
        return;
    QString path = askPath_(SuggestedPath(heading));
    if (path.isEmpty())
        return;
    // "plan" becomes "plan.pdf"; "plan.PDF" stays as it is.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    Save(path);
}

void PdfSaver::Save(const QString& path) {
    if (busy_)
        return;
    busy_ = true;
    // A4 portrait with 10 mm margins on each side.
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                             QPageLayout::Millimeter);
    QPointer<PdfSaver> self(this);
    view_.page()->printToPdf(
        [self, path](const QByteArray& pdf) {
            if (self)
                self->Write(path, pdf);
        },
        layout);
}

void PdfSaver::Write(const QString& path, const QByteArray& pdf) {
    // Cleared before anything else, so the next save is accepted even when this one failed.
    busy_ = false;
    QString error;
    if (pdf.isEmpty()) {
        error = QStringLiteral("страница не напечатана");
    } else {
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and renames it only on commit, so the target is
        // never left half written.
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
            error = file.errorString();
    }
    if (!error.isEmpty()) {
        // A failing prompt is swallowed so finished is still emitted.
        try {
            prompts_.Error(QStringLiteral("Не удалось сохранить PDF: ") + path + QLatin1Char('\n') + error);
        } catch (...) {
        }
    }
    emit finished(path, error.isEmpty());
}
