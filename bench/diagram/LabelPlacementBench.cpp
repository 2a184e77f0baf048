// The wavelength labels' placement: the diagram's 17 labels (460-620 nm
// every 10 nm) at the window's 290 px, and a label every nanometre from 380
// to 700 nm (321) at 2048 px, around the CIE 1931 2° locus in xy (471
// points).
#include "colour/DominantWavelength.h"
#include "diagram/LabelPlacement.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
