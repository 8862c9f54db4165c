#pragma once

// The decision on an edition's four texts (`CheckEdition`), the same whether they came from the site or
// from a bundle: the key list against the root keys trusted now, then the manifest against that list,
// the catalogue, the edition last committed and the clock.

#include "signing/uKeyList.h"
#include "updater/uEditionState.h"
#include "updater/uEditionTrust.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

struct EditionTexts {
    QByteArray keys;              // keys.txt
    QByteArray keysSignature;     // keys.txt.minisig
    QByteArray manifest;          // edition.txt
    QByteArray manifestSignature; // edition.txt.minisig
};

struct EditionCheck {
    edition::Verdict verdict;
    edition::Manifest manifest; // when the verdict holds
    // The key list taken, and the roots it leaves trusted (KeysTaken of the state), when it holds.
    std::optional<edition::KeyList> list;
    std::vector<minisign::PublicKey> roots;
    QString cause; // the log's cause line for a refusal; empty when the verdict holds
};

// `state` must already be under the configured roots' anchor (EditionState::ForAnchor). The roots a key
// list taken earlier named stand in for the configured ones. Nothing is written: the caller keeps the key
// list (state.KeysTaken) when it takes the edition.
EditionCheck CheckEdition(const EditionTexts& texts, const EditionState& state, const EditionTrust& trust,
                          const QDateTime& now);
