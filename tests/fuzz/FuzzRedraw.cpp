// The redraw from the gamma box's text and "Gamut Only" to the grid's points:
// the mask and the matrix made once, then for each input the redraw run with
// its gamma text and flag.
//
// Input: a flag byte (bit 0: "Gamut Only"), then the gamma text in UTF-8.
// Every input must either draw (points, none of them black) or raise exactly
// one of EZeroDivide, EOverflow and EInvalidOp with no point drawn. Text that
// is not a number must draw exactly what gamma 1 draws. Anything else aborts.

#include "base/StrToFloat.h"
#include "base/SysUtils.h"
#include "colour/ConversionMatrix.h"
#include "diagram/Graphics.h"
#include "diagram/Redraw.h"
#include "diagram/SpectralLocusMask.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

void Require(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "broken promise: %s\n", What);
        std::abort();
    }
}

bool Same(const std::vector<diagram::PlotPoint>& a, const std::vector<diagram::PlotPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].X != b[i].X || a[i].Y != b[i].Y || a[i].Color != b[i].Color)
            return false;
    return true;
}

// The mask and the matrix, made on the first input and kept for the whole
// run; with what gamma 1 draws without and with "Gamut Only".
struct Setting {
    TBitmap Mask;
    std::vector<diagram::PlotPoint> GammaOne[2];

    Setting()
    {
        Mask.SetPixelFormat(pf24bit);
        Mask.SetWidth(SpectralLocusMask::Size);
        Mask.SetHeight(SpectralLocusMask::Size);
        SpectralLocusMask::Draw(Mask);
        BuildConversionMatrix();
        for (const bool GamutOnly : {false, true})
            diagram::Redraw(Mask, "1", GamutOnly, GammaOne[GamutOnly]);
        Require(GammaOne[1].size() < GammaOne[0].size(), "\"Gamut Only\" leaves points out");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    static Setting* const S = new Setting;  // lives until the process ends
    if (Size == 0)
        return 0;
    const bool GamutOnly = Data[0] & 1;
    const std::string_view Text(reinterpret_cast<const char*>(Data + 1), Size - 1);

    std::vector<diagram::PlotPoint> Points;
    bool Raised = false;
    try {
        diagram::Redraw(S->Mask, Text, GamutOnly, Points);
    } catch (const EZeroDivide&) {
        Raised = true;
    } catch (const EOverflow&) {
        Raised = true;
    } catch (const EInvalidOp&) {
        Raised = true;
    }
    if (Raised) {
        Require(Points.empty(), "a failed redraw draws nothing");
    } else {
        Require(!Points.empty(), "a redraw draws");
        for (const diagram::PlotPoint& P : Points)
            Require(P.Color != 0, "no point is black");
    }

    long double Gamma = 0;
    const bool Number = TryTextToFloat(Text, SystemDecimalSeparator(), Gamma);
    if (!Number || Gamma == 1.0L)
        Require(Same(Points, S->GammaOne[GamutOnly]), "text that is not a number, and 1, draw as gamma 1");
    return 0;
}
