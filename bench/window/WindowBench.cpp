// The main window's work on a press of "Redraw Diagram" and the paint of its
// chart, on the offscreen platform, with the window shown.
#include "window/Application.h"
#include "window/Chart.h"
#include "window/TForm1.h"

#include <QByteArray>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void SetInputs(const char* Gamma, bool GamutOnly)
{
    Form1->Edit1->setText(QString::fromLatin1(Gamma));
    Form1->CheckBox1->setChecked(GamutOnly);
}

// From the press to the chart painted on the window: the handler (the
// redraw and the points handed to the series), then the paint, which orders
// the points and draws the picture through the diagram core.
void BM_PressToPaintedChart(benchmark::State& State)
{
    SetInputs("1", false);
    for (auto _ : State) {
        Form1->BitBtn1Click(Form1->BitBtn1);
        Form1->Chart1->repaint();
    }
    State.counters["points"] = Form1->Series1->Count();
}
BENCHMARK(BM_PressToPaintedChart)->Unit(benchmark::kMillisecond);

// The handler alone, up to the ordered series.
void BM_Press(benchmark::State& State)
{
    SetInputs("1", false);
    for (auto _ : State) {
        Form1->BitBtn1Click(Form1->BitBtn1);
        benchmark::DoNotOptimize(Form1->Series1->Points().data());
    }
    State.counters["points"] = Form1->Series1->Count();
}
BENCHMARK(BM_Press)->Unit(benchmark::kMillisecond);

// The chart's picture after a press changed the series: what Ctrl+C copies
// and the paint shows, at the chart's size in the window (290 x 290).
void BM_ChartRenderAfterPress(benchmark::State& State)
{
    SetInputs("1", false);
    for (auto _ : State) {
        State.PauseTiming();
        Form1->BitBtn1Click(Form1->BitBtn1);
        benchmark::DoNotOptimize(Form1->Series1->Points().data());
        State.ResumeTiming();
        benchmark::DoNotOptimize(Form1->Chart1->Render().constBits());
    }
    State.counters["points"] = Form1->Series1->Count();
}
BENCHMARK(BM_ChartRenderAfterPress)->Unit(benchmark::kMillisecond);

// A redraw's points handed to a series: all at once, or one AddXY each;
// then the first read, which puts them in order.
void BM_SeriesFill(benchmark::State& State)
{
    SetInputs("1", false);
    Form1->BitBtn1Click(Form1->BitBtn1);
    std::vector<diagram::PlotPoint> Points;
    // Back in the order the grid made them: rows of y, x ascending in each.
    for (int i = 0; i < Form1->Series1->Count(); ++i)
        Points.push_back({Form1->Series1->XValue(i), Form1->Series1->YValue(i), Form1->Series1->ValueColor(i)});
    std::stable_sort(Points.begin(), Points.end(), [](const auto& A, const auto& B) { return A.Y < B.Y; });
    TPointSeries Series;
    const bool OneByOne = State.range(0) != 0;
    for (auto _ : State) {
        if (OneByOne) {
            Series.Clear();
            for (const diagram::PlotPoint& P : Points)
                Series.AddXY(P.X, P.Y, P.Color);
        } else {
            Series.Assign(Points);
        }
        benchmark::DoNotOptimize(Series.Points().data());
    }
    State.counters["points"] = double(Points.size());
}
BENCHMARK(BM_SeriesFill)->ArgName("one_by_one")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    TApplication App(argc, argv);
    App.Initialize();
    App.CreateForm(Form1);
    Form1->show();
    App.ProcessMessages();
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
