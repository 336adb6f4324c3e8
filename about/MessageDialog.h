#pragma once
#include <QString>
#include <functional>

namespace about {

enum class MessageKind { Information, Error };

// A modal message dialog centred on the screen: the kind's icon, its title
// ("Information" or "Error"), the text as plain text and one OK. Returns when it is
// closed; throws platform::ProgramEnding when the program ends instead.
void ShowMessageDialog(MessageKind kind, const QString& text);

// Tests see the dialog's kind and text instead of a modal dialog; an empty function
// restores it.
void SetMessageDialogHookForTesting(std::function<void(MessageKind, const QString&)> hook);

}  // namespace about
