/*
 * Both public shorthands end in ShowModalBox, which gives the box to the installed sink or, with
 * none installed, shows it and blocks until the user closes it.
 */
#include "window/Dialogs.h"

#include "window/Application.h"

#include <utility>

namespace {

MessageSink& CurrentSink()
{
    // Lives from the first call on and starts empty, so boxes reach the screen until a sink is
    // set.
    static MessageSink Sink;
    return Sink;
}

} // namespace

MessageSink SetMessageSink(MessageSink Sink)
{
    return std::exchange(CurrentSink(), std::move(Sink));
}

void ShowModalBox(const QString& Caption, const QString& Text, QMessageBox::Icon Icon)
{
    if (const MessageSink& Sink = CurrentSink()) {
        Sink(Caption, Text, Icon);
        return;
    }
    QMessageBox Box(Icon, Caption, Text, QMessageBox::Ok);
    Box.exec();
}

void ShowMessage(const QString& Msg)
{
    ShowModalBox(ApplicationTitle(), Msg, QMessageBox::NoIcon);
}

void ShowStopBox(const QString& Title, const QString& Text)
{
    ShowModalBox(Title, Text, QMessageBox::Critical);
}
