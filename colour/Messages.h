// The one message the colour model may show: a warning that does not stop the
// work that shows it. The window installs a modal message box; without one the
// text goes to standard error. Tests install a recorder.
#pragma once

#include <string>

using MessageHandler = void (*)(const std::string& Text);

// Installs Handler (nullptr restores standard error); returns the previous one.
MessageHandler SetShowMessageHandler(MessageHandler Handler);

void ShowMessage(const std::string& Text);
