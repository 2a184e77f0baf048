// Where a chart's plot area, axis lines, ticks and labels go, without Qt.
//
// The chart widget lays itself out with this code and Qt's font metrics; the
// picture export that runs without Qt uses it with its own font, so both put
// every line and label on the same pixels.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ChartLayout {

struct AxisRange {
    double Minimum;
    double Maximum;
};

struct Rect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    int Right() const { return Left + Width - 1; }
    int Bottom() const { return Top + Height - 1; }
    bool Empty() const { return Width <= 0 || Height <= 0; }
    bool operator==(const Rect&) const = default;
};

struct Pixel {
    int X;
    int Y;
};

// Finite, and not empty or reversed.
bool UsableRange(AxisRange Range);

// Rounds half up, as the chart places everything.
// Inline: the grid's fill calls it twice a point, and floor is a call into
// the maths library on baseline x86-64.
inline int RoundToInt(double Value)
{
    const double Half = Value + 0.5;
    const int Truncated = int(Half);
    return Truncated - (Half < Truncated);  // floor of Half
}
// A length of the window's drawing at another scale; never 0 unless it was.
int ScaledLength(int Length, double Scale);
// Pixels per unit along an axis of Pixels pixels.
double AxisScale(AxisRange Range, int Pixels);
// The pixel of a value: the range's minimum on the plot's left column and
// bottom row.
Pixel MapValue(const Rect& Plot, AxisRange Bottom, AxisRange Left, double X, double Y);

// A label printed with Decimals decimals, without the trailing zeros (and
// without Point when nothing follows it).
std::string TrimZeros(std::string Text, std::string_view Point, int Decimals);

// What the layout needs of the labels' font and locale.
struct LabelFont {
    int Height = 0;  // of a line of text
    std::function<int(std::string_view Text)> Advance;
    std::function<std::string(double Value, int Decimals)> Format;  // a label's text
};

// Tick length, label margin, gap between labels and line width, at a scale.
struct Spacing {
    int Tick = 4;
    int Margin = 2;
    int Gap = 3;
    int Line = 1;
};
Spacing ScaledSpacing(double Scale);

struct AxisLabels {
    double Step = 0;
    int Decimals = 0;
    std::vector<double> Values;
    std::vector<std::string> Texts;
};

struct Axes {
    Rect Plot;
    AxisRange Bottom{0, 1};
    AxisRange Left{0, 1};
    AxisLabels BottomLabels;
    AxisLabels LeftLabels;
};

// What a chart's layout leaves to other things, and how it sizes the plot.
struct Room {
    int Top = 0;     // rows above everything (a title)
    int Right = 0;   // columns at the right (a legend)
    int Bottom = 0;  // rows under the bottom axis's labels (a caption)
    // Equal scales: the plot takes the largest size at which a unit of the
    // bottom axis is as many pixels as a unit of the left one (to the
    // nearest pixel along each side), and is centred both ways in the room
    // the axes' labels leave; otherwise it takes all of that room.
    bool EqualScales = false;
};

// Lays out the axes of a Width x Height chart with Reserved left to other
// things. Each axis gets the smallest label step, from its increment (0:
// from the size) up the 1-2-5 sequence, whose labels do not overlap.
Axes LayOutAxes(int Width, int Height, const Room& Reserved, AxisRange Bottom, double BottomIncrement, AxisRange Left,
                double LeftIncrement, const Spacing& Space, const LabelFont& Font);

enum class Align {
    Centre,        // centred in the box both ways
    RightVCentre,  // against the box's right edge, centred vertically
};

struct Label {
    Rect Box;
    Align How;
    std::string Text;
};

// The axis lines and ticks (solid rectangles) and the label boxes of a
// laid-out chart; lines and ticks are Space.Line wide, just outside the plot.
struct Marks {
    std::vector<Rect> Lines;
    std::vector<Label> Labels;
};
Marks AxisMarks(const Axes& Layout, const Spacing& Space, const LabelFont& Font);

} // namespace ChartLayout
