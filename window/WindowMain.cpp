// The window's entry, built into libostrival-qt.so, which the front loads
// to open the window.

#include "colour/Messages.h"
#include "window/Application.h"
#include "base/Assert.h"
#include "window/Dialogs.h"
#include "window/Desktop.h"
#include "window/WindowEntry.h"
#include "window/TForm1.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>
#include <type_traits>

namespace {

void ShowMessageBox(const std::string& Text)
{
    ShowMessage(QString::fromStdString(Text));
}

// The assertion's report in a stop box titled with the program's file name,
// where there is a screen to show it on; standard error otherwise.
void ReportAssertionInBox(const std::string& Text)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "%s\n", Text.c_str());
        return;
    }
    ShowStopBox(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QString::fromStdString(Text));
}

int WinMain(int argc, char** argv)
{
    TApplication App(argc, argv);
    InstallApplicationIcon();
    SetShowMessageHandler(&ShowMessageBox);
    SetAssertionReporter(&ReportAssertionInBox);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(&e);
    } catch (...) {
        try {
            throw Exception("");
        } catch (const Exception& e) {
            Application->ShowException(&e);
        }
    }
    return 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int OstrivalWindowMain(int argc, char** argv)
{
    // Matches the front's type for this function, so that a change on one
    // side fails to build rather than to run.
    static_assert(std::is_same_v<decltype(&OstrivalWindowMain), WindowMainFunction>);
    return WinMain(argc, argv);
}
