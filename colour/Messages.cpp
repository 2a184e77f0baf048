/*
 * Routes each warning text through one process-wide function pointer; a null handler is swapped
 * for the standard-error writer, so ShowMessage can call it unchecked.
 */
#include "colour/Messages.h"

#include <cstdio>

namespace {

void WriteToStandardError(const std::string& Text)
{
    std::fprintf(stderr, "%s\n", Text.c_str());
}

MessageHandler CurrentHandler = &WriteToStandardError;

} // namespace

MessageHandler SetShowMessageHandler(MessageHandler Handler)
{
    MessageHandler Previous = CurrentHandler;
    CurrentHandler = Handler ? Handler : &WriteToStandardError;
    return Previous;
}

void ShowMessage(const std::string& Text)
{
    CurrentHandler(Text);
}
