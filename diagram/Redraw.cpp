#include "diagram/Redraw.h"

#include "base/FloatMath.h"
#include "base/StrToFloat.h"
#include "base/SysUtils.h"
#include "colour/ChromaticityToRGB.h"
#include "diagram/SpectralLocusMask.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace diagram {

long double GammaOf(std::string_view GammaText, std::string* Why)
{
    try {
        return StrToFloat(GammaText);
    } catch (const EConvertError& e) {
        if (Why)
            *Why = e.Message();
        return 1.0L;
    }
}

double InverseGammaOf(std::string_view GammaText)
{
    // Outside the reading's protection: a gamma of 0, or one whose
    // reciprocal (or itself) does not fit a double, ends the redraw here.
    return CheckedDivide(1.0, CheckedToDouble(GammaOf(GammaText)));
}

// One grid step is 0.995 mask pixel, so every inside pixel of the mask is
// read by exactly one grid point. Row i = 0 (y = 0) lies wholly outside the
// mask, so the conversion never sees y = 0.
void Redraw(const TBitmap& Mask, std::string_view GammaText, bool GamutOnly, std::vector<PlotPoint>& Points)
{
    Points.clear();
    InverseGamma = InverseGammaOf(GammaText);

    for (int i = 0; i < 170; ++i) {
        for (int j = 0; j < 150; ++j) {
            const double x = j * 0.005;
            const double y = i * 0.005;
            if (!SpectralLocusMask::Inside(Mask, x, y))
                continue;
            int r, g, b;
            ChromaticityToRGB(x, y, r, g, b, GamutOnly);
            const TColor Colour = static_cast<TColor>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
            if (Colour == 0)
                continue;  // black is never plotted; "Gamut Only" rejects as black
            Points.push_back({x, y, Colour});
        }
    }
}

namespace {

// A NaN x sorts last, so the order stays strict and weak.
inline double SortKey(double X)
{
    return std::isnan(X) ? std::numeric_limits<double>::infinity() : X;
}

} // namespace

void SortForChart(std::vector<PlotPoint>& Points, std::size_t SortedCount, std::vector<PlotPoint>& Buffer)
{
    const std::size_t N = Points.size();
    if (SortedCount >= N)
        return;
    const auto Less = [](const PlotPoint& A, const PlotPoint& B) { return SortKey(A.X) < SortKey(B.X); };
    // The new points arrive as ascending runs (the grid's rows); merging
    // neighbouring runs pairwise sorts them stably in few passes.
    std::vector<std::size_t> Runs{0};
    if (SortedCount > 0)
        Runs.push_back(SortedCount);
    for (std::size_t I = std::max<std::size_t>(SortedCount, 1); I < N; ++I)
        if (I != SortedCount && Less(Points[I], Points[I - 1]))
            Runs.push_back(I);
    Runs.push_back(N);
    if (Runs.size() <= 2)
        return;
    // Merges [a, ae) and [b, be) into Out, taking from b only when it is
    // strictly less: stable. Without branches on the comparison, whose
    // outcome the processor cannot guess for the grid's interleaved rows.
    const auto Merge = [](const PlotPoint* a, const PlotPoint* ae, const PlotPoint* b, const PlotPoint* be,
                          PlotPoint* Out) {
        while (a != ae && b != be) {
            const bool TakeB = SortKey(b->X) < SortKey(a->X);
            *Out++ = TakeB ? *b : *a;
            b += TakeB;
            a += !TakeB;
        }
        Out = std::copy(a, ae, Out);
        std::copy(b, be, Out);
    };
    Buffer.resize(N);
    PlotPoint* From = Points.data();
    PlotPoint* To = Buffer.data();
    bool InBuffer = false;
    while (Runs.size() > 2) {
        std::vector<std::size_t> Merged;
        Merged.reserve(Runs.size() / 2 + 2);
        std::size_t R = 0;
        for (; R + 2 < Runs.size(); R += 2) {
            Merge(From + Runs[R], From + Runs[R + 1], From + Runs[R + 1], From + Runs[R + 2], To + Runs[R]);
            Merged.push_back(Runs[R]);
        }
        if (R + 1 < Runs.size()) {
            std::copy(From + Runs[R], From + Runs[R + 1], To + Runs[R]);
            Merged.push_back(Runs[R]);
        }
        Merged.push_back(N);
        Runs.swap(Merged);
        std::swap(From, To);
        InBuffer = !InBuffer;
    }
    if (InBuffer)
        std::copy(Buffer.begin(), Buffer.end(), Points.begin());
}

} // namespace diagram
