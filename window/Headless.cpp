/*
 * Runs one redraw of the main form on Qt's offscreen platform and writes the chart, its points or
 * both to files. RunHeadless() fills the form's controls from the options, calls the button's
 * handler directly and then saves. The save helpers return an empty text on success; any other
 * text is printed to standard error and ends the run with exit code 1.
 */
#include "window/Headless.h"

#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/QtStrToFloat.h"
#include "window/Export.h"
#include "window/TForm1.h"

#include <QImageWriter>
#include <QSaveFile>
#include <QStringDecoder>

#include <charconv>
#include <cstdio>

namespace {

void PrintError(const QString& Text)
{
    std::fprintf(stderr, "ostrival: %s\n", qPrintable(Text));
}

QByteArray Shortest(double Value)
{
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308.
    // to_chars() writes no terminator, so the length comes from Result.ptr.
    char Buffer[32];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
    return QByteArray(Buffer, static_cast<qsizetype>(Result.ptr - Buffer));
}

// Qt's own diagnostics (a missing runtime folder and the like) say nothing to
// the user of an export; its critical and fatal messages still get through.
void QuietQtMessages(QtMsgType Type, const QMessageLogContext&, const QString& Text)
{
    if (Type == QtCriticalMsg || Type == QtFatalMsg)
        PrintError(Text);
}

} // namespace

QString ArgumentText(const std::string& Text)
{
    // Stateless makes a sequence cut off at the end decode as an error instead of being held back
    // for a next call.
    QStringDecoder Decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return Decoder.decode(QByteArrayView(Text.data(), qsizetype(Text.size())));
}

QString SaveImage(const QImage& Image, const QString& Path)
{
    // Checked before the file is opened, so an unknown extension touches nothing on disk.
    const QByteArray Format = Export::PictureFormat(Path);
    if (Format.isEmpty())
        return QStringLiteral("%1: unknown picture format (use .png, .bmp, .ppm or .jpg)").arg(Path);

    QSaveFile File(Path);
    if (!File.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(Path, File.errorString());
    QImageWriter Writer(&File, Format);
    if (!Writer.write(Image)) {
        // Drops the temporary file, so a file already at Path keeps its old contents.
        File.cancelWriting();
        return QStringLiteral("%1: %2").arg(Path, Writer.errorString());
    }
    if (!File.commit())
        return QStringLiteral("%1: %2").arg(Path, File.errorString());
    return {};
}

QString SavePoints(const TPointSeries& Series, const QString& Path)
{
    QSaveFile File(Path);
    if (!File.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(Path, File.errorString());
    QByteArray Text = "x,y,color\n";
    for (int i = 0; i < Series.Count(); ++i) {
        const TColor c = Series.ValueColor(i);
        char Colour[8];
        // Red is in the low byte and blue in the third, so 0x0000FF gives "#FF0000". The eight
        // bytes hold '#', six digits and the terminator.
        std::snprintf(Colour, sizeof Colour, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        Text += Shortest(Series.XValue(i)) + ',' + Shortest(Series.YValue(i)) + ',' + Colour + '\n';
    }
    if (File.write(Text) != Text.size()) {
        File.cancelWriting();
        return QStringLiteral("%1: %2").arg(Path, File.errorString());
    }
    if (!File.commit())
        return QStringLiteral("%1: %2").arg(Path, File.errorString());
    return {};
}

int RunHeadless(const CommandLine& Options, int& argc, char** argv)
{
    // Exit code 2 marks unusable option values; failures further down return 1.
    if (!Options.ValueError.empty()) {
        std::fprintf(stderr, "ostrival: %s\n", Options.ValueError.c_str());
        return 2;
    }
    // Must come before the application object is built, because Qt picks its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(&QuietQtMessages);
    TApplication App(argc, argv);

    // What the window would show in a box goes to standard error; an error box
    // makes the run fail.
    bool Failed = false;
    SetMessageSink([&Failed](const QString&, const QString& Text, QMessageBox::Icon Icon) {
        PrintError(Text);
        if (Icon == QMessageBox::Critical)
            Failed = true;
    });

    App.Initialize();
    App.CreateForm(Form1);
    if (Failed)
        return 1;

    const QString GammaText = Options.Gamma ? ArgumentText(*Options.Gamma) : QStringLiteral("1");
    const QString SavePath = ArgumentText(Options.SavePath);
    const QString PointsPath = ArgumentText(Options.PointsPath);
    Form1->Edit1->setText(GammaText);
    Form1->CheckBox1->setChecked(Options.GamutOnly);
    // The number is discarded: the parse only finds out whether a warning is due. The run goes on
    // with the text already placed in Edit1.
    try {
        (void)StrToFloat(GammaText);
    } catch (const Exception& e) {
        PrintError(QStringLiteral("warning: %1; drawing with gamma 1").arg(QString::fromStdString(e.Message())));
    }

    try {
        // A direct call instead of a click signal, so an exception arrives here and not in the
        // form's RunHandler().
        Form1->BitBtn1Click(nullptr);
    } catch (const Exception& e) {
        App.ShowException(&e);
    }
    if (Failed)
        return 1;

    // Any export option selects the separate renderer, where a Size of 0 falls back to
    // Export::ChartSize. Without one, the chart draws itself.
    if (!SavePath.isEmpty() && Options.ExportOptions()) {
        const QImage Picture =
            Export::Render(*Form1->Chart1, Options.Size ? Options.Size : Export::ChartSize, Options.Fine,
                           Options.GamutOnly, {Options.Outline, Options.Labels, Options.Gamut, Options.White});
        const QString Error = Export::WritePicture(Picture, SavePath);
        if (!Error.isEmpty()) {
            PrintError(Error);
            return 1;
        }
    } else if (!SavePath.isEmpty()) {
        const QString Error = SaveImage(Form1->Chart1->Render(), SavePath);
        if (!Error.isEmpty()) {
            PrintError(Error);
            return 1;
        }
    }
    // Comes after the picture, so a failed picture leaves the points unwritten. Series 0 is the
    // one BitBtn1Click() fills.
    if (!PointsPath.isEmpty()) {
        const QString Error = SavePoints(*Form1->Chart1->Series(0), PointsPath);
        if (!Error.isEmpty()) {
            PrintError(Error);
            return 1;
        }
    }
    return 0;
}
