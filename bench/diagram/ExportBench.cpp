// The export's costs: the fine fill of a 2048 x 2048 picture on all cores and
// on one, and whole fine exports in process (the redraw, the drawing and the
// encoding, written through a link to /dev/null so that no disk is timed):
// PPM at 512 and 2048, PNG and SVG at 1024, all with gamma 2.2; and a
// hundred thousand marked points drawn at 1024.
#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "diagram/Graphics.h"
#include "diagram/PictureFile.h"
#include "diagram/Redraw.h"
#include "diagram/Renderer.h"
#include "diagram/SpectralLocusMask.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The mask, made once as the window makes it.
const TBitmap& Mask()
{
    static TBitmap* const Bitmap = [] {
        auto* Made = new TBitmap;
        Made->SetPixelFormat(pf24bit);
        Made->SetWidth(SpectralLocusMask::Size);
        Made->SetHeight(SpectralLocusMask::Size);
        SpectralLocusMask::Draw(*Made);
        return Made;
    }();
    return *Bitmap;
}

void FineFill(benchmark::State& State)
{
    constexpr int Size = 2048;
    std::vector<diagram::PlotPoint> Points;
    const ChromaticityConverter Converter(ConversionMatrixFor(EBUDisplay), diagram::InverseGammaOf("2.2"), false);
    diagram::RedrawWith(Mask(), Converter, Points);
    diagram::Diagram What;
    What.Fill = diagram::FillKind::Fine;
    What.Converter = &Converter;
    diagram::Diagram Bare = What;
    Bare.Fill = diagram::FillKind::None;
    const diagram::RasterPicture Picture = diagram::DrawRaster(Bare, Size, Size);
    for (auto _ : State) {
        diagram::DrawFill(What, Picture.Layout, Picture.View, int(State.range(0)));
        benchmark::DoNotOptimize(Picture.View.Pixels);
        benchmark::ClobberMemory();
    }
    const ChartLayout::Rect& Plot = Picture.Layout.Plot();
    State.counters["pixels/s"] =
        benchmark::Counter(double(Plot.Width) * Plot.Height, benchmark::Counter::kIsIterationInvariantRate);
}
// 0: one thread per core.
BENCHMARK(FineFill)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A hundred thousand of the user's points drawn at 1024 (the markers laid
// and, with labels:1, every label placed or dropped), on a diagram without
// a fill: the points on a spiral around D65, as scripts/compare-decoders
// writes them, in five groups.
void MarkedPoints(benchmark::State& State)
{
    const bool Labelled = State.range(0) != 0;
    diagram::Diagram What;
    What.Fill = diagram::FillKind::None;
    diagram::PointLayer Layer;
    Layer.Groups = {"g0", "g1", "g2", "g3", "g4"};
    Layer.Points.resize(100000);
    for (int i = 0; i < 100000; ++i) {
        const double a = i * 0.001, r = 0.02 + 0.15 * (i % 1000) / 1000.0;
        diagram::MarkedPoint& Point = Layer.Points[std::size_t(i)];
        Point.At = {0.3127 + r * std::cos(a), 0.329 + r * std::sin(a)};
        char Label[16];
        std::snprintf(Label, sizeof Label, "p%d", i);
        Point.Label = Labelled ? Label : "";
        Point.Group = i % 5;
    }
    What.Data.Points.push_back(std::move(Layer));
    for (auto _ : State) {
        const diagram::RasterPicture Picture = diagram::DrawRaster(What, 1024, 1024);
        benchmark::DoNotOptimize(Picture.View.Pixels);
    }
}
BENCHMARK(MarkedPoints)->ArgName("labels")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A name with the format's extension that leads to /dev/null.
class NullSink {
public:
    explicit NullSink(const std::string& Extension)
    {
        std::string Template = std::filesystem::temp_directory_path().string() + "/export-bench-XXXXXX";
        if (mkdtemp(Template.data()))
            FFolder = Template;
        FPath = FFolder + "/picture." + Extension;
        std::error_code Error;
        std::filesystem::create_symlink("/dev/null", FPath, Error);
    }
    ~NullSink()
    {
        std::error_code Error;
        std::filesystem::remove_all(FFolder, Error);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FFolder;
    std::string FPath;
};

void Export(benchmark::State& State, const std::string& Extension)
{
    const int Size = int(State.range(0));
    const NullSink Sink(Extension);
    (void)Mask();
    std::vector<diagram::PlotPoint> Points, Buffer;
    for (auto _ : State) {
        // The export of a command line: the converter made from the display
        // and the gamma, the grid walked through it.
        const ChromaticityConverter Converter(ConversionMatrixFor(EBUDisplay), diagram::InverseGammaOf("2.2"), false);
        diagram::RedrawWith(Mask(), Converter, Points);
        diagram::SortForChart(Points, 0, Buffer);
        diagram::Diagram What;
        What.Fill = diagram::FillKind::Fine;
        What.Converter = &Converter;
        What.Points = Points;
        if (const std::string Error = diagram::SavePicture(What, Size, Sink.Path()); !Error.empty()) {
            State.SkipWithError(Error.c_str());
            break;
        }
    }
    State.counters["pixels/s"] = benchmark::Counter(double(Size) * Size, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(Export, ppm, std::string("ppm"))->ArgName("size")->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Export, png, std::string("png"))->ArgName("size")->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Export, svg, std::string("svg"))->ArgName("size")->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
