/*
 * Runs the two-step signature decision for an edition's four texts and turns a refusal into the
 * log's cause line.
 */
#include "updater/uEditionCheck.h"

#include "updater/uUpdateTexts.h"

EditionCheck CheckEdition(const EditionTexts& texts, const EditionState& state, const EditionTrust& trust,
                          const QDateTime& now) {
    EditionCheck check;
    // A key list taken earlier supplies the roots; only when the state holds none do the
    // configured roots start the chain.
    edition::KeyChain chain(state.Roots().empty() ? trust.roots : state.Roots(), state.KeysVersion());
    const QString catalogue = edition::CatalogueId();
    check.verdict = chain.TakeKeyList(texts.keys, texts.keysSignature, catalogue, now);
    // The manifest is checked only once the key list holds, so a bad key list is the refusal that
    // is reported.
    if (check.verdict)
        check.verdict = chain.CheckManifest(texts.manifest, texts.manifestSignature, catalogue,
                                            state.Edition(), now, check.manifest);
    if (!check.verdict) {
        check.cause = updtext::EditionCause(check.verdict.refusal, check.verdict.detail, state.Edition());
        return check;
    }
    check.list = chain.List();
    check.roots = chain.Roots();
    return check;
}
