#pragma once

#include "catalogue/uEditPrompts.h"

#include <QString>
#include <QStringList>

// Records the administrator's questions and messages instead of showing them; answers every Yes/No
// question with `answer`.
class RecordingEditPrompts : public EditPrompts {
public:
    bool InformationYesNo(const QString& text) override {
        asked << text;
        return answer;
    }
    void ShowMessage(const QString& text) override { shown << text; }
    QStringList asked;
    QStringList shown;
    bool answer = true;
};
