// The exact CCT and Duv (PlanckianLocus::CctAndDuv) of 10,000 random
// chromaticities: temperatures uniform in log T over 1000..100000 K, Duv
// uniform over -0.05..0.05, placed with UvAt. One CCT per iteration, the
// points in turn; run with repetitions for the median time per CCT (goal:
// 20 us). Also the one-off cost of an observer's locus object.
#include "colour/Planckian.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace {

std::vector<Ucs1960> RandomPoints(const PlanckianLocus& Locus)
{
    std::mt19937_64 Random(10000);
    std::uniform_real_distribution<double> LogT(std::log(Planckian::MinTemperature),
                                                std::log(Planckian::MaxTemperature));
    std::uniform_real_distribution<double> Duv(-0.05, 0.05);
    std::vector<Ucs1960> Points;
    for (int i = 0; i < 10000; ++i) {
        const double T = std::exp(LogT(Random));
        Points.push_back(Locus.UvAt(T, Duv(Random)));
    }
    return Points;
}

void CctAndDuv(benchmark::State& State)
{
    const auto Observer = static_cast<ObserverId>(State.range(0));
    const PlanckianLocus& Locus = PlanckianLocusOf(Observer);
    const std::vector<Ucs1960> Points = RandomPoints(Locus);
    std::size_t i = 0;
    std::size_t OutOfRange = 0;
    for (auto _ : State) {
        const std::optional<CctDuv> r = Locus.CctAndDuv(Points[i]);
        OutOfRange += !r;
        benchmark::DoNotOptimize(r);
        if (++i == Points.size())
            i = 0;
    }
    State.SetLabel(std::string(DescribeObserver(Observer).Name));
    State.counters["out_of_range"] = static_cast<double>(OutOfRange);
}

void LocusConstruction(benchmark::State& State)
{
    for (auto _ : State) {
        PlanckianLocus Locus(ObserverId::CIE1931_2);
        benchmark::DoNotOptimize(&Locus);
    }
}

BENCHMARK(CctAndDuv)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(LocusConstruction)->Unit(benchmark::kMillisecond);

} // namespace
