// Captures what the colour model shows with ShowMessage while it lives.
#pragma once

#include "colour/Messages.h"

#include <string>
#include <vector>

// The texts are shared by all recorders and emptied when one is constructed, so read them before
// creating another. Recorders must end in reverse order, since each destructor reinstalls the
// handler its constructor was given.
class MessageRecorder {
public:
    MessageRecorder() : FPrevious(SetShowMessageHandler(&Record)) { Shown().clear(); }
    ~MessageRecorder() { SetShowMessageHandler(FPrevious); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    static std::vector<std::string>& Shown()
    {
        static std::vector<std::string> Texts;
        return Texts;
    }

private:
    static void Record(const std::string& Text) { Shown().push_back(Text); }
    MessageHandler FPrevious;
};
