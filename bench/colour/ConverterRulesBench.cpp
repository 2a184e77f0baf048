// ChromaticityConverter::Argb as the fine fill calls it: row by row, t = 1 / y
// once per row, over the centres of a 600 x 600 raster of x in [0, 0.8] and
// y in (0, 0.9] that lie inside the 2-degree spectral locus (about 150,000
// pixels). The old constructor's two usual cases (the window's and the
// default command line's conversion), per pixel and through ArgbSpan a row
// at a time, then one case per rule and encoding.
// Reports the time per pixel as a counter. Linked into colour_bench.
#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "colour/LocusShape.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

struct Row {
    double y;
    std::vector<double> Xs;
};

const std::vector<Row>& RasterInsideLocus()
{
    static const std::vector<Row> Rows = [] {
        constexpr int Side = 600;
        std::vector<Row> r;
        for (int j = 0; j < Side; ++j) {
            Row Line{0.9 * (j + 0.5) / Side, {}};
            for (int i = 0; i < Side; ++i) {
                const double x = 0.8 * (i + 0.5) / Side;
                if (InsideSpectralLocus({x, Line.y}, ObserverId::CIE1931_2))
                    Line.Xs.push_back(x);
            }
            r.push_back(std::move(Line));
        }
        return r;
    }();
    return Rows;
}

void Fill(benchmark::State& State, const ChromaticityConverter& Converter)
{
    const std::vector<Row>& Rows = RasterInsideLocus();
    double Pixels = 0.0;
    for (const Row& r : Rows)
        Pixels += static_cast<double>(r.Xs.size());
    for (auto _ : State) {
        std::uint32_t Sum = 0;
        for (const Row& r : Rows) {
            const double t = 1.0 / r.y;
            for (const double x : r.Xs)
                Sum += Converter.Argb(x, r.y, t);
        }
        benchmark::DoNotOptimize(Sum);
    }
    State.counters["ns_per_pixel"] = benchmark::Counter(
        Pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same raster through ArgbSpan, one call per row, into a row of pixels.
void FillBySpans(benchmark::State& State, const ChromaticityConverter& Converter)
{
    const std::vector<Row>& Rows = RasterInsideLocus();
    double Pixels = 0.0;
    for (const Row& r : Rows)
        Pixels += static_cast<double>(r.Xs.size());
    std::vector<std::uint32_t> Out(600);
    for (auto _ : State) {
        for (const Row& r : Rows) {
            Converter.ArgbSpan(r.Xs.data(), r.Xs.data() + r.Xs.size(), r.y, 1.0 / r.y, Out.data());
            benchmark::DoNotOptimize(Out.data());
            benchmark::ClobberMemory();
        }
    }
    State.counters["ns_per_pixel"] = benchmark::Counter(
        Pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void OldConstructorBySpans(benchmark::State& State, double Exponent, bool GamutOnly)
{
    BuildConversionMatrix();
    const ChromaticityConverter Converter(XYZToRGB, Exponent, GamutOnly);
    FillBySpans(State, Converter);
}

BENCHMARK_CAPTURE(OldConstructorBySpans, default_gamma1, 1.0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OldConstructorBySpans, gamma2_2_gamut_only, 1.0 / 2.2, true)->Unit(benchmark::kMicrosecond);

void OldConstructor(benchmark::State& State, double Exponent, bool GamutOnly)
{
    BuildConversionMatrix();
    const ChromaticityConverter Converter(XYZToRGB, Exponent, GamutOnly);
    Fill(State, Converter);
}

BENCHMARK_CAPTURE(OldConstructor, default_gamma1, 1.0, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OldConstructor, gamma2_2_gamut_only, 1.0 / 2.2, true)->Unit(benchmark::kMicrosecond);

void Rule(benchmark::State& State, FillRule Rule, EncodingKind Encoding, double Exponent)
{
    BuildConversionMatrix();
    const ChromaticityConverter Converter(XYZToRGB, Rule, Encoding, Exponent);
    Fill(State, Converter);
}

BENCHMARK_CAPTURE(Rule, clip_gamma1, FillRule::Clip, EncodingKind::Gamma, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Rule, gamut_only_gamma2_2, FillRule::GamutOnly, EncodingKind::Gamma, 1.0 / 2.2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Rule, desaturate_gamma2_2, FillRule::Desaturate, EncodingKind::Gamma, 1.0 / 2.2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Rule, clip_srgb, FillRule::Clip, EncodingKind::SRGB, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Rule, gamut_only_srgb, FillRule::GamutOnly, EncodingKind::SRGB, 1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Rule, desaturate_srgb, FillRule::Desaturate, EncodingKind::SRGB, 1.0)->Unit(benchmark::kMicrosecond);

} // namespace
