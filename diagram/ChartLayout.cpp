/*
 * Turns a chart's size, axis ranges and font measurements into a plot rectangle with label steps,
 * and that into lines and label boxes. LayOutAxes settles the left labels first, because their
 * width sets the margin, and the bottom ones last, because they need the final plot width.
 * AxisMarks then places its result through MapValue, so it needs the same Spacing and font that
 * the layout reserved room for. Nothing is kept between calls, and text is measured only through
 * LabelFont's callbacks.
 */
#include "diagram/ChartLayout.h"

#include <algorithm>
#include <cmath>

namespace ChartLayout {

namespace {

// The next step of the 1-2-5 sequence above Step.
double NextStep(double Step)
{
    // The decade at or below Step: 0.2 gives 0.1, whose candidates 0.1 and 0.2 are not above Step,
    // so 0.5 is returned. Factor 20 serves a logarithm that rounds to just under a whole number,
    // where 10 * Power is Step itself.
    const double Power = std::pow(10.0, std::floor(std::log10(Step)));
    for (double Factor : {1.0, 2.0, 5.0, 10.0, 20.0}) {
        const double Candidate = Factor * Power;
        if (Candidate > Step * (1 + 1e-9))
            return Candidate;
    }
    return Step * 10;
}

int DecimalsFor(double Step)
{
    // Step 0.05 gives ceil(1.301) = 2 decimals, and 20 gives -1, clamped to 0. The 1e-9 keeps
    // rounding in the logarithm of a power of ten from adding a decimal.
    const double D = std::ceil(-std::log10(Step) - 1e-9);
    return std::clamp(int(D), 0, 15);
}

// The label values at Step within Range; empty when there would be more
// than Limit of them.
std::vector<double> LabelValues(AxisRange Range, double Step, double Limit)
{
    std::vector<double> Values;
    // Counts in whole multiples of Step. The tolerance keeps a label on the range's end: 0.3 / 0.1
    // comes out just below 3 and would otherwise lose its last label.
    const double First = std::ceil(Range.Minimum / Step - 1e-9);
    const double Last = std::floor(Range.Maximum / Step + 1e-9);
    if (!(Last - First < Limit))
        return Values;
    for (double K = First; K <= Last; K += 1) {
        // Multiplying, rather than adding Step repeatedly, keeps rounding errors from piling up.
        // The test below also turns a negative zero into 0, which could otherwise be printed with
        // a minus sign.
        double V = K * Step;
        if (std::fabs(V) < Step * 1e-9)
            V = 0;
        Values.push_back(V);
    }
    return Values;
}

// Chooses the smallest step, from Increment up the 1-2-5 sequence, whose
// labels fit along Pixels without overlapping. Extent(Texts) gives the room
// one label needs along the axis, never less than MinExtent.
template <class TExtent>
AxisLabels ChooseLabels(AxisRange Range, double Increment, int Pixels, int MinExtent, int Gap, const LabelFont& Font,
                        const TExtent& Extent)
{
    AxisLabels Labels;
    if (!UsableRange(Range) || Pixels < 2)
        return Labels;
    const double Span = Range.Maximum - Range.Minimum;
    // A reference, so the step returned is the one last tried.
    double& Step = Labels.Step;
    // Without a usable increment the search starts just above one pixel's worth of the range.
    Step = Increment > 0 && std::isfinite(Increment) ? Increment : NextStep(Span / Pixels);
    for (int Tries = 0; Tries < 400; ++Tries) {
        Labels.Decimals = DecimalsFor(Step);
        const double Spacing = Step * (Pixels - 1) / Span;
        // A cheap refusal before any text is formatted. For 0..1 over 100 pixels with MinExtent 10
        // and Gap 3, steps 0.02, 0.05 and 0.1 give at most 9.9 pixels and are passed over; 0.2
        // gives 19.8 and goes on to be measured.
        if (Spacing < MinExtent + Gap && Step <= Span) {
            Step = NextStep(Step);
            continue;
        }
        Labels.Values = LabelValues(Range, Step, Pixels);
        // Beyond the span a larger step gains nothing, so such a step is accepted whatever its
        // labels' size, even with no label at all.
        if (!Labels.Values.empty() || Step > Span) {
            Labels.Texts.clear();
            for (double V : Labels.Values)
                Labels.Texts.push_back(Font.Format(V, Labels.Decimals));
            if (Spacing >= Extent(Labels.Texts) + Gap || Step > Span)
                return Labels;
        }
        Step = NextStep(Step);
    }
    return Labels;
}

} // namespace

bool UsableRange(AxisRange Range)
{
    return std::isfinite(Range.Minimum) && std::isfinite(Range.Maximum) && Range.Maximum > Range.Minimum;
}

int ScaledLength(int Length, double Scale)
{
    if (Length <= 0 || Scale == 1)
        return Length;
    return std::max(1, RoundToInt(Length * Scale));
}

double AxisScale(AxisRange Range, int Pixels)
{
    const double Span = Range.Maximum - Range.Minimum;
    // The range's ends sit on the first and last pixel, hence Pixels - 1: 0..10 over 101 pixels is
    // 10 per unit. The 0 for a degenerate axis puts its values on the minimum's pixel.
    return Span > 0 && Pixels > 1 ? (Pixels - 1) / Span : 0;
}

Pixel MapValue(const Rect& Plot, AxisRange Bottom, AxisRange Left, double X, double Y)
{
    const double Px = (X - Bottom.Minimum) * AxisScale(Bottom, Plot.Width);
    const double Py = (Y - Left.Minimum) * AxisScale(Left, Plot.Height);
    // Clamped before rounding because converting a double beyond int's range is undefined; 1e8
    // also leaves room for adding the plot's offset.
    const double Limit = 1e8;
    return {Plot.Left + RoundToInt(std::clamp(Px, -Limit, Limit)), Plot.Bottom() - RoundToInt(std::clamp(Py, -Limit, Limit))};
}

std::string TrimZeros(std::string Text, std::string_view Point, int Decimals)
{
    // Without a decimal point the zeros are significant: "100" must not become "1". With one,
    // "2.50" becomes "2.5" and "3.00" becomes "3".
    if (Decimals > 0 && !Point.empty() && Text.find(Point) != std::string::npos) {
        while (!Text.empty() && Text.back() == '0')
            Text.pop_back();
        if (Text.size() >= Point.size() && Text.compare(Text.size() - Point.size(), Point.size(), Point) == 0)
            Text.resize(Text.size() - Point.size());
    }
    return Text;
}

Spacing ScaledSpacing(double Scale)
{
    // The default member values are the spacing at scale 1; scale 2 gives 8, 4, 6 and 2.
    const Spacing One;
    return {ScaledLength(One.Tick, Scale), ScaledLength(One.Margin, Scale), ScaledLength(One.Gap, Scale),
            ScaledLength(One.Line, Scale)};
}

Axes LayOutAxes(int Width, int Height, const Room& Reserved, AxisRange Bottom, double BottomIncrement, AxisRange Left,
                double LeftIncrement, const Spacing& Space, const LabelFont& Font)
{
    Axes A;
    A.Bottom = Bottom;
    A.Left = Left;
    const int TextHeight = Font.Height;
    // A left label is centred on its row, so one at the plot's top reaches half a text height
    // above it.
    int Top = TextHeight / 2 + Space.Margin + Reserved.Top;
    int Right = Space.Margin + Reserved.Right;
    const int BottomRoom = Space.Line + Space.Tick + Space.Margin + TextHeight + Space.Margin + Reserved.Bottom;
    const int RoomHeight = Height - Top - BottomRoom;

    // The left labels of a plot Rows high need their height each; their
    // width sets the margin.
    const auto LeftRoomFor = [&](int Rows) {
        // Also stores the labels in A, so the last call must be for the rows the plot ends up
        // with.
        A.LeftLabels = ChooseLabels(Left, LeftIncrement, Rows, TextHeight, Space.Gap, Font,
                                    [&](const std::vector<std::string>&) { return TextHeight; });
        int LeftTextWidth = 0;
        for (const std::string& T : A.LeftLabels.Texts)
            LeftTextWidth = std::max(LeftTextWidth, Font.Advance(T));
        return Space.Margin + LeftTextWidth + Space.Margin + Space.Tick + Space.Line;
    };
    int PlotHeight = RoomHeight;
    int LeftRoom = LeftRoomFor(PlotHeight);

    // Room at the right for half of the widest bottom label.
    const int Decimals = BottomIncrement > 0 ? DecimalsFor(BottomIncrement) : 3;
    // The bottom labels cannot be chosen before the width is known, so the range's ends stand in
    // for them.
    const int WidestBottom =
        std::max(Font.Advance(Font.Format(Bottom.Minimum, Decimals)), Font.Advance(Font.Format(Bottom.Maximum, Decimals)));
    Right += WidestBottom / 2;
    int RoomWidth = Width - LeftRoom - Right;
    int PlotWidth = RoomWidth;

    int Across = 0;  // columns between the left labels' room and the plot
    if (Reserved.EqualScales && UsableRange(Bottom) && UsableRange(Left)) {
        const double Wide = Bottom.Maximum - Bottom.Minimum, High = Left.Maximum - Left.Minimum;
        // Fewer rows may take other left labels, and so another margin: the
        // size is found again until the labels and the size agree (once or
        // twice; a few tries at most, the last one kept).
        for (int Tries = 0; Tries < 4; ++Tries) {
            // The tighter direction decides: unit ranges in a room of 301 by 401 give 300 pixels
            // per unit, so 301 columns and 301 rows. The 0 covers a room with no pixels.
            const double PerUnit = std::max(0.0, std::min((RoomWidth - 1) / Wide, (RoomHeight - 1) / High));
            PlotWidth = std::min(RoomWidth, RoundToInt(PerUnit * Wide) + 1);
            const int Rows = std::min(RoomHeight, RoundToInt(PerUnit * High) + 1);
            if (Rows == PlotHeight)
                break;
            PlotHeight = Rows;
            LeftRoom = LeftRoomFor(PlotHeight);
            RoomWidth = Width - LeftRoom - Right;
            // The new left labels may be wider and shrink the room; the plot must still fit if
            // this was the last try.
            PlotWidth = std::min(PlotWidth, RoomWidth);
        }
        Across = std::max(0, (RoomWidth - PlotWidth) / 2);
        Top += std::max(0, (RoomHeight - PlotHeight) / 2);
    }

    // Chosen only now that PlotWidth is final; the width of "0" serves as the quick lower bound.
    A.BottomLabels = ChooseLabels(Bottom, BottomIncrement, PlotWidth, Font.Advance("0"), Space.Gap, Font,
                                  [&](const std::vector<std::string>& Texts) {
                                      int Widest = 0;
                                      for (const std::string& T : Texts)
                                          Widest = std::max(Widest, Font.Advance(T));
                                      return Widest;
                                  });

    // A chart too small for its margins gets an empty plot, for which AxisMarks returns no marks.
    A.Plot = Rect{LeftRoom + Across, Top, std::max(0, PlotWidth), std::max(0, PlotHeight)};
    return A;
}

Marks AxisMarks(const Axes& Layout, const Spacing& Space, const LabelFont& Font)
{
    Marks M;
    const Rect& Plot = Layout.Plot;
    if (Plot.Empty())
        return M;
    // Width 3 gives Centre 1, one pixel each side of the value; widths 1 and 2 start on the
    // value's pixel.
    const int Lw = Space.Line, Centre = (Lw - 1) / 2;
    const int AxisLeft = Plot.Left - Lw, AxisBottom = Plot.Bottom() + Lw;
    // Both axis lines extend by Lw so that they meet in the corner outside the plot.
    M.Lines.push_back({AxisLeft, Plot.Top, Lw, Plot.Height + Lw});
    M.Lines.push_back({AxisLeft, Plot.Bottom() + 1, Plot.Width + Lw, Lw});
    // A tick is centred on its value's pixel.
    const AxisLabels& B = Layout.BottomLabels;
    for (std::size_t I = 0; I < B.Values.size(); ++I) {
        const int X = MapValue(Plot, Layout.Bottom, Layout.Left, B.Values[I], Layout.Left.Minimum).X;
        M.Lines.push_back({X - Centre, AxisBottom + 1, Lw, Space.Tick});
        const int Tw = Font.Advance(B.Texts[I]);
        // One spare pixel on each side of the text: Tw = 20 at X = 100 spans columns 89 to 110.
        M.Labels.push_back({{X - Tw / 2 - 1, AxisBottom + Space.Tick + Space.Margin, Tw + 2, Font.Height}, Align::Centre,
                            B.Texts[I]});
    }
    const AxisLabels& L = Layout.LeftLabels;
    for (std::size_t I = 0; I < L.Values.size(); ++I) {
        const int Y = MapValue(Plot, Layout.Bottom, Layout.Left, Layout.Bottom.Minimum, L.Values[I]).Y;
        M.Lines.push_back({AxisLeft - Space.Tick, Y - Centre, Space.Tick, Lw});
        const int RightEdge = AxisLeft - Space.Tick - Space.Margin;
        // The box starts at column 0, so RightEdge is also its width, and the text ends a margin
        // before the tick.
        M.Labels.push_back({{0, Y - Font.Height / 2, RightEdge, Font.Height}, Align::RightVCentre, L.Texts[I]});
    }
    return M;
}

} // namespace ChartLayout
