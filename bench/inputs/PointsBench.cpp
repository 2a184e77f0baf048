// Reading a points file of 100,000 points (inputs/PointsFile.h) from memory,
// one whole file per iteration: chromaticities with a label and one of eight
// groups, tristimulus values, or encoded sRGB. The goal is a few
// milliseconds per file.
#include "base/StrToFloat.h"
#include "colour/Displays.h"
#include "inputs/PointsFile.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>

namespace {

constexpr int PointCount = 100000;

// The enumerator's integer value is the benchmark argument, cast back in ReadPoints, so reordering
// them changes which number stands for which kind in the reports.
enum class Columns { Chromaticity, Tristimulus, Rgb };

// Points spread over the sRGB gamut, written as the file's columns ask.
std::string PointsText(Columns Kind)
{
    // A fixed seed gives the same text on each run with the same standard library, so timings can
    // be compared.
    std::mt19937_64 Random(100000);
    std::uniform_real_distribution<double> Unit(0.0, 1.0);
    std::uniform_int_distribution<int> Byte(0, 255);
    const mat_double M = RGBToXYZFor(Displays::SRGB);
    std::string Text = Kind == Columns::Chromaticity  ? "x,y,label,group\n"
                       : Kind == Columns::Tristimulus ? "X,Y,Z\n"
                                                      : "R,G,B\n";
    for (int i = 0; i < PointCount; ++i) {
        if (Kind == Columns::Rgb) {
            // The low bit of the last component is forced on, turning 0 into 1 and 254 into 255: a
            // row of three zeros would be black, which has no chromaticity.
            Text += std::to_string(Byte(Random)) + "," + std::to_string(Byte(Random)) + "," +
                    std::to_string(Byte(Random) | 1) + "\n";
            continue;
        }
        // The offset keeps b above 0 even when the three draws are 0, so X + Y + Z stays positive
        // and the chromaticity divisions below have a nonzero denominator.
        const double r = Unit(Random), g = Unit(Random), b = Unit(Random) + 1e-3;
        const double X = M(0, 0) * r + M(0, 1) * g + M(0, 2) * b;
        const double Y = M(1, 0) * r + M(1, 1) * g + M(1, 2) * b;
        const double Z = M(2, 0) * r + M(2, 1) * g + M(2, 2) * b;
        if (Kind == Columns::Tristimulus)
            Text += ShortestText(X) + "," + ShortestText(Y) + "," + ShortestText(Z) + "\n";
        else
            Text += ShortestText(X / (X + Y + Z)) + "," + ShortestText(Y / (X + Y + Z)) + ",point " +
                    std::to_string(i) + ",group " + std::to_string(i % 8) + "\n";
    }
    return Text;
}

void ReadPoints(benchmark::State& State)
{
    const auto Kind = static_cast<Columns>(State.range(0));
    const std::string Text = PointsText(Kind);
    // A view into Text, not a copy: Text has to stay alive and unchanged while the loop runs.
    const std::span<const std::uint8_t> Bytes(reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size());
    const PointsRgb Rgb{Displays::SRGB, true};
    for (auto _ : State) {
        // Layer is destroyed at the end of the iteration, so freeing the points is part of the
        // measured time.
        const diagram::PointLayer Layer = ReadPointsFile("points.csv", Bytes, Rgb);
        benchmark::DoNotOptimize(Layer.Points.data());
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(Text.size()));
    State.counters["points"] = PointCount;
}

} // namespace

BENCHMARK(ReadPoints)
    ->ArgName("xy_xyz_rgb")
    ->Arg(int(Columns::Chromaticity))
    ->Arg(int(Columns::Tristimulus))
    ->Arg(int(Columns::Rgb))
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
