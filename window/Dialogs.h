// Modal message boxes.
//
// A message sink, when installed, receives every box instead of the screen;
// tests install one to read what the program would show.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

using MessageSink = std::function<void(const QString& Caption, const QString& Text, QMessageBox::Icon Icon)>;

// Installs Sink (an empty one restores the real boxes); returns the previous one.
MessageSink SetMessageSink(MessageSink Sink);

// A box with Text and an OK button; the caption is the application title.
void ShowMessage(const QString& Msg);

// A box with the stop (critical) icon and an OK button.
void ShowStopBox(const QString& Title, const QString& Text);

// A box with one OK button, or the sink's call when a sink is installed.
void ShowModalBox(const QString& Caption, const QString& Text, QMessageBox::Icon Icon);
