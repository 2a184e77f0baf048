// The entry routine: the window, or the headless export when asked for.

#include "colour/Messages.h"
#include "platform/Application.h"
#include "platform/Assert.h"
#include "platform/Dialogs.h"
#include "window/CommandLine.h"
#include "window/Desktop.h"
#include "window/Headless.h"
#include "window/TForm1.h"
#include "window/Version.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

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

int WinMain(int& argc, char** argv)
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

int main(int argc, char** argv)
{
    QStringList Arguments;
    for (int i = 1; i < argc; ++i)
        Arguments << QString::fromLocal8Bit(argv[i]);
    QString Error;
    const std::optional<CommandLine> Options = ParseCommandLine(Arguments, Error);
    if (!Options) {
        std::fprintf(stderr, "ostrival: %s\n\n%s", qPrintable(Error), qPrintable(Usage()));
        return 2;
    }
    if (Options->Version) {
        std::printf("ostrival %s\n", ProgramVersion);
        return 0;
    }
    if (Options->Help) {
        std::fputs(qPrintable(Usage()), stdout);
        return 0;
    }
    if (Options->Headless())
        return RunHeadless(*Options, argc, argv);
    return WinMain(argc, argv);
}
