// One Inspect call, as --inspect makes it: a point near D65 under the CIE 1931
// observer and the sRGB display (the observer's locus and Planckian table
// made before timing). Linked into colour_bench.
#include "colour/Displays.h"
#include "colour/Inspect.h"

#include <benchmark/benchmark.h>

namespace {

void InspectOne(benchmark::State& State)
{
    const ChromaticityConverter Converter(ConversionMatrixFor(Displays::SRGB), FillRule::Clip, EncodingKind::SRGB, 1.0);
    Chromaticity Point{0.3, 0.32};
    benchmark::DoNotOptimize(Inspect(Point, ObserverId::CIE1931_2, Displays::SRGB, Converter));
    for (auto _ : State) {
        benchmark::DoNotOptimize(Point);
        const ChromaticityReport Report = Inspect(Point, ObserverId::CIE1931_2, Displays::SRGB, Converter);
        benchmark::DoNotOptimize(Report);
    }
}
BENCHMARK(InspectOne)->Unit(benchmark::kMicrosecond);

} // namespace
