// The wavelength labels' placement: the diagram's 17 labels (460-620 nm
// every 10 nm) at the window's 290 px, and a label every nanometre from 380
// to 700 nm (321) at 2048 px, around the CIE 1931 2° locus in xy (471
// points). The user's points' labels: 100,000, 1,000,000 and 10,000,000
// labelled points spread evenly over x and y from 0.2 to 0.5 at 290 px, as
// `--points-in` draws them (the labels shown listed, as the renderer asks),
// the plot full long before the last label.
#include "colour/DominantWavelength.h"
#include "diagram/LabelPlacement.h"
#include "diagram/PointLabels.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct Scene {
    std::vector<diagram::PixelPoint> Outline;
    std::vector<diagram::LocusLabel> Labels;
    diagram::PixelRect Area;
    double Tick;
    double Gap;
};

// The view 0..0.8 x 0..0.9 fills the picture inset by 5 % on every side;
// labels sized like three digits of text, tick and gap scaled as the
// renderer scales them.
Scene MakeScene(int Size, int First, int Last, int Step)
{
    Scene S;
    const double Margin = 0.05 * Size, Inner = Size - 2 * Margin;
    S.Area = {0, 0, double(Size), double(Size)};
    S.Tick = 5.0 * Size / 290;
    S.Gap = 2.0 * Size / 290;
    const auto ToPixel = [&](Chromaticity c) {
        return diagram::PixelPoint{Margin + c.x / 0.8 * Inner, Size - Margin - c.y / 0.9 * Inner};
    };
    for (const Chromaticity& c : SpectralLocus(ObserverId::CIE1931_2))
        S.Outline.push_back(ToPixel(c));
    const diagram::PixelPoint White = ToPixel({1.0 / 3, 1.0 / 3});  // equal-energy white
    for (int w = First; w <= Last; w += Step) {
        const diagram::PixelPoint P = S.Outline[std::size_t(w - 360)], A = S.Outline[std::size_t(w - 361)],
                                  B = S.Outline[std::size_t(w - 359)];
        double Nx = B.Y - A.Y, Ny = A.X - B.X;
        if (Nx * (P.X - White.X) + Ny * (P.Y - White.Y) < 0) {
            Nx = -Nx;
            Ny = -Ny;
        }
        S.Labels.push_back({P.X, P.Y, Nx, Ny, {0.04 * Size, 0.035 * Size}});
    }
    return S;
}

void Place(benchmark::State& State, const Scene& S)
{
    for (auto _ : State) {
        std::vector<diagram::PlacedLabel> Placed =
            diagram::PlaceLocusLabels(S.Labels, S.Outline, S.Area, {}, S.Tick, S.Gap);
        benchmark::DoNotOptimize(Placed.data());
    }
    State.counters["labels"] = double(S.Labels.size());
}

void BM_DiagramLabelsAt290(benchmark::State& State)
{
    Place(State, MakeScene(290, 460, 620, 10));
}
BENCHMARK(BM_DiagramLabelsAt290)->Unit(benchmark::kMicrosecond);

void BM_EveryNanometreAt2048(benchmark::State& State)
{
    Place(State, MakeScene(2048, 380, 700, 1));
}
BENCHMARK(BM_EveryNanometreAt2048)->Unit(benchmark::kMicrosecond);

// The plot of a 290 px picture (x 0..0.8, y 0..0.9), the markers' reach and
// the gap at that scale, labels "P" and up to seven digits in the legend's
// font, and the legend of five groups kept clear.
struct PointScene {
    std::vector<diagram::PointLabel> Labels;
    diagram::PixelRect Area{33, 8, 282, 262};
    std::vector<diagram::PixelRect> Keep{{206, 12, 278, 84}};
    double Gap = 2;
};

PointScene MakePoints(int Count)
{
    PointScene S;
    std::minstd_rand Random(7);
    std::uniform_real_distribution<double> Between(0.2, 0.5);
    S.Labels.reserve(std::size_t(Count));
    for (int i = 0; i < Count; ++i) {
        const double x = Between(Random), y = Between(Random);
        int Digits = 1;
        for (int n = i; n >= 10; n /= 10)
            ++Digits;
        S.Labels.push_back({S.Area.Left + x / 0.8 * S.Area.Width(), S.Area.Bottom - y / 0.9 * S.Area.Height(), 4.25,
                            {6.7 + 5.6 * Digits, 11.5}});
    }
    return S;
}

void BM_PointLabelsAt290(benchmark::State& State)
{
    const PointScene S = MakePoints(int(State.range(0)));
    std::size_t Shown = 0;
    for (auto _ : State) {
        const std::vector<diagram::ShownLabel> Placed = diagram::PlacePointLabelsShown(S.Labels, S.Area, S.Keep, S.Gap);
        Shown = Placed.size();
        benchmark::DoNotOptimize(Placed.data());
    }
    State.counters["labels"] = double(S.Labels.size());
    State.counters["shown"] = double(Shown);
    State.counters["per_label"] =
        benchmark::Counter(double(S.Labels.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_PointLabelsAt290)->ArgName("points")->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PointLabelsAt290)->ArgName("points")->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
