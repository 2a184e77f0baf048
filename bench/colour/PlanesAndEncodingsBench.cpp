// The per-pixel steps a fill of a uv or u'v' diagram adds: the inverse map
// from the plane to xy over a 512 x 512 grid of the default view, and the
// byte encoders (the power's table, the sRGB table and the sRGB formula)
// over 2^16 linear values. Reports the time per point or value as a counter.
// Linked into colour_bench, whose main is ChromaticityToRGBBench.cpp's.
#include "colour/ChromaticityConverter.h"
#include "colour/Planes.h"
#include "colour/TransferFunctions.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

void InverseMap(benchmark::State& State, PlaneId Plane)
{
    const PlaneView View = DefaultView(Plane);
    constexpr int Side = 512;
    const double dh = (View.HMax - View.HMin) / Side, dv = (View.VMax - View.VMin) / Side;
    for (auto _ : State) {
        double Sum = 0.0;
        for (int j = 0; j < Side; ++j) {
            const double v = View.VMin + (j + 0.5) * dv;
            for (int i = 0; i < Side; ++i) {
                const PlanePoint p{View.HMin + (i + 0.5) * dh, v};
                const Chromaticity c = FromPlane(Plane, p);
                Sum += c.x + c.y;
            }
        }
        benchmark::DoNotOptimize(Sum);
    }
    State.counters["per_point"] =
        benchmark::Counter(double(Side) * Side, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(InverseMap, uv, PlaneId::UV);
BENCHMARK_CAPTURE(InverseMap, upvp, PlaneId::UPVP);

const std::vector<double>& LinearValues()
{
    static const std::vector<double> Values = [] {
        std::mt19937_64 Random(1);
        std::uniform_real_distribution<double> Unit(0.0, 1.0);
        std::vector<double> v(1 << 16);
        for (double& c : v)
            c = Unit(Random);
        return v;
    }();
    return Values;
}

template <class TEncode>
void EncodeAll(benchmark::State& State, TEncode Encode)
{
    const std::vector<double>& Values = LinearValues();
    for (auto _ : State) {
        int Sum = 0;
        for (const double c : Values)
            Sum += Encode(c);
        benchmark::DoNotOptimize(Sum);
    }
    State.counters["per_value"] = benchmark::Counter(double(Values.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

void GammaTableEncode(benchmark::State& State)
{
    const DisplayEncoding::BucketedGammaTable Table(1 / 2.2);
    EncodeAll(State, [&](double c) { return Table.Encode(c); });
}
BENCHMARK(GammaTableEncode);

void SRGBTableEncode(benchmark::State& State)
{
    const DisplayEncoding::SRGBTable Table;
    EncodeAll(State, [&](double c) { return Table.Encode(c); });
}
BENCHMARK(SRGBTableEncode);

void SRGBFormulaEncode(benchmark::State& State)
{
    EncodeAll(State, [](double c) { return DisplayEncoding::SRGBTable::EncodeWithFormula(c); });
}
BENCHMARK(SRGBFormulaEncode);

// Making the table, once per converter.
void SRGBTableConstruction(benchmark::State& State)
{
    for (auto _ : State) {
        DisplayEncoding::SRGBTable Table;
        benchmark::DoNotOptimize(Table);
    }
}
BENCHMARK(SRGBTableConstruction);

} // namespace
