// An ICC profile from any bytes, as --icc and an image's embedded profile
// meet it: DeviceColour::FromIcc either refuses it with one InputError line
// naming the file, or accepts it. An accepted profile converts device
// values (8-bit and 16-bit agree), counts a small image (every pixel
// accounted for, whatever XYZ the profile gives) and outlines its gamut on a
// coarse grid (convex, counter-clockwise). Anything else aborts.

#include "FuzzChecks.h"
#include "colour/Displays.h"
#include "colour/Planes.h"
#include "inputs/DeviceColour.h"
#include "inputs/IccOutline.h"
#include "inputs/ImageCounts.h"
#include "inputs/InputError.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using FuzzChecks::Require;

bool Agree(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b);
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 1e-5f * (1.0f + std::fabs(a));
}

// Device values of every channel at 0, 1/3, 2/3 and full, in turn, with a
// few mixed ones.
std::vector<std::uint8_t> Samples8(int Channels)
{
    std::vector<std::uint8_t> Values;
    for (const int v : {0, 85, 170, 255})
        for (int c = 0; c < Channels; ++c)
            Values.push_back(std::uint8_t(v));
    for (int Pixel = 0; Pixel < 12; ++Pixel)
        for (int c = 0; c < Channels; ++c)
            Values.push_back(std::uint8_t((Pixel * 97 + c * 61) & 0xFF));
    return Values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    std::optional<DeviceColour> Colour;
    try {
        Colour = DeviceColour::FromIcc("fuzz.icc", {Data, Size});
    } catch (const InputError& Error) {
        const std::string Text = Error.what();
        Require(Text.rfind("fuzz.icc: the ICC profile is refused", 0) == 0, "a refusal names the file");
        Require(Text.find('\n') == std::string::npos, "a refusal is one line");
        return 0;
    }
    const int Channels = Colour->Channels();
    Require(Channels == 1 || Channels == 3 || Channels == 4, "1, 3 or 4 channels");
    Require(Colour->Accepts(Channels), "a profile takes its own channels");

    const std::vector<std::uint8_t> Eight = Samples8(Channels);
    std::vector<std::uint16_t> Sixteen;
    for (const std::uint8_t v : Eight)
        Sixteen.push_back(std::uint16_t(v * 257));
    const std::size_t Count = Eight.size() / std::size_t(Channels);
    std::vector<float> From8(3 * Count), From16(3 * Count);
    Colour->ToXYZ(Eight.data(), Channels, 8, Count, From8.data());
    Colour->ToXYZ(reinterpret_cast<const std::uint8_t*>(Sixteen.data()), Channels, 16, Count, From16.data());
    for (std::size_t i = 0; i < From8.size(); ++i)
        Require(Agree(From8[i], From16[i]), "8-bit v and 16-bit 257 v convert alike");

    // The same values as a 4 x 4 image, in the u'v' plane.
    const PlaneView View = DefaultView(PlaneId::UPVP);
    const diagram::CellGrid Grid{64, 64, View.HMin, View.VMin, 63 / (View.HMax - View.HMin),
                                 63 / (View.VMax - View.VMin)};
    ImageCounter Counter(*Colour, PlaneId::UPVP, Grid, Displays::SRGB, {Displays::BT2020}, true);
    PixelRows Rows;
    Rows.Samples = Eight.data();
    Rows.Width = 4;
    Rows.Count = int(Count) / 4;
    Rows.Channels = Channels;
    Rows.Bits = 8;
    Rows.RowBytes = std::size_t(4 * Channels);
    Counter.Add(Rows);
    diagram::DensityLayer Layer;
    ImageTotals Totals;
    Counter.Finish(Layer, Totals);
    std::uint64_t Counted = 0;
    for (const std::uint32_t n : Layer.Counts)
        Counted += n;
    Require(Totals.Pixels == Count, "every pixel is seen");
    Require(Counted + Totals.OutsideGrid + Totals.Excluded == Totals.Pixels, "every pixel is counted once");
    Require(Totals.OutsideDisplay + Totals.Excluded <= Totals.Pixels, "outside counts plotted pixels only");

    if (Channels != 1) {
        const std::vector<Chromaticity> Hull = SampledOutline(*Colour, 4);
        for (std::size_t i = 0; Hull.size() >= 3 && i < Hull.size(); ++i) {
            const Chromaticity& A = Hull[i];
            const Chromaticity& B = Hull[(i + 1) % Hull.size()];
            const Chromaticity& C = Hull[(i + 2) % Hull.size()];
            Require((B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x) > 0, "the outline turns left");
        }
    }
    return 0;
}
