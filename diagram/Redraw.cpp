#include "diagram/Redraw.h"

#include "base/FloatMath.h"
#include "base/StrToFloat.h"
#include "base/SysUtils.h"
#include "colour/ChromaticityConverter.h"
#include "colour/ChromaticityToRGB.h"
#include "diagram/SpectralLocusMask.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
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
    RedrawWith(Mask, ChromaticityToRGBConverter(GamutOnly), Points);
}

void RedrawWith(const TBitmap& Mask, const ChromaticityConverter& Converter, std::vector<PlotPoint>& Points)
{
    Points.clear();
    for (int i = 0; i < 170; ++i) {
        const double y = i * GridStep;
        double t = 0.0;  // 1 / y, taken at the row's first point inside
        for (int j = 0; j < 150; ++j) {
            const double x = j * GridStep;
            if (!SpectralLocusMask::Inside(Mask, x, y))
                continue;
            if (t == 0.0)
                t = DisplayEncoding::ReciprocalOfY(y);
            // Black (0) is never plotted: "Gamut Only" rejects as black.
            const std::uint32_t Argb = Converter.Argb(x, y, t);
            if (Argb == 0)
                continue;
            const TColor Colour = static_cast<TColor>((Argb >> 16 & 0xFF) | (Argb & 0xFF00) | (Argb & 0xFF) << 16);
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
    // The new points are put in order by a least-significant-digit radix sort
    // of their keys (stable, and without the comparisons a merge of the
    // grid's interleaved rows mispredicts), then merged with the ordered
    // part. The key is x's bits made to order as unsigned numbers: a NaN as
    // +infinity, -0 as +0, negative numbers below positive ones.
    const std::size_t Count = N - SortedCount;
    std::vector<std::uint64_t> Keys(Count), KeysOut(Count);
    std::vector<std::uint32_t> Order(Count), OrderOut(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        double X = SortKey(Points[SortedCount + i].X);
        if (X == 0.0)
            X = 0.0;
        const std::uint64_t Bits = std::bit_cast<std::uint64_t>(X);
        Keys[i] = (Bits >> 63) ? ~Bits : Bits | (std::uint64_t(1) << 63);
        Order[i] = std::uint32_t(i);
    }
    // Every digit's counts in one pass over the keys.
    std::array<std::array<std::uint32_t, 257>, 8> Histograms{};
    for (const std::uint64_t Key : Keys)
        for (int Digit = 0; Digit < 8; ++Digit)
            ++Histograms[std::size_t(Digit)][((Key >> (8 * Digit)) & 0xFF) + 1];
    for (int Digit = 0; Digit < 8; ++Digit) {
        std::array<std::uint32_t, 257>& Histogram = Histograms[std::size_t(Digit)];
        if (std::find(Histogram.begin() + 1, Histogram.end(), Count) != Histogram.end())
            continue;  // every key has the same digit here
        for (int d = 0; d < 256; ++d)
            Histogram[std::size_t(d) + 1] += Histogram[std::size_t(d)];
        const int Shift = 8 * Digit;
        for (std::size_t i = 0; i < Count; ++i) {
            const std::uint32_t To = Histogram[(Keys[i] >> Shift) & 0xFF]++;
            KeysOut[To] = Keys[i];
            OrderOut[To] = Order[i];
        }
        Keys.swap(KeysOut);
        Order.swap(OrderOut);
    }
    Buffer.resize(N);
    if (SortedCount == 0) {
        for (std::size_t i = 0; i < N; ++i)
            Buffer[i] = Points[Order[i]];
        Points.swap(Buffer);
        return;
    }
    std::copy(Points.begin(), Points.begin() + std::ptrdiff_t(SortedCount), Buffer.begin());
    for (std::size_t i = 0; i < Count; ++i)
        Buffer[SortedCount + i] = Points[SortedCount + Order[i]];
    // The ordered part first where keys are equal: it was added earlier.
    const auto Less = [](const PlotPoint& A, const PlotPoint& B) { return SortKey(A.X) < SortKey(B.X); };
    std::merge(Buffer.begin(), Buffer.begin() + std::ptrdiff_t(SortedCount), Buffer.begin() + std::ptrdiff_t(SortedCount),
               Buffer.end(), Points.begin(), Less);
}

} // namespace diagram
