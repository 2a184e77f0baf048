// The main window's work on a press of "Redraw Diagram", and the paint of
// its chart, on the offscreen platform.
#include "platform/Application.h"
#include "platform/Chart.h"
#include "window/TForm1.h"

#include <QByteArray>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// From the press to the full series: the handler, then the first read of the
// series, which puts the new points in order.
void BM_Redraw(benchmark::State& State)
{
    Form1->Edit1->setText(QStringLiteral("1"));
    Form1->CheckBox1->setChecked(false);
    for (auto _ : State) {
        Form1->BitBtn1Click(Form1->BitBtn1);
        benchmark::DoNotOptimize(Form1->Series1->XValue(0));
    }
    State.counters["points"] = Form1->Series1->Count();
}
BENCHMARK(BM_Redraw)->Unit(benchmark::kMillisecond);

// Outside the timing: a press, and the first read that orders the series.
void PressUntimed(benchmark::State& State)
{
    State.PauseTiming();
    Form1->BitBtn1Click(Form1->BitBtn1);
    benchmark::DoNotOptimize(Form1->Series1->XValue(0));
    State.ResumeTiming();
}

// The chart's picture after a press changed the series: the points drawn
// over the kept background at the chart's size in the window (290 x 290).
void BM_ChartRender(benchmark::State& State)
{
    Form1->Edit1->setText(QStringLiteral("1"));
    (void)Form1->Chart1->Render();
    for (auto _ : State) {
        PressUntimed(State);
        benchmark::DoNotOptimize(Form1->Chart1->Render().constBits());
    }
    State.counters["points"] = Form1->Series1->Count();
}
BENCHMARK(BM_ChartRender)->Unit(benchmark::kMillisecond);

// The whole widget painted into an image as the window paints it, after the
// series changed.
void BM_ChartWidgetPaint(benchmark::State& State)
{
    Form1->Edit1->setText(QStringLiteral("1"));
    QImage Target(Form1->Chart1->size(), QImage::Format_RGB32);
    Form1->Chart1->render(&Target);
    for (auto _ : State) {
        PressUntimed(State);
        Form1->Chart1->render(&Target);
        benchmark::DoNotOptimize(Target.constBits());
    }
    if (Target != Form1->Chart1->Render().convertToFormat(QImage::Format_RGB32))
        State.SkipWithError("the widget painted something else than the chart's picture");
}
BENCHMARK(BM_ChartWidgetPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    TApplication App(argc, argv);
    App.Initialize();
    App.CreateForm(Form1);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
