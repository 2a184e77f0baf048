// The fine fill: each pixel inside the spectral locus in the window's colour
// of its own chromaticity, nothing outside, nothing well inside left out.
#include "ExportFixture.h"

#include <ostream>

namespace {

// Checks the fine fill against references made apart from it: the unfilled chart, the chromaticity
// conversion, the points the redraw plots and a fill by one thread. The tests share one form and
// the global InverseGamma, so each begins with a redraw that sets the gamma it needs. A test that
// leaves a bad gamma behind has to redraw with a good one before it ends.
struct FillCase {
    const char* Gamma;
    bool GamutOnly;
    int Size;
};

void PrintTo(const FillCase& c, std::ostream* Out)
{
    *Out << "gamma " << c.Gamma << (c.GamutOnly ? " gamut only" : "") << " at " << c.Size;
}

class FineFill : public testing::TestWithParam<FillCase> {};

TEST_P(FineFill, EveryPixelCentreInsideTheLocusHasTheWindowsColourOfItsChromaticity)
{
    const FillCase& c = GetParam();
    Redraw(QString::fromLatin1(c.Gamma), c.GamutOnly);
    TChart& Chart = *Form1->Chart1;
    const double Scale = double(c.Size) / Chart.width();
    // The same chart at the same size and scale without the fill. A pixel that differs from it
    // counts as coloured by the fill.
    const TChart::TPicture Bare = Chart.Render(QSize(c.Size, c.Size), Scale, false);
    const QImage Filled = Export::Render(Chart, c.Size, true, c.GamutOnly, {}).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(Filled.size(), Bare.Image.size());

    const std::vector<QPointF>& Locus = Export::SpectralLocus();
    ASSERT_EQ(Locus.size(), 471u);
    // Counted so that an empty fill cannot pass. A plot area of 200 by 200 pixels would need more
    // than 10000 coloured ones, or more than 4000 with gamut only.
    int Coloured = 0;
    for (int py = 0; py < Filled.height(); ++py) {
        for (int px = 0; px < Filled.width(); ++px) {
            const QRgb Now = Filled.pixel(px, py), Before = Bare.Image.pixel(px, py);
            if (!Bare.Plot.contains(px, py)) {
                ASSERT_EQ(Now, Before) << "outside the plot area at " << px << ", " << py;
                continue;
            }
            const QPointF v = Bare.PixelToValue(QPoint(px, py));
            const bool Inside = InsidePolygon(Locus, v.x(), v.y());
            // Within half a pixel of the outline the fill and InsidePolygon may disagree about a
            // centre. The distance walks every edge of the locus, so it is worked out only for
            // pixels that need the excuse.
            const auto NearOutline = [&] {
                return PixelsToOutline(Locus, v.x(), v.y(), Bare.ScaleX, Bare.ScaleY) <= 0.5;
            };
            int r = 0, g = 0, b = 0;
            if (Inside || Now != Before)
                ChromaticityToRGB(v.x(), v.y(), r, g, b, c.GamutOnly);
            // Also true for pixels that skipped the conversion, but the checks below use it only
            // for those inside the locus, which are always converted.
            const bool Black = r == 0 && g == 0 && b == 0;
            if (Now != Before) {
                ++Coloured;
                ASSERT_TRUE(Inside || NearOutline()) << "coloured outside the locus at " << v.x() << ", " << v.y();
                ASSERT_EQ(Now, qRgb(r, g, b)) << "at " << v.x() << ", " << v.y();
            } else if (Inside && !Black) {
                // Reached only when the conversion gives a colour. An inside pixel whose colour is
                // black may stay unfilled, as happens with gamut only.
                ASSERT_TRUE(NearOutline()) << "left out inside the locus at " << v.x() << ", " << v.y();
            }
            if (!c.GamutOnly && Inside) {
                ASSERT_FALSE(Black) << "without Gamut Only every chromaticity has a colour";
            }
        }
    }
    // About a third of the plot area lies inside the locus.
    EXPECT_GT(Coloured, Bare.Plot.width() * Bare.Plot.height() / (c.GamutOnly ? 10 : 4));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FineFill,
                         testing::Values(FillCase{"1", false, 290}, FillCase{"2.2", true, 290},
                                         FillCase{"2.2", false, 97}, FillCase{"1.8", false, 700},
                                         FillCase{"0.45", true, 431}));

TEST(FineFillColour, IsTheWindowsColourAtEachGridPointTheRedrawPlots)
{
    for (const bool GamutOnly : {false, true}) {
        Redraw(QStringLiteral("2.2"), GamutOnly);
        const TPointSeries& Series = *Form1->Chart1->Series(0);
        // Guards the loop below, which would pass without checking anything if the series were
        // empty.
        ASSERT_GT(Series.Count(), 3000);
        const ChromaticityConverter Fill(XYZToRGB, InverseGamma, GamutOnly);
        for (int i = 0; i < Series.Count(); ++i) {
            const double x = Series.XValue(i), y = Series.YValue(i);
            const TColor c = Series.ValueColor(i);
            // TColor keeps red in its lowest byte and QRgb keeps blue there, so the channels are
            // taken apart and put together again.
            const QRgb Plotted = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
            ASSERT_EQ(Fill.Argb(x, y, 1 / y), Plotted) << x << ", " << y;
        }
    }
}

TEST(FineFillColour, FollowsTheGammaErrorsOfTheRedraw)
{
    // A gamma of 0 stops the redraw before InverseGamma changes; a negative
    // one leaves InverseGamma negative, which the fill refuses as the
    // conversion does.
    EXPECT_THROW(Redraw(QStringLiteral("-2"), false), EInvalidOp);
    EXPECT_LT(InverseGamma, 0);
    EXPECT_THROW(Export::Render(*Form1->Chart1, 100, true, false, {}), EInvalidOp);
    // InverseGamma outlives this test, so a valid gamma is put back for whichever test runs next.
    Redraw(QStringLiteral("1"), false);
}

TEST(FineFillThreads, AnyNumberOfThreadsGivesTheSamePicture)
{
    Redraw(QStringLiteral("2.2"), false);
    TChart& Chart = *Form1->Chart1;
    const ChromaticityConverter Converter(XYZToRGB, InverseGamma, false);
    TChart::TPicture One = Chart.Render(QSize(333, 333), 333.0 / Chart.width(), false);
    Export::FineFill(One, Converter, 1);
    for (const int Threads : {2, 3, 7}) {
        // FineFill draws into the picture it is given, so each thread count needs a newly rendered
        // one.
        TChart::TPicture Many = Chart.Render(QSize(333, 333), 333.0 / Chart.width(), false);
        Export::FineFill(Many, Converter, Threads);
        EXPECT_EQ(Many.Image, One.Image) << Threads << " threads";
    }
}

} // namespace
