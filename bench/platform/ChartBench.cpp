// Paint and fill times of the chart at the size and load of the window.
#include "platform/Chart.h"

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Points on a 0.005 grid inside a horseshoe-like region, in the order the
// window adds them: y outer, x inner ascending.
template <class TAdd>
int AddHorseshoe(const TAdd& Add)
{
    int N = 0;
    for (int I = 0; I <= 170; ++I) {
        const double Y = I * 0.005;
        for (int J = 0; J <= 150; ++J) {
            const double X = J * 0.005;
            const double Dx = (X - 0.33) / 0.3, Dy = (Y - 0.42) / 0.36;
            if (Dx * Dx + Dy * Dy > 1 || Y < 0.5 * X - 0.06)
                continue;
            Add(X, Y, RGB(std::uint8_t(J * 7), std::uint8_t(I * 5), std::uint8_t(255 - J)));
            ++N;
        }
    }
    return N;
}

struct Setup {
    TChart Chart;
    TPointSeries* Series;
    Setup() : Series(new TPointSeries(&Chart))
    {
        Chart.resize(290, 290);
        Chart.setColor(Qt::black);
        Chart.setBackColor(Qt::black);
        Chart.setTitleVisible(false);
        Chart.setLegendVisible(false);
        Chart.setBottomAxisMaximum(0.85);
        Chart.setLeftAxisMaximum(0.85);
        Chart.setBottomAxisIncrement(0.005);
        Chart.setLeftAxisIncrement(0.005);
        QFont Font(QStringLiteral("Arial"));
        Font.setPixelSize(11);
        Chart.setAxisLabelsFont(Font);
        Chart.setAxisLabelsColor(QColor(128, 128, 128));
        Series->setPointerHorizSize(1);
        Series->setPointerVertSize(1);
        Series->setPointerPenVisible(false);
    }
    int Fill()
    {
        Series->Clear();
        return AddHorseshoe([this](double X, double Y, TColor C) { Series->AddXY(X, Y, QString(), C); });
    }
};

// A full rebuild of the picture: panel, axes, labels and every point.
void BM_ChartPaint(benchmark::State& State)
{
    Setup S;
    const int N = S.Fill();
    S.Chart.Render();
    for (auto _ : State) {
        S.Chart.Invalidate();
        benchmark::DoNotOptimize(S.Chart.Render().constBits());
    }
    State.counters["points"] = N;
}
BENCHMARK(BM_ChartPaint)->Unit(benchmark::kMillisecond);

// The points only, after a redraw: the panel and axes are kept.
void BM_ChartPaintPointsOnly(benchmark::State& State)
{
    Setup S;
    const int N = S.Fill();
    S.Chart.Render();
    for (auto _ : State) {
        S.Series->setPointerVisible(true); // marks the points changed
        benchmark::DoNotOptimize(S.Chart.Render().constBits());
    }
    State.counters["points"] = N;
}
BENCHMARK(BM_ChartPaintPointsOnly)->Unit(benchmark::kMillisecond);

// Clear, every AddXY of a redraw, then the first read (which orders them).
void BM_SeriesFill(benchmark::State& State)
{
    Setup S;
    int N = 0;
    for (auto _ : State) {
        N = S.Fill();
        benchmark::DoNotOptimize(S.Series->XValue(0));
    }
    State.counters["points"] = N;
}
BENCHMARK(BM_SeriesFill)->Unit(benchmark::kMillisecond);

// The fill and the paint that follows it, as in the window's redraw.
void BM_RedrawFillAndPaint(benchmark::State& State)
{
    Setup S;
    for (auto _ : State) {
        S.Fill();
        benchmark::DoNotOptimize(S.Chart.Render().constBits());
    }
}
BENCHMARK(BM_RedrawFillAndPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
