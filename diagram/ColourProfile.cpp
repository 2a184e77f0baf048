/*
 * Builds an ICC profile in memory with Little CMS and returns its bytes. ProfileOf takes the
 * display and encoding from a diagram and passes them to DisplayProfile, which makes the tone
 * curve, the matrix profile and its description, saves them and then overwrites the date in the
 * saved bytes. An empty result means there is no profile to attach, whereas a failure to make the
 * curve, write the description or save throws std::bad_alloc.
 */
#include "diagram/ColourProfile.h"

#include "colour/Displays.h"
#include "diagram/Diagram.h"
#include "diagram/LcmsHandles.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace diagram {

namespace {

using lcms::Curve;
using lcms::Profile;

// The IEC 61966-2-1:1999 decoding as ICC parametric curve type 4,
// Y = (a X + b)^g for X >= d, else c X: g = 2.4, a = 1/1.055, b = 0.055/1.055,
// c = 1/12.92, d = 0.04045 (DisplayEncoding::SRGBTable::Decoded).
constexpr cmsFloat64Number SRGBCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

// Where the ICC header holds the creation date (ICC.1:2010, the header's
// date and time field: bytes 24 to 35, six big-endian 16-bit numbers: year,
// month, day, hours, minutes, seconds).
constexpr std::size_t DateOffset = 24;

std::string Number(double Value)
{
    char Text[32];
    // Six significant digits hide the rounding a reciprocal can leave: 2.2000000000000002 prints
    // as 2.2.
    std::snprintf(Text, sizeof Text, "%.6g", Value);
    return Text;
}

std::string DisplayName(const DisplayColorimetry& Display)
{
    for (const std::string_view Name : DisplayNames()) {
        const DisplayColorimetry Named = *DisplayByName(Name);
        // Compared exactly, so a display that differs from a catalogue entry in any coordinate is
        // described by its numbers.
        if (Named.Red == Display.Red && Named.Green == Display.Green && Named.Blue == Display.Blue &&
            Named.White == Display.White)
            return std::string(Name) + " display";
    }
    const auto Point = [](Chromaticity c) { return Number(c.x) + " " + Number(c.y); };
    return "display with primaries " + Point(Display.Red) + ", " + Point(Display.Green) + ", " +
           Point(Display.Blue) + " and white " + Point(Display.White);
}

} // namespace

std::string ProfileDescription(const DisplayColorimetry& Display, EncodingKind Encoding, double Exponent)
{
    return DisplayName(Display) + ", " + (Encoding == EncodingKind::SRGB ? "sRGB curve" : "gamma " + Number(1.0 / Exponent));
}

std::vector<std::uint8_t> DisplayProfile(const DisplayColorimetry& Display, EncodingKind Encoding, double Exponent)
{
    const double Gamma = 1.0 / Exponent;
    // The negated test also refuses NaN, and the infinity from an Exponent of 0. The sRGB curve
    // does not use Exponent, so it is not tested there.
    if (Encoding == EncodingKind::Gamma && !(Gamma >= SmallestProfileGamma && Gamma <= LargestProfileGamma))
        return {};
    const Curve Tone(Encoding == EncodingKind::SRGB ? cmsBuildParametricToneCurve(nullptr, 4, SRGBCurve)
                                                    : cmsBuildGamma(nullptr, Gamma));
    if (!Tone)
        throw std::bad_alloc();
    // The three channels share one curve, which Tone still owns.
    cmsToneCurve* const Curves[3] = {Tone.get(), Tone.get(), Tone.get()};
    const cmsCIExyY White{Display.White.x, Display.White.y, 1.0};
    // The Y of 1 is only a filler: the primaries' relative luminances follow from the white point.
    const cmsCIExyYTRIPLE Primaries{{Display.Red.x, Display.Red.y, 1.0},
                                    {Display.Green.x, Display.Green.y, 1.0},
                                    {Display.Blue.x, Display.Blue.y, 1.0}};
    const Profile Made(cmsCreateRGBProfile(&White, &Primaries, Curves));
    if (!Made)
        return {};  // primaries that make no matrix; CheckDisplay refuses them before any drawing

    const lcms::Text Text(cmsMLUalloc(nullptr, 1));
    if (!Text || !cmsMLUsetASCII(Text.get(), "en", "US", ProfileDescription(Display, Encoding, Exponent).c_str()) ||
        !cmsWriteTag(Made.get(), cmsSigProfileDescriptionTag, Text.get()))
        throw std::bad_alloc();

    // The first save, with no buffer, only asks for the size; the second fills the bytes.
    cmsUInt32Number Size = 0;
    if (!cmsSaveProfileToMem(Made.get(), nullptr, &Size))
        throw std::bad_alloc();
    std::vector<std::uint8_t> Bytes(Size);
    // The date field must lie inside the buffer, 36 bytes at least, before it is overwritten
    // below.
    if (!cmsSaveProfileToMem(Made.get(), Bytes.data(), &Size) || Size < DateOffset + 12)
        throw std::bad_alloc();
    Bytes.resize(Size);
    const std::uint16_t Epoch[6] = {1970, 1, 1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        // High byte first: 1970 is 0x07B2, so bytes 24 and 25 become 07 and B2.
        Bytes[DateOffset + 2 * std::size_t(i)] = std::uint8_t(Epoch[i] >> 8);
        Bytes[DateOffset + 2 * std::size_t(i) + 1] = std::uint8_t(Epoch[i]);
    }
    return Bytes;
}

std::vector<std::uint8_t> ProfileOf(const Diagram& What)
{
    // Tested first because the converter is dereferenced below.
    if (!What.Converter || What.Fill == FillKind::None)
        return {};
    return DisplayProfile(What.Display, What.Converter->Encoding(), What.Converter->Exponent());
}

} // namespace diagram
