// The photograph decoders on synthetic files made at start-up: a
// 24-megapixel JPEG (6000 × 4000, quality 90, 4:2:0, smooth gradients with
// noise, as a camera writes; through the program's own encoder) and a
// 16-bit RGB TIFF (3000 × 2000, uncompressed, in strips of 8 rows), each
// decoded from memory with rows handed to a sink that only looks at them. LibjpegAlone and LibtiffAlone
// decode the same files with the library alone, a row a call, as djpeg and
// tiffcp do: the floor for DecodeImage. items_per_second counts pixels.
//
//   decode_bench [--write-to=DIR] [benchmark options]
// --write-to writes the files as DIR/photo.jpg and DIR/photo.tif, to time
// djpeg and tiffcp on the very same bytes.
#include "diagram/PictureEncoders.h"
#include "inputs/ImageFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// After <cstdio>: jpeglib.h uses FILE.
#include <jpeglib.h>
#include <tiffio.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A repeatable noise source (xorshift32).
struct Noise {
    std::uint32_t FState = 2463534242u;
    int Next(int Amplitude)
    {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return int(FState % std::uint32_t(2 * Amplitude + 1)) - Amplitude;
    }
};

// Sample c of pixel (x, y) on a scale of Full: gradients across, down and
// diagonally, a slow wave, and noise of up to 8 % of the scale.
int Sample(int x, int y, int c, int W, int H, int Full, Noise& n)
{
    const double u = double(x) / W, v = double(y) / H;
    const double Base[3] = {u, v, 0.5 + 0.4 * std::sin(6.0 * (u + v))};
    const int s = int(Base[c] * 0.9 * Full) + n.Next(Full / 12) + Full / 20;
    return s < 0 ? 0 : s > Full ? Full : s;
}

// Through the program's own JPEG encoder (baseline, 4:2:0), at quality 90.
Bytes MakeJpeg()
{
    constexpr int W = 6000, H = 4000;
    std::vector<std::uint32_t> Pixels(std::size_t(W) * H);
    Noise n;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint32_t Word = 0;
            for (int k = 0; k < 3; ++k)
                Word = Word << 8 | std::uint32_t(Sample(x, y, k, W, H, 255, n));
            Pixels[std::size_t(y) * W + std::size_t(x)] = Word;
        }
    Bytes Out;
    diagram::WriteJpeg({Pixels.data(), W, H, W},
                       [&Out](const void* Data, std::size_t Count) {
                           const auto* b = static_cast<const std::uint8_t*>(Data);
                           Out.insert(Out.end(), b, b + Count);
                           return true;
                       },
                       90);
    return Out;
}

// A TIFF written into memory.
struct MemoryFile {
    Bytes FBytes;
    std::uint64_t FPosition = 0;
};

tmsize_t MemoryRead(thandle_t h, void* Out, tmsize_t n)
{
    auto* f = static_cast<MemoryFile*>(h);
    const std::uint64_t Left = f->FPosition < f->FBytes.size() ? f->FBytes.size() - f->FPosition : 0;
    const std::uint64_t Count = std::min<std::uint64_t>(Left, std::uint64_t(n));
    std::memcpy(Out, f->FBytes.data() + f->FPosition, std::size_t(Count));
    f->FPosition += Count;
    return tmsize_t(Count);
}

tmsize_t MemoryWrite(thandle_t h, void* In, tmsize_t n)
{
    auto* f = static_cast<MemoryFile*>(h);
    if (f->FPosition + std::uint64_t(n) > f->FBytes.size())
        f->FBytes.resize(std::size_t(f->FPosition) + std::size_t(n));
    std::memcpy(f->FBytes.data() + f->FPosition, In, std::size_t(n));
    f->FPosition += std::uint64_t(n);
    return n;
}

toff_t MemorySeek(thandle_t h, toff_t Offset, int Whence)
{
    auto* f = static_cast<MemoryFile*>(h);
    f->FPosition = (Whence == SEEK_CUR ? f->FPosition : Whence == SEEK_END ? f->FBytes.size() : 0) + Offset;
    return f->FPosition;
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t h) { return static_cast<MemoryFile*>(h)->FBytes.size(); }
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

Bytes MakeTiff()
{
    constexpr int W = 3000, H = 2000;
    MemoryFile File;
    TIFF* t = TIFFClientOpen("photo.tif", "w", &File, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                             NoMap, NoUnmap);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(W));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(H));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(16));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(8));
    std::vector<std::uint16_t> Row(std::size_t(W) * 3);
    Noise n;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x)
            for (int k = 0; k < 3; ++k)
                Row[std::size_t(x) * 3 + std::size_t(k)] = std::uint16_t(Sample(x, y, k, W, H, 65535, n));
        TIFFWriteScanline(t, Row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(t);
    return std::move(File.FBytes);
}

const Bytes& Jpeg()
{
    static const Bytes b = MakeJpeg();
    return b;
}

const Bytes& Tiff()
{
    static const Bytes b = MakeTiff();
    return b;
}

void Decode(benchmark::State& State, const Bytes& File)
{
    std::int64_t Pixels = 0;
    for (auto _ : State) {
        Pixels = 0;
        DecodeImage("photo", {File.data(), File.size()}, std::uint64_t(1) << 40, {}, [&](const PixelRows& Rows) {
            benchmark::DoNotOptimize(Rows.Samples);
            Pixels += std::int64_t(Rows.Width) * Rows.Count;
        });
    }
    State.SetItemsProcessed(std::int64_t(State.iterations()) * Pixels);
    State.counters["file_MiB"] = double(File.size()) / (1 << 20);
}

void DecodeJpeg24Mp(benchmark::State& State) { Decode(State, Jpeg()); }
BENCHMARK(DecodeJpeg24Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeTiff16BitRgb6Mp(benchmark::State& State) { Decode(State, Tiff()); }
BENCHMARK(DecodeTiff16BitRgb6Mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// libjpeg by itself as djpeg drives it: default settings, a row a call.
void LibjpegAlone(benchmark::State& State)
{
    const Bytes& File = Jpeg();
    std::int64_t Pixels = 0;
    for (auto _ : State) {
        jpeg_decompress_struct d;
        jpeg_error_mgr Errors;
        d.err = jpeg_std_error(&Errors);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, File.data(), File.size());
        jpeg_read_header(&d, TRUE);
        jpeg_start_decompress(&d);
        Bytes Row(std::size_t(d.output_width) * std::size_t(d.output_components));
        JSAMPROW Pointer = Row.data();
        while (d.output_scanline < d.output_height) {
            jpeg_read_scanlines(&d, &Pointer, 1);
            benchmark::DoNotOptimize(Row.data());
        }
        Pixels = std::int64_t(d.output_width) * d.output_height;
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
    }
    State.SetItemsProcessed(std::int64_t(State.iterations()) * Pixels);
}
BENCHMARK(LibjpegAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// libtiff by itself as tiffcp reads a strip file: a row a call.
void LibtiffAlone(benchmark::State& State)
{
    MemoryFile File{Tiff(), 0};
    std::int64_t Pixels = 0;
    for (auto _ : State) {
        File.FPosition = 0;
        TIFF* t = TIFFClientOpen("photo.tif", "r", &File, MemoryRead, MemoryWrite, MemorySeek, MemoryClose,
                                 MemorySize, NoMap, NoUnmap);
        if (!t) {
            State.SkipWithError("libtiff cannot open the TIFF");
            return;
        }
        std::uint32_t Width = 0, Height = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &Width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &Height);
        Bytes Row(std::size_t(TIFFScanlineSize(t)));
        for (std::uint32_t y = 0; y < Height; ++y) {
            TIFFReadScanline(t, Row.data(), y, 0);
            benchmark::DoNotOptimize(Row.data());
        }
        Pixels = std::int64_t(Width) * Height;
        TIFFClose(t);
    }
    State.SetItemsProcessed(std::int64_t(State.iterations()) * Pixels);
}
BENCHMARK(LibtiffAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

bool Write(const std::string& Path, const Bytes& b)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(Out.flush());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    int Kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string Argument = argv[i];
        if (Argument.rfind("--write-to=", 0) == 0) {
            const std::string Folder = Argument.substr(11);
            for (const auto& [Name, File] : {std::pair{"/photo.jpg", &Jpeg()}, std::pair{"/photo.tif", &Tiff()}})
                if (!Write(Folder + Name, *File)) {
                    std::fprintf(stderr, "decode_bench: cannot write %s%s\n", Folder.c_str(), Name);
                    return 1;
                }
        } else
            argv[Kept++] = argv[i];
    }
    argc = Kept;
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
