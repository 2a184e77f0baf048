// The picture encoders on a synthetic diagram at 2048 and 8192 pixels square:
// black around a horseshoe filled with smooth chromaticity-like colour, grey
// axes with ticks, a white triangle. Each writes to a sink that discards the
// bytes. MiB/s counts the picture's RGB bytes (3 a pixel); file_MiB is the
// encoded size.
#include "diagram/PictureEncoders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace {

struct Picture {
    std::vector<std::uint32_t> Pixels;
    diagram::PixelRows Rows;
};

// A square of Size pixels around (x, y), clipped.
void Dot(Picture& p, int x, int y, int Size, std::uint32_t Rgb)
{
    const int n = p.Rows.Width;
    for (int dy = 0; dy < Size; ++dy)
        for (int dx = 0; dx < Size; ++dx) {
            const int px = x + dx - Size / 2, py = y + dy - Size / 2;
            if (px >= 0 && px < n && py >= 0 && py < n)
                p.Pixels[std::size_t(py) * std::size_t(n) + std::size_t(px)] = 0xFF000000u | Rgb;
        }
}

// A line from (u0, v0) to (u1, v1) in the unit square, v upwards.
void Line(Picture& p, double u0, double v0, double u1, double v1, int Width, std::uint32_t Rgb)
{
    const int n = p.Rows.Width;
    const double Length = std::hypot(u1 - u0, v1 - v0) * n;
    for (int i = 0; i <= int(Length); ++i) {
        const double t = Length > 0 ? i / Length : 0;
        Dot(p, int((u0 + (u1 - u0) * t) * n), int((1 - (v0 + (v1 - v0) * t)) * n), Width, Rgb);
    }
}

Picture Draw(int n)
{
    Picture p;
    p.Pixels.assign(std::size_t(n) * std::size_t(n), 0xFF000000u);
    p.Rows = {p.Pixels.data(), n, n, n};
    // The horseshoe: an ellipse cut by the line of purples; inside, the colour
    // of the chromaticity (u, v) with its largest channel at full scale.
    for (int y = 0; y < n; ++y) {
        const double v = 1 - (y + 0.5) / n;
        for (int x = 0; x < n; ++x) {
            const double u = (x + 0.5) / n;
            const double du = (u - 0.40) / 0.33, dv = (v - 0.45) / 0.40;
            if (du * du + dv * dv > 1 || v < 0.48 * (u - 0.17))
                continue;
            const double r = std::max(0.0, 3.2 * u - 1.5 * v - 0.5 * (1 - u - v));
            const double g = std::max(0.0, -1.0 * u + 1.9 * v + 0.04 * (1 - u - v));
            const double b = std::max(0.0, 0.06 * u - 0.2 * v + 1.06 * (1 - u - v));
            const double m = std::max({r, g, b, 1e-9});
            const auto c = [m](double k) { return std::uint32_t(std::pow(k / m, 1 / 2.2) * 255 + 0.5); };
            p.Pixels[std::size_t(y) * std::size_t(n) + std::size_t(x)] = 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
        }
    }
    const int Thin = std::max(1, n / 1024);
    Line(p, 0.05, 0.05, 0.95, 0.05, 2 * Thin, 0x808080);  // axes
    Line(p, 0.05, 0.05, 0.05, 0.95, 2 * Thin, 0x808080);
    for (int k = 1; k <= 17; ++k) {                        // ticks
        Line(p, 0.05 + k * 0.05, 0.05, 0.05 + k * 0.05, 0.04, Thin, 0x808080);
        Line(p, 0.05, 0.05 + k * 0.05, 0.04, 0.05 + k * 0.05, Thin, 0x808080);
    }
    Line(p, 0.64, 0.33, 0.29, 0.60, 3 * Thin, 0xFFFFFF);  // a gamut triangle
    Line(p, 0.29, 0.60, 0.15, 0.06, 3 * Thin, 0xFFFFFF);
    Line(p, 0.15, 0.06, 0.64, 0.33, 3 * Thin, 0xFFFFFF);
    return p;
}

const Picture& Diagram(int n)
{
    static std::map<int, Picture> Drawn;
    auto Found = Drawn.find(n);
    if (Found == Drawn.end())
        Found = Drawn.emplace(n, Draw(n)).first;
    return Found->second;
}

template <typename WriteFile>
void Run(benchmark::State& State, const WriteFile& Write)
{
    const Picture& p = Diagram(int(State.range(0)));
    std::size_t FileBytes = 0;
    const diagram::ByteSink Discard = [&FileBytes](const void* Bytes, std::size_t Count) {
        benchmark::DoNotOptimize(Bytes);
        FileBytes += Count;
        return true;
    };
    for (auto _ : State) {
        FileBytes = 0;
        if (!Write(p.Rows, Discard))
            State.SkipWithError("the picture was not written");
    }
    State.SetBytesProcessed(std::int64_t(State.iterations()) * p.Rows.Width * p.Rows.Height * 3);
    State.counters["file_MiB"] = double(FileBytes) / (1 << 20);
}

void WritePng(benchmark::State& State)
{
    const int Threads = int(State.range(1));
    Run(State, [Threads](const diagram::PixelRows& p, const diagram::ByteSink& Out) {
        return diagram::WritePng(p, Out, Threads);
    });
}
BENCHMARK(WritePng)
    ->ArgNames({"size", "threads"})
    ->ArgsProduct({{2048, 8192}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void WritePpm(benchmark::State& State)
{
    Run(State, diagram::WritePpm);
}
BENCHMARK(WritePpm)->ArgNames({"size"})->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteBmp(benchmark::State& State)
{
    Run(State, diagram::WriteBmp);
}
BENCHMARK(WriteBmp)->ArgNames({"size"})->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

void WriteJpeg(benchmark::State& State)
{
    Run(State, [](const diagram::PixelRows& p, const diagram::ByteSink& Out) { return diagram::WriteJpeg(p, Out, 95); });
}
BENCHMARK(WriteJpeg)->ArgNames({"size"})->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
