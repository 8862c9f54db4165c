#pragma once

// The questions and messages of the catalogue editing: `EditPrompts`.

#include <QString>

// The boxes the administrator's commands show. The window puts message boxes behind it; tests a recorder.
class EditPrompts {
public:
    virtual ~EditPrompts() = default;
    // Information box with the buttons Yes and No; true for Yes.
    virtual bool InformationYesNo(const QString& text) = 0;
    // Message box with one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // Warning box with one OK button: something the user asked for did not happen.
    virtual void ShowWarning(const QString& text) { ShowMessage(text); }
};
