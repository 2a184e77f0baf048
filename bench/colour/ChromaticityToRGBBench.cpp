// ChromaticityToRGB over every grid point of the diagram that lies inside the
// spectral locus (about 12,900 of the 150 x 170 grid), as a redraw calls it.
// Reports the time of one sweep and, as a counter, the time per call; counts
// heap allocations made during the sweep (must be 0).
#include "colour/ChromaticityToRGB.h"
#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace {

std::atomic<long> Allocations{0};

// Inside the closed polygon of the 2-degree locus from 420 nm to 680 nm.
bool InsideLocus(double x, double y)
{
    std::vector<std::pair<double, double>> Polygon;
    for (TWavelength w = 420; w <= 680; w += 5) {
        double px, py;
        SpectralChromaticity(2, w, px, py);
        Polygon.emplace_back(px, py);
    }
    bool Inside = false;
    for (std::size_t i = 0, j = Polygon.size() - 1; i < Polygon.size(); j = i++) {
        const auto [xi, yi] = Polygon[i];
        const auto [xj, yj] = Polygon[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            Inside = !Inside;
    }
    return Inside;
}

const std::vector<std::pair<double, double>>& GridInsideLocus()
{
    static const auto Points = [] {
        std::vector<std::pair<double, double>> p;
        for (int i = 1; i < 170; ++i)
            for (int j = 0; j < 150; ++j)
                if (InsideLocus(j * 0.005, i * 0.005))
                    p.emplace_back(j * 0.005, i * 0.005);
        return p;
    }();
    return Points;
}

void Sweep(benchmark::State& State, double Exponent, bool GamutOnly)
{
    BuildConversionMatrix();
    InverseGamma = Exponent;
    const auto& Points = GridInsideLocus();
    int r = 0, g = 0, b = 0;
    ChromaticityToRGB(0.3, 0.3, r, g, b, GamutOnly);  // first call makes the retained columns
    const long AllocationsBefore = Allocations.load();
    for (const auto& [x, y] : Points)
        ChromaticityToRGB(x, y, r, g, b, GamutOnly);
    const long AllocationsInOneSweep = Allocations.load() - AllocationsBefore;
    for (auto _ : State) {
        for (const auto& [x, y] : Points) {
            ChromaticityToRGB(x, y, r, g, b, GamutOnly);
            benchmark::DoNotOptimize(r + g + b);
        }
    }
    State.counters["points"] = static_cast<double>(Points.size());
    State.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(Points.size()) * static_cast<double>(State.iterations()) * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["allocations"] = static_cast<double>(AllocationsInOneSweep);
    InverseGamma = 1.0;
}

BENCHMARK_CAPTURE(Sweep, gamma1, 1.0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sweep, gamma2_2, 1.0 / 2.2, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sweep, gamma2_2_gamut_only, 1.0 / 2.2, true)->Unit(benchmark::kMicrosecond);

} // namespace

void* operator new(std::size_t Size)
{
    ++Allocations;
    if (void* p = std::malloc(Size ? Size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

BENCHMARK_MAIN();
