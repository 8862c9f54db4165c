#pragma once

#include "shell/uPrompts.h"

#include <QString>
#include <QStringList>

// Records the message boxes instead of showing them; answers the OK/Cancel box with `answer`.
class RecordingPrompts : public Prompts {
public:
    bool InformationOkCancel(const QString& text) override {
        shown << text;
        return answer;
    }
    void Warning(const QString& text) override { shown << text; }
    void Error(const QString& text) override { shown << text; }
    SaveChoice AskAfterFailedSave(const QString& text) override {
        shown << text;
        return saveChoice;
    }
    QStringList shown;
    bool answer = true;
    SaveChoice saveChoice = SaveChoice::Discard;
};

// The same, answering every OK/Cancel box with Cancel.
class SilentPrompts : public RecordingPrompts {
public:
    SilentPrompts() { answer = false; }
};
