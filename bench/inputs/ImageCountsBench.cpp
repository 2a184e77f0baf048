// Counting a photograph's pixels into a diagram's cells: a synthetic 3-MP
// photograph (smooth gradients with noise) handed to ImageCounter in runs of
// 16 rows, as a decoder would, through to Finish; and the conversion to XYZ
// alone. For 8-bit and 16-bit untagged sRGB, 8-bit with a Display P3
// matrix/TRC profile (the fast path) and 8-bit with a LUT profile (Little
// CMS per pixel). The counter "ns_per_pixel" is the time of one pixel;
// "cpu_ns_per_pixel" the processor time of all the process's threads for
// it (on a shared machine the steadier figure).
#include "colour/Displays.h"
#include "inputs/DeviceColour.h"
#include "inputs/ImageCounts.h"
#include "common/IccProfiles.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int Width = 2048;
constexpr int Height = 1536;
constexpr int RowsPerRun = 16;

// Gradients across the frame with a little noise, so that neighbouring
// pixels differ as in a photograph.
struct Photo {
    int Bits;
    std::vector<std::uint8_t> Bytes;

    explicit Photo(int SampleBits) : Bits(SampleBits)
    {
        const std::size_t Bytes1 = std::size_t(Bits / 8);
        Bytes.resize(std::size_t(Width) * Height * 3 * Bytes1);
        std::uint32_t Noise = 12345;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                for (int c = 0; c < 3; ++c) {
                    Noise = Noise * 1664525u + 1013904223u;
                    const double Base = 0.5 + 0.45 * std::sin(0.003 * x * (c + 1) + 0.002 * y * (3 - c) + c);
                    const double v = std::fmin(1.0, std::fmax(0.0, Base + ((Noise >> 24) - 128.0) / 4096.0));
                    const std::size_t At = ((std::size_t(y) * Width + std::size_t(x)) * 3 + std::size_t(c)) * Bytes1;
                    if (Bits == 8) {
                        Bytes[At] = std::uint8_t(std::lround(255 * v));
                    } else {
                        const std::uint16_t w = std::uint16_t(std::lround(65535 * v));
                        std::memcpy(&Bytes[At], &w, 2);
                    }
                }
    }

    PixelRows Rows(int First, int Count) const
    {
        PixelRows Run;
        Run.RowBytes = std::size_t(Width) * 3 * std::size_t(Bits / 8);
        Run.Samples = Bytes.data() + std::size_t(First) * Run.RowBytes;
        Run.Width = Width;
        Run.Count = Count;
        Run.Channels = 3;
        Run.Bits = Bits;
        return Run;
    }
};

enum Kind { UntaggedSRGB8, UntaggedSRGB16, DisplayP3Icc8, LutIcc8 };

DeviceColour ColourOf(Kind Which)
{
    switch (Which) {
    case DisplayP3Icc8:
        return DeviceColour::FromIcc("p3.icc", IccProfiles::MatrixProfile(Displays::DisplayP3, "P3"));
    case LutIcc8:
        // sRGB as a LUT profile holds it: the curves, a 17-point CLUT to PCS XYZ.
        return DeviceColour::FromIcc("lut.icc", IccProfiles::LutProfile(
                                                    cmsSigRgbData, 3, true, 17,
                                                    [](const double* v) {
                                                        return std::array<double, 3>{v[0], v[1], v[2]};
                                                    },
                                                    "sRGB LUT"));
    default:
        return DeviceColour::SRGB();
    }
}

const Photo& PhotoOf(Kind Which)
{
    static const Photo Eight(8);
    static const Photo Sixteen(16);
    return Which == UntaggedSRGB16 ? Sixteen : Eight;
}

double ProcessSeconds()
{
    timespec Now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
    return double(Now.tv_sec) + 1e-9 * double(Now.tv_nsec);
}

// Pixels in an iteration; CpuSeconds the process time of all iterations.
void SetPixelCounters(benchmark::State& State, double Pixels, double CpuSeconds)
{
    State.SetItemsProcessed(std::int64_t(double(State.iterations()) * Pixels));
    State.counters["ns_per_pixel"] =
        benchmark::Counter(Pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    State.counters["cpu_ns_per_pixel"] = 1e9 * CpuSeconds / (double(State.iterations()) * Pixels);
}

// The whole count: rows handed in on this thread, converted and counted on
// the worker, in xy with the sRGB display and two named gamuts.
void CountImage(benchmark::State& State)
{
    const auto Which = static_cast<Kind>(State.range(0));
    const bool Mean = State.range(1) != 0;
    const DeviceColour Colour = ColourOf(Which);
    const Photo& Image = PhotoOf(Which);
    const PlaneView View = DefaultView(PlaneId::XY);
    const diagram::CellGrid Grid{700, 700, View.HMin, View.VMin, 699 / (View.HMax - View.HMin),
                                 699 / (View.VMax - View.VMin)};
    const double Start = ProcessSeconds();
    for (auto _ : State) {
        ImageCounter Counter(Colour, PlaneId::XY, Grid, Displays::SRGB, {Displays::DisplayP3, Displays::BT2020}, Mean);
        for (int Row = 0; Row < Height; Row += RowsPerRun)
            Counter.Add(Image.Rows(Row, RowsPerRun));
        diagram::DensityLayer Layer;
        ImageTotals Totals;
        Counter.Finish(Layer, Totals);
        benchmark::DoNotOptimize(Totals.Pixels);
    }
    SetPixelCounters(State, double(Width) * Height, ProcessSeconds() - Start);
}
BENCHMARK(CountImage)
    ->ArgNames({"kind", "mean"})
    ->Args({UntaggedSRGB8, 0})
    ->Args({UntaggedSRGB8, 1})
    ->Args({UntaggedSRGB16, 0})
    ->Args({DisplayP3Icc8, 0})
    ->Args({LutIcc8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The conversion to XYZ alone, on one thread, a run of 16 rows at a time.
void ConvertToXYZ(benchmark::State& State)
{
    const auto Which = static_cast<Kind>(State.range(0));
    const DeviceColour Colour = ColourOf(Which);
    const Photo& Image = PhotoOf(Which);
    std::vector<float> XYZ(3 * std::size_t(Width) * RowsPerRun);
    const int Runs = Which == LutIcc8 ? 8 : Height / RowsPerRun;  // the LUT path is slow: a part of the photo
    const double Start = ProcessSeconds();
    for (auto _ : State)
        for (int Run = 0; Run < Runs; ++Run) {
            Colour.ToXYZ(Image.Rows(Run * RowsPerRun, RowsPerRun).Samples, 3, Image.Bits,
                         std::size_t(Width) * RowsPerRun, XYZ.data());
            benchmark::DoNotOptimize(XYZ.data());
        }
    SetPixelCounters(State, double(Width) * RowsPerRun * Runs, ProcessSeconds() - Start);
}
BENCHMARK(ConvertToXYZ)
    ->ArgName("kind")
    ->Arg(UntaggedSRGB8)
    ->Arg(UntaggedSRGB16)
    ->Arg(DisplayP3Icc8)
    ->Arg(LutIcc8)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
