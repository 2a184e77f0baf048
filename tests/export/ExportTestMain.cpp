// One application and one main window for every in-process export test.
#include "colour/ConversionMatrix.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "window/TForm1.h"

#include <gtest/gtest.h>

#include <cstdio>

// Creates the application and the form before any test runs. The offscreen platform must be set
// before the application exists, and message boxes become lines on standard error.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication App(argc, argv);
    SetMessageSink([](const QString&, const QString& Text, QMessageBox::Icon) {
        std::fprintf(stderr, "box: %s\n", qPrintable(Text));
    });
    App.Initialize();
    App.CreateForm(Form1);
    return RUN_ALL_TESTS();
}
