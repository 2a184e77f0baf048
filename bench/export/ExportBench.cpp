// The fine fill at 2048 x 2048 on all cores and on one, the chart's scaled
// picture it fills, the PPM write, and the whole fine PPM export the front does
// without Qt (font, frame, fill and file) at 512 and 2048. The window is made once on the
// offscreen platform and pressed with gamma 2.2.
#include "colour/ChromaticityConverter.h"
#include "colour/ChromaticityToRGB.h"
#include "colour/ConversionMatrix.h"
#include "platform/Application.h"
#include "platform/Chart.h"
#include "window/Export.h"
#include "window/FastExport.h"
#include "window/TForm1.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Size = 2048;

// Form1 has to exist by now, which holds because main creates it before it runs the benchmarks.
// The scale is the wanted side over the chart's width on the form: a chart 512 wide would be drawn
// at 4.
TChart::TPicture Bare()
{
    TChart& Chart = *Form1->Chart1;
    return Chart.Render(QSize(Size, Size), double(Size) / Chart.width(), false);
}

void FineFill(benchmark::State& State)
{
    const ChromaticityConverter Converter(XYZToRGB, InverseGamma, false);
    const TChart::TPicture Template = Bare();
    TChart::TPicture Picture = Template;
    // Copying a picture shares its pixels until one side writes. Detaching here makes the deep
    // copy before the clock starts, so the first fill doesn't pay for it.
    Picture.Image.detach();
    for (auto _ : State) {
        Export::FineFill(Picture, Converter, int(State.range(0)));
        benchmark::DoNotOptimize(Picture.Image.constBits());
    }
    // Counts the pixels of the plot rectangle alone, since the frame around it isn't part of the
    // fill.
    State.counters["pixels/s"] =
        benchmark::Counter(double(Picture.Plot.width()) * Picture.Plot.height(), benchmark::Counter::kIsIterationInvariantRate);
}
// 0 stands for all cores and 1 for one. Wall time is needed because the main thread's CPU time
// would leave out work done on other threads.
BENCHMARK(FineFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ScaledChart(benchmark::State& State)
{
    for (auto _ : State)
        benchmark::DoNotOptimize(Bare().Image.constBits());
}
BENCHMARK(ScaledChart)->Unit(benchmark::kMillisecond)->UseRealTime();

void WritePpm(benchmark::State& State)
{
    // Rendered once ahead of the loop, so that only the write is timed; each pass writes the same
    // path again.
    const QImage Picture = Export::Render(*Form1->Chart1, Size, true, false, {});
    QTemporaryDir Folder;
    const QString Path = Folder.filePath(QStringLiteral("fine.ppm"));
    for (auto _ : State)
        if (!Export::WritePicture(Picture, Path).isEmpty())
            State.SkipWithError("the picture was not written");
}
BENCHMARK(WritePpm)->Unit(benchmark::kMillisecond)->UseRealTime();

void FrontExport(benchmark::State& State)
{
    QTemporaryDir Folder;
    CommandLine Options;
    Options.Fine = true;
    Options.Size = int(State.range(0));
    Options.Gamma = "2.2";
    Options.SavePath = Folder.filePath(QStringLiteral("fine.ppm")).toStdString();
    for (auto _ : State)
        if (RunFastExport(Options) != 0)
            State.SkipWithError("the front did not write the picture");
}
BENCHMARK(FrontExport)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform when the application object is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication App(argc, argv);
    App.Initialize();
    App.CreateForm(Form1);
    Form1->Edit1->setText(QStringLiteral("2.2"));
    Form1->BitBtn1Click(nullptr);

    // Takes the benchmark options out of argv; whatever remains is reported below and ends the run
    // with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
