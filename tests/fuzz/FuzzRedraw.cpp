// The whole way from the gamma box to a finished redraw: the window made once
// on the offscreen platform, then for each input its gamma text typed into
// Edit1, "Gamut Only" set from a flag and "Redraw Diagram" pressed.
//
// Input: a flag byte (bit 0: "Gamut Only"), then the gamma text in UTF-8.
// Every input must either draw (points, none of them black) or raise exactly
// one of EZeroDivide, EOverflow and EInvalidOp with the chart left empty.
// Text that is not a number must draw exactly what gamma 1 draws. Anything
// else aborts.

#include "platform/Application.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/QtStrToFloat.h"
#include "platform/SysUtils.h"
#include "window/TForm1.h"

#include <QByteArray>
#include <QCheckBox>
#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Require(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "broken promise: %s\n", What);
        std::abort();
    }
}

struct Point {
    double X, Y;
    TColor Colour;
    bool operator==(const Point&) const = default;
};

std::vector<Point> Drawn()
{
    const TPointSeries& Series = *Form1->Chart1->Series(0);
    std::vector<Point> Points;
    Points.reserve(std::size_t(Series.Count()));
    for (int i = 0; i < Series.Count(); ++i)
        Points.push_back({Series.XValue(i), Series.YValue(i), Series.ValueColor(i)});
    return Points;
}

// The application and its window, made on the first input and kept for the
// whole run; with what gamma 1 draws without and with "Gamut Only".
struct Window {
    int Argc = 1;
    char Name[12] = "fuzz_redraw";
    char* Argv[2] = {Name, nullptr};
    TApplication* App;
    std::vector<Point> GammaOne[2];

    Window()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        App = new TApplication(Argc, Argv);
        SetMessageSink([](const QString&, const QString& Text, QMessageBox::Icon) {
            std::fprintf(stderr, "unexpected box: %s\n", qPrintable(Text));
            std::abort();
        });
        App->Initialize();
        App->CreateForm(Form1);
        Form1->Edit1->setText(QStringLiteral("1"));
        for (const bool GamutOnly : {false, true}) {
            Form1->CheckBox1->setChecked(GamutOnly);
            Form1->BitBtn1Click(nullptr);
            GammaOne[GamutOnly] = Drawn();
        }
        Require(GammaOne[1].size() < GammaOne[0].size(), "\"Gamut Only\" leaves points out");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static Window* const W = new Window;  // lives until the process ends
    if (Size == 0)
        return 0;
    const bool GamutOnly = Data[0] & 1;
    Form1->Edit1->setText(QString::fromUtf8(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1)));
    Form1->CheckBox1->setChecked(GamutOnly);
    const QString Text = Form1->Edit1->text();  // as the box holds it

    bool Raised = false;
    try {
        Form1->BitBtn1Click(nullptr);
    } catch (const EZeroDivide&) {
        Raised = true;
    } catch (const EOverflow&) {
        Raised = true;
    } catch (const EInvalidOp&) {
        Raised = true;
    }
    const std::vector<Point> Points = Drawn();
    if (Raised) {
        Require(Points.empty(), "a failed redraw leaves the chart empty");
    } else {
        Require(!Points.empty(), "a redraw draws");
        for (const Point& P : Points)
            Require(P.Colour != 0, "no point is black");
    }

    long double Gamma = 0;
    const QByteArray Utf8 = Text.toUtf8();
    const QByteArray Separator = QLocale::system().decimalPoint().toUtf8();
    const bool Number = TryTextToFloat(std::string_view(Utf8.constData(), std::size_t(Utf8.size())),
                                       std::string_view(Separator.constData(), std::size_t(Separator.size())), Gamma);
    if (!Number || Gamma == 1.0L)
        Require(Points == W->GammaOne[GamutOnly], "text that is not a number, and 1, draw as gamma 1");
    return 0;
}
