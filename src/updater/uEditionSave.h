#pragma once

// "Сохранить издание в файл...": the edition an online run verified, written as a bundle
// (signing/uEditionBundle.h) for machines without the site. It holds the four texts as the site gave
// them, the feed answers this machine took of that edition (kept by their SHA-256 in the answers folder)
// and the files of the edition it holds; each is checked against the manifest again as it is written,
// so that a file changed since cannot go out under the publisher's signature.

#include "updater/uEditionCheck.h"
#include "updater/uFeedBody.h"

#include <QString>
#include <atomic>

struct EditionSaveSource {
    QString programFolder; // ends with '/'
    EditionTexts texts;
    edition::Manifest manifest;
    QString answersFolder; // the answers kept, each named by its SHA-256 in hex
};

struct EditionSaveResult {
    bool ok = false;
    QString error;
    int answers = 0;
    int files = 0;
};

// Writes the bundle to `path` (beside it first, renamed into place when whole).
EditionSaveResult SaveEditionBundle(const EditionSaveSource& source, const QString& path,
                                    const std::atomic<bool>& cancelled);

// The kept answers: `answersFolder`/HEX. Keep links the file that holds the body there (a new name for
// the same bytes: nothing is copied), or writes it (beside, then renamed) when it cannot be linked; Prune
// removes those the manifest does not list.
bool KeepAnswer(const QString& answersFolder, const QByteArray& sha256, const FeedBody& body);
void PruneAnswers(const QString& answersFolder, const edition::Manifest& manifest);
