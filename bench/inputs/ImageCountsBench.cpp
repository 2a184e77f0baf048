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

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int Width = 2048;
constexpr int Height = 1536;
constexpr int RowsPerRun = 16;

// The sRGB curve of IEC 61966-2-1:1999 as an ICC parametric curve of type 4
// (g = 2.4, a = 1/1.055, b = 0.055/1.055, c = 1/12.92, d = 0.04045).
const double SRGBCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

std::vector<std::uint8_t> Saved(cmsHPROFILE Profile)
{
    cmsUInt32Number Size = 0;
    cmsSaveProfileToMem(Profile, nullptr, &Size);
    std::vector<std::uint8_t> Bytes(Size);
    cmsSaveProfileToMem(Profile, Bytes.data(), &Size);
    cmsCloseProfile(Profile);
    return Bytes;
}

cmsCIExyY xyY(Chromaticity c)
{
    return {c.x, c.y, 1.0};
}

std::vector<std::uint8_t> DisplayP3Profile()
{
    cmsToneCurve* Curve = cmsBuildParametricToneCurve(nullptr, 4, SRGBCurve);
    cmsToneCurve* Curves[3] = {Curve, Curve, Curve};
    const cmsCIExyY White = xyY(Displays::DisplayP3.White);
    const cmsCIExyYTRIPLE Primaries{xyY(Displays::DisplayP3.Red), xyY(Displays::DisplayP3.Green),
                                    xyY(Displays::DisplayP3.Blue)};
    cmsHPROFILE Profile = cmsCreateRGBProfile(&White, &Primaries, Curves);
    cmsFreeToneCurve(Curve);
    return Saved(Profile);
}

cmsInt32Number SampleSRGB(const cmsUInt16Number In[], cmsUInt16Number Out[], void* Cargo)
{
    const double RGB[3] = {In[0] / 65535.0, In[1] / 65535.0, In[2] / 65535.0};
    cmsCIEXYZ XYZ;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(Cargo), RGB, &XYZ, 1);
    cmsFloat2XYZEncoded(Out, &XYZ);
    return TRUE;
}

// sRGB as a typical LUT profile holds it: 1024-entry curves, a 17-point
// CLUT to PCS XYZ, linear output curves.
std::vector<std::uint8_t> LutProfile()
{
    const cmsCIExyY White = xyY(Displays::SRGB.White);
    const cmsCIExyYTRIPLE Primaries{xyY(Displays::SRGB.Red), xyY(Displays::SRGB.Green), xyY(Displays::SRGB.Blue)};
    cmsToneCurve* Linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* LinearCurves[3] = {Linear, Linear, Linear};
    cmsHPROFILE LinearSRGB = cmsCreateRGBProfile(&White, &Primaries, LinearCurves);
    cmsHPROFILE PCS = cmsCreateXYZProfile();
    cmsHTRANSFORM ToXYZ =
        cmsCreateTransform(LinearSRGB, TYPE_RGB_DBL, PCS, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);

    std::vector<cmsUInt16Number> Decode(1024), Identity(1024);
    cmsToneCurve* Parametric = cmsBuildParametricToneCurve(nullptr, 4, SRGBCurve);
    for (std::size_t i = 0; i < Decode.size(); ++i) {
        const float v = float(i) / 1023.0f;
        Decode[i] = cmsUInt16Number(std::lround(65535.0 * cmsEvalToneCurveFloat(Parametric, v)));
        Identity[i] = cmsUInt16Number(std::lround(65535.0 * v));
    }
    cmsToneCurve* In = cmsBuildTabulatedToneCurve16(nullptr, 1024, Decode.data());
    cmsToneCurve* Out = cmsBuildTabulatedToneCurve16(nullptr, 1024, Identity.data());
    cmsToneCurve* InCurves[3] = {In, In, In};
    cmsToneCurve* OutCurves[3] = {Out, Out, Out};

    cmsHPROFILE Profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(Profile, 4.3);
    cmsSetDeviceClass(Profile, cmsSigInputClass);
    cmsSetColorSpace(Profile, cmsSigRgbData);
    cmsSetPCS(Profile, cmsSigXYZData);
    cmsPipeline* Lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(Lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, InCurves));
    cmsStage* Clut = cmsStageAllocCLut16bit(nullptr, 17, 3, 3, nullptr);
    cmsStageSampleCLut16bit(Clut, SampleSRGB, ToXYZ, 0);
    cmsPipelineInsertStage(Lut, cmsAT_END, Clut);
    cmsPipelineInsertStage(Lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, OutCurves));
    cmsWriteTag(Profile, cmsSigAToB0Tag, Lut);
    cmsWriteTag(Profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());

    cmsPipelineFree(Lut);
    for (cmsToneCurve* Curve : {Linear, Parametric, In, Out})
        cmsFreeToneCurve(Curve);
    cmsDeleteTransform(ToXYZ);
    cmsCloseProfile(PCS);
    cmsCloseProfile(LinearSRGB);
    return Saved(Profile);
}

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
        return DeviceColour::FromIcc("p3.icc", DisplayP3Profile());
    case LutIcc8:
        return DeviceColour::FromIcc("lut.icc", LutProfile());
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
