/*
 * Draws series of points over a pair of axes and lets the mouse zoom and pan them. A series
 * registers with the chart that is its parent widget and reports its changes there. The chart
 * keeps two cached pictures: a background with axes, title and legend, and a copy of it with the
 * points on top. FLayoutDirty makes both stale, FPointsDirty only the second, and EnsurePicture
 * rebuilds what is stale before painting. Pictures of another size or scale go through the same
 * drawing methods with a geometry of their own, leaving the caches alone.
 */
#include "platform/Chart.h"

#include "platform/PixelMemory.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using ChartLayout::AxisScale;
using ChartLayout::RoundToInt;
using ChartLayout::ScaledLength;
using ChartLayout::UsableRange;

// A picture of Size in RGB32, in memory that may be backed by huge pages.
QImage NewPicture(QSize Size)
{
    const int W = std::max(0, Size.width()), H = std::max(0, Size.height());
    PixelMemory Memory = AllocatePixels(std::size_t(W) * std::size_t(H));
    // Failed memory gives a null image, which DrawBackground and DrawPoints test for before they
    // draw.
    if (!Memory)
        return QImage();
    // Ownership passes to the QImage, whose cleanup function hands the same pointer back to
    // FreePixels. The rows are W * 4 bytes long, without padding.
    std::uint32_t* const Pixels = Memory.release();
    return QImage(reinterpret_cast<uchar*>(Pixels), W, H, qsizetype(W) * 4, QImage::Format_RGB32,
                  [](void* p) { FreePixels()(static_cast<std::uint32_t*>(p)); }, Pixels);
}

// Ordering key: a NaN x sorts last, so the order stays strict and weak.
inline double SortKey(double X)
{
    return std::isnan(X) ? std::numeric_limits<double>::infinity() : X;
}

// Forces the alpha byte to 0xFF, as opaque RGB32 pixels have it, and puts red above green above
// blue: RGB(255, 128, 0) becomes 0xFFFF8000.
inline std::uint32_t ToArgb(TColor Color)
{
    return 0xFF000000u | (std::uint32_t(GetRValue(Color)) << 16) | (std::uint32_t(GetGValue(Color)) << 8) |
           std::uint32_t(GetBValue(Color));
}

inline TColor FromQColor(const QColor& Color)
{
    return RGB(std::uint8_t(Color.red()), std::uint8_t(Color.green()), std::uint8_t(Color.blue()));
}

// A QFont is sized either in pixels or in points, and the getter of the other unit gives -1, so
// the unit in use is the one scaled.
QFont ScaledFont(QFont Font, double Scale)
{
    if (Scale == 1)
        return Font;
    if (Font.pixelSize() > 0)
        Font.setPixelSize(ScaledLength(Font.pixelSize(), Scale));
    else if (Font.pointSizeF() > 0)
        Font.setPointSizeF(Font.pointSizeF() * Scale);
    return Font;
}

QRect ToQRect(const ChartLayout::Rect& R)
{
    return QRect(R.Left, R.Top, R.Width, R.Height);
}

ChartLayout::Rect FromQRect(const QRect& R)
{
    return {R.left(), R.top(), R.width(), R.height()};
}

QPoint MapValue(const QRect& Plot, TChart::TAxisRange Bottom, TChart::TAxisRange Left, double X, double Y)
{
    const ChartLayout::Pixel P = ChartLayout::MapValue(FromQRect(Plot), Bottom, Left, X, Y);
    return QPoint(P.X, P.Y);
}

// The labels' font and the system locale's numbers, for the layout.
ChartLayout::LabelFont LayoutFont(const QFontMetrics& Metrics)
{
    ChartLayout::LabelFont Font;
    Font.Height = Metrics.height();
    // Holds Metrics by reference, so the returned LabelFont must not outlive the QFontMetrics
    // passed in.
    Font.Advance = [&Metrics](std::string_view Text) {
        return Metrics.horizontalAdvance(QString::fromUtf8(Text.data(), qsizetype(Text.size())));
    };
    // The locale and its decimal point are copied into the function. TrimZeros is given the point
    // because it may be a comma or another character.
    Font.Format = [Locale = QLocale(), Point = QLocale().decimalPoint().toStdString()](double Value, int Decimals) {
        return ChartLayout::TrimZeros(Locale.toString(Value, 'f', Decimals).toStdString(), Point, Decimals);
    };
    return Font;
}

} // namespace

// ---------------------------------------------------------------------------
// TPointSeries

TPointSeries::TPointSeries(QWidget* Parent) : QWidget(Parent)
{
    // The series stays hidden because the chart paints its points. Attach is called here since the
    // base constructor cannot reach this class's event(), so a parent given at construction would
    // otherwise go unnoticed.
    hide();
    Attach();
}

TPointSeries::~TPointSeries()
{
    // Must happen here, while the object is still a TPointSeries, so that the chart does not keep
    // a pointer to a destroyed series.
    Detach();
}

void TPointSeries::Attach()
{
    if (auto* Chart = qobject_cast<TChart*>(parentWidget())) {
        FChart = Chart;
        Chart->RegisterSeries(this);
    }
}

void TPointSeries::Detach()
{
    if (FChart) {
        FChart->UnregisterSeries(this);
        FChart = nullptr;
    }
}

bool TPointSeries::event(QEvent* Event)
{
    // Before the change the series leaves its old chart; at ParentChange parentWidget() already
    // gives the new parent, so Attach finds the new chart. The second Detach does nothing when
    // FChart is already null.
    if (Event->type() == QEvent::ParentAboutToChange)
        Detach();
    else if (Event->type() == QEvent::ParentChange) {
        Detach();
        Attach();
    }
    return QWidget::event(Event);
}

void TPointSeries::Changed()
{
    if (FChart)
        FChart->SeriesChanged();
}

void TPointSeries::Clear()
{
    FPoints.clear();
    // Has to go back to 0 with the points, or Sort would take points added later for an ordered
    // part.
    FSortedCount = 0;
    FLabels.clear();
    Changed();
}

void TPointSeries::AddXY(double X, double Y, const QString& Label, TColor Color)
{
    // Labels are kept apart from the points and numbered from 1, with 0 for none, so the first
    // label gets index 1 and is read back as FLabels[0].
    std::uint32_t LabelIndex = 0;
    if (!Label.isEmpty()) {
        FLabels.push_back(Label);
        LabelIndex = std::uint32_t(FLabels.size());
    }
    FPoints.push_back({X, Y, Color, LabelIndex});
    Changed();
}

// Orders the points by x, keeping points of equal x in the order they were added. The first
// FSortedCount points are already in order, so only the newer ones are sorted and then merged in.
// An index may name another point after a sort.
void TPointSeries::Sort() const
{
    const std::size_t N = FPoints.size();
    if (FSortedCount == N)
        return;
    const auto Less = [](const TPointRec& A, const TPointRec& B) { return SortKey(A.X) < SortKey(B.X); };
    const auto Middle = FPoints.begin() + std::ptrdiff_t(FSortedCount);
    // The new points arrive as ascending runs; merging neighbouring runs
    // pairwise sorts them stably in few passes.
    std::vector<std::size_t> Runs{FSortedCount};
    // A run ends only where x falls, so equal values stay together. Keys 1 3 2 5 4 give runs
    // starting at 0, 2 and 4, with the end 5 added as the last boundary.
    for (std::size_t I = FSortedCount + 1; I < N; ++I)
        if (Less(FPoints[I], FPoints[I - 1]))
            Runs.push_back(I);
    Runs.push_back(N);
    if (Runs.size() > 2) {
        // Same indices in both arrays; the buffer's ordered part is unused.
        // The buffer keeps its storage from one sort to the next.
        std::vector<TPointRec>& Buffer = FMergeBuffer;
        Buffer.resize(N);
        TPointRec* From = FPoints.data();
        TPointRec* To = Buffer.data();
        bool InBuffer = false;
        // Each pass merges pairs of runs from one array into the other and then swaps their roles.
        // Boundaries 0 2 4 5 become 0 4 5 after the first pass and 0 5 after the second, where the
        // loop stops.
        while (Runs.size() > 2) {
            std::vector<std::size_t> Merged;
            Merged.reserve(Runs.size() / 2 + 2);
            std::size_t R = 0;
            for (; R + 2 < Runs.size(); R += 2) {
                std::merge(From + Runs[R], From + Runs[R + 1], From + Runs[R + 1], From + Runs[R + 2],
                           To + Runs[R], Less);
                Merged.push_back(Runs[R]);
            }
            // A run without a partner is still copied, because the next pass reads from the other
            // array.
            if (R + 1 < Runs.size()) {
                std::copy(From + Runs[R], From + Runs[R + 1], To + Runs[R]);
                Merged.push_back(Runs[R]);
            }
            Merged.push_back(N);
            Runs.swap(Merged);
            std::swap(From, To);
            InBuffer = !InBuffer;
        }
        // After an odd number of passes the ordered points lie in the buffer and must come back to
        // FPoints.
        if (InBuffer)
            std::copy(Buffer.begin() + std::ptrdiff_t(FSortedCount), Buffer.end(), Middle);
    }
    // Middle points at a real element, as the early return leaves at least one new point. When the
    // new points start at or after the last ordered x, no merge is needed, so appending in rising
    // x costs one scan.
    if (FSortedCount > 0 && Less(*Middle, *(Middle - 1)))
        std::inplace_merge(FPoints.begin(), Middle, FPoints.end(), Less);
    FSortedCount = N;
}

void TPointSeries::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

double TPointSeries::XValue(int Index) const
{
    CheckIndex(Index);
    return Points()[std::size_t(Index)].X;
}

double TPointSeries::YValue(int Index) const
{
    CheckIndex(Index);
    return Points()[std::size_t(Index)].Y;
}

// clTeeColor marks a point without a colour of its own. It is resolved on reading, so such points
// follow later changes of the series colour.
TColor TPointSeries::ValueColor(int Index) const
{
    CheckIndex(Index);
    const TColor Color = Points()[std::size_t(Index)].Color;
    return Color == clTeeColor ? FromQColor(FSeriesColor) : Color;
}

QString TPointSeries::Label(int Index) const
{
    CheckIndex(Index);
    const std::uint32_t L = Points()[std::size_t(Index)].Label;
    return L == 0 ? QString() : FLabels[L - 1];
}

// The value is a half size: the square is 2 * Value + 1 pixels wide at scale 1, so 0, which
// negative values become, still gives one pixel.
void TPointSeries::setPointerHorizSize(int Value)
{
    FHorizSize = std::max(0, Value);
    Changed();
}

void TPointSeries::setPointerVertSize(int Value)
{
    FVertSize = std::max(0, Value);
    Changed();
}

void TPointSeries::setPointerPenVisible(bool Value)
{
    FPenVisible = Value;
    Changed();
}

void TPointSeries::setPointerVisible(bool Value)
{
    FPointerVisible = Value;
    Changed();
}

void TPointSeries::setSeriesColor(const QColor& Value)
{
    FSeriesColor = Value;
    Changed();
}

void TPointSeries::setMarksVisible(bool Value)
{
    FMarksVisible = Value;
    Changed();
}

void TPointSeries::setTitle(const QString& Value)
{
    // The title appears in the legend and affects its width, so the whole layout is redone and not
    // just the points.
    FTitle = Value;
    if (FChart)
        FChart->SettingsChanged();
}

// ---------------------------------------------------------------------------
// TChart

TChart::TChart(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Tells Qt not to clear the widget before painting, which relies on paintEvent covering it
    // with the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FLabelsFont.setFamily(QStringLiteral("Arial"));
    FLabelsFont.setPixelSize(11);
}

// Each delete shortens FSeries through Detach and UnregisterSeries, which is what ends the loop.
// Left to QWidget's destructor, the series would call back into a chart whose members are already
// gone.
TChart::~TChart()
{
    // The series unregister themselves while this object is still whole.
    while (!FSeries.empty())
        delete FSeries.back();
}

TPointSeries* TChart::Series(int Index) const
{
    if (Index < 0 || Index >= SeriesCount())
        return nullptr;
    return FSeries[std::size_t(Index)];
}

// Only changes the parent; the series' event() then leaves the old chart and registers with this
// one. Null and a series already here are ignored.
void TChart::AddSeries(TPointSeries* Series)
{
    if (Series && Series->FChart != this)
        Series->setParent(this);
}

void TChart::RegisterSeries(TPointSeries* Series)
{
    // Keeps a series from being listed twice. The order of FSeries is that of drawing and of the
    // legend, so later series cover earlier ones.
    if (std::find(FSeries.begin(), FSeries.end(), Series) == FSeries.end())
        FSeries.push_back(Series);
    SettingsChanged();
}

void TChart::UnregisterSeries(TPointSeries* Series)
{
    FSeries.erase(std::remove(FSeries.begin(), FSeries.end(), Series), FSeries.end());
    SettingsChanged();
}

void TChart::SeriesChanged()
{
    // One repaint request per change of the picture, not one per point.
    if (!FPointsDirty) {
        FPointsDirty = true;
        update();
    }
}

void TChart::SettingsChanged()
{
    // Outdates the background, and EnsurePicture redraws the points whenever it rebuilds that, so
    // FPointsDirty need not be set here.
    FLayoutDirty = true;
    update();
}

void TChart::ViewChanged()
{
    SettingsChanged();
}

void TChart::Invalidate()
{
    SettingsChanged();
}

void TChart::setColor(const QColor& Value) { FColor = Value; SettingsChanged(); }
void TChart::setBackColor(const QColor& Value) { FBackColor = Value; SettingsChanged(); }
void TChart::setBackWallBrushColor(const QColor& Value) { FBackWallBrushColor = Value; SettingsChanged(); }
void TChart::setTitleVisible(bool Value) { FTitleVisible = Value; SettingsChanged(); }
void TChart::setTitleText(const QString& Value) { FTitleText = Value; SettingsChanged(); }
void TChart::setLegendVisible(bool Value) { FLegendVisible = Value; SettingsChanged(); }
void TChart::setView3D(bool Value) { FView3D = Value; }
void TChart::setView3DWalls(bool Value) { FView3DWalls = Value; }
void TChart::setAxisLabelsFont(const QFont& Value) { FLabelsFont = Value; SettingsChanged(); }
void TChart::setAxisLabelsFontPixelSize(int Value)
{
    if (Value > 0)
        FLabelsFont.setPixelSize(Value);
    SettingsChanged();
}

void TChart::setAxisLabelsColor(const QColor& Value) { FLabelsColor = Value; SettingsChanged(); }

void TChart::setBottomAxisMinimum(double Value)
{
    // Sets the full range and the shown one together. With 0..0.8 zoomed to 0.2..0.4, a new
    // minimum of 0.1 shows 0.1..0.4, so the maximum stays zoomed.
    FBottomFull.Minimum = FBottom.Minimum = Value;
    ViewChanged();
}

void TChart::setBottomAxisMaximum(double Value)
{
    FBottomFull.Maximum = FBottom.Maximum = Value;
    ViewChanged();
}

void TChart::setBottomAxisIncrement(double Value)
{
    FBottomIncrement = Value;
    ViewChanged();
}

void TChart::setLeftAxisMinimum(double Value)
{
    FLeftFull.Minimum = FLeft.Minimum = Value;
    ViewChanged();
}

void TChart::setLeftAxisMaximum(double Value)
{
    FLeftFull.Maximum = FLeft.Maximum = Value;
    ViewChanged();
}

void TChart::setLeftAxisIncrement(double Value)
{
    FLeftIncrement = Value;
    ViewChanged();
}

// Changes only the shown ranges and leaves the full ones for UndoZoom. If either range is
// unusable, neither axis changes.
void TChart::ZoomTo(TAxisRange Bottom, TAxisRange Left)
{
    if (!UsableRange(Bottom) || !UsableRange(Left))
        return;
    FBottom = Bottom;
    FLeft = Left;
    ViewChanged();
}

// Takes back panning as well, since that also moves only the shown ranges.
void TChart::UndoZoom()
{
    FBottom = FBottomFull;
    FLeft = FLeftFull;
    ViewChanged();
}

bool TChart::Zoomed() const
{
    // Exact comparison works because UndoZoom copies the full ranges bit for bit. A panned view
    // counts as zoomed.
    return FBottom.Minimum != FBottomFull.Minimum || FBottom.Maximum != FBottomFull.Maximum ||
           FLeft.Minimum != FLeftFull.Minimum || FLeft.Maximum != FLeftFull.Maximum;
}

// --- layout ----------------------------------------------------------------

void TChart::EnsureLayout()
{
    // Leaves FLayoutDirty set, because the background has yet to be redrawn and only EnsurePicture
    // clears the flag after doing so. Until then each call lays out again.
    if (FLayoutDirty || FBackground.size() != size())
        Layout();
}

void TChart::Layout()
{
    FGeometry = MakeGeometry(size(), 1);
}

// Works out where everything goes for a size and scale without changing the chart, so it serves
// the screen and Render(Size, ...) alike. Title and legend come first, as the axes get only the
// space they leave.
TChart::TGeometry TChart::MakeGeometry(QSize Size, double Scale) const
{
    TGeometry G;
    G.Size = Size;
    G.Scale = Scale;
    G.Font = ScaledFont(FLabelsFont, Scale);
    G.Space = ChartLayout::ScaledSpacing(Scale);
    const int Margin = G.Space.Margin;

    const QFontMetrics Metrics(G.Font);
    const int TextHeight = Metrics.height();
    const int W = Size.width(), H = Size.height();

    int ReservedTop = 0;
    if (FTitleVisible && !FTitleText.isEmpty()) {
        G.TitleRect = QRect(0, Margin, W, TextHeight);
        ReservedTop = TextHeight + Margin;
    }
    int ReservedRight = 0;
    if (FLegendVisible && !FSeries.empty()) {
        int TextWidth = 0;
        for (const TPointSeries* S : FSeries)
            TextWidth = std::max(TextWidth, Metrics.horizontalAdvance(S->Title().isEmpty() ? S->objectName() : S->Title()));
        // DrawBackground uses the same 8 for the colour swatch and 4 for the gap before the text,
        // so these lengths must change together or the text may not fit.
        const int LegendWidth = 3 * Margin + ScaledLength(8, Scale) + ScaledLength(4, Scale) + TextWidth;
        const int LegendHeight = int(FSeries.size()) * TextHeight + 2 * Margin;
        G.LegendRect = QRect(W - LegendWidth - Margin, (H - LegendHeight) / 2, LegendWidth, LegendHeight);
        ReservedRight = LegendWidth + Margin;
    }
    G.Axes = ChartLayout::LayOutAxes(W, H, ReservedTop, ReservedRight, FBottom, FBottomIncrement, FLeft, FLeftIncrement,
                                     G.Space, LayoutFont(Metrics));
    G.Plot = ToQRect(G.Axes.Plot);
    return G;
}

double TChart::TGeometry::ScaleX() const
{
    return AxisScale(Axes.Bottom, Plot.width());
}

double TChart::TGeometry::ScaleY() const
{
    return AxisScale(Axes.Left, Plot.height());
}

QPoint TChart::TGeometry::MapToPixel(double X, double Y) const
{
    return MapValue(Plot, Axes.Bottom, Axes.Left, X, Y);
}

// Pixels per unit of x on screen. It reads FGeometry, so callers need an up-to-date layout, as the
// public methods ensure through EnsureLayout.
double TChart::ScaleX() const
{
    return AxisScale(FBottom, FGeometry.Plot.width());
}

double TChart::ScaleY() const
{
    return AxisScale(FLeft, FGeometry.Plot.height());
}

QPoint TChart::MapToPixel(double X, double Y) const
{
    return MapValue(FGeometry.Plot, FBottom, FLeft, X, Y);
}

QRect TChart::PlotRect()
{
    EnsureLayout();
    return FGeometry.Plot;
}

QPoint TChart::ValueToPixel(double X, double Y)
{
    EnsureLayout();
    return MapToPixel(X, Y);
}

// The inverse of ValueToPixel up to rounding. With the plot's left at 50, a minimum of 0 and 500
// pixels per unit, pixel 150 gives 0.2. Rows count downwards, so y is measured up from the bottom
// row. A scale of 0 gives the minimum instead of a division by zero.
QPointF TChart::PixelToValue(QPoint Pixel)
{
    EnsureLayout();
    const double Sx = ScaleX(), Sy = ScaleY();
    const QRect& Plot = FGeometry.Plot;
    return QPointF(Sx > 0 ? FBottom.Minimum + (Pixel.x() - Plot.left()) / Sx : FBottom.Minimum,
                   Sy > 0 ? FLeft.Minimum + (Plot.bottom() - Pixel.y()) / Sy : FLeft.Minimum);
}

double TChart::BottomLabelStep()
{
    EnsureLayout();
    return FGeometry.Axes.BottomLabels.Step;
}

double TChart::LeftLabelStep()
{
    EnsureLayout();
    return FGeometry.Axes.LeftLabels.Step;
}

// --- picture ---------------------------------------------------------------

QImage TChart::DrawBackground(const TGeometry& G) const
{
    QImage Image = NewPicture(G.Size);
    if (Image.isNull())
        return Image;
    Image.fill(FColor);
    QPainter P(&Image);
    const QRect& Plot = G.Plot;
    // The wall's brush keeps its default clear style: the wall shows BackColor
    // (the panel colour when BackColor is unset).
    P.fillRect(Plot, FBackColor.isValid() ? FBackColor : FColor);

    P.setFont(G.Font);
    const QFontMetrics Metrics(G.Font);
    P.setPen(FLabelsColor);
    const ChartLayout::Marks Marks = ChartLayout::AxisMarks(G.Axes, G.Space, LayoutFont(Metrics));
    for (const ChartLayout::Rect& Line : Marks.Lines)
        P.fillRect(ToQRect(Line), FLabelsColor);
    for (const ChartLayout::Label& Label : Marks.Labels)
        P.drawText(ToQRect(Label.Box),
                   Label.How == ChartLayout::Align::Centre ? int(Qt::AlignCenter) : int(Qt::AlignRight | Qt::AlignVCenter),
                   QString::fromStdString(Label.Text));
    if (!G.TitleRect.isNull())
        P.drawText(G.TitleRect, Qt::AlignHCenter | Qt::AlignTop, FTitleText);
    if (!G.LegendRect.isNull()) {
        P.setPen(QPen(FLabelsColor, G.Space.Line));
        P.setBrush(FColor);
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
        // height, hence the -1 to stay inside LegendRect.
        P.drawRect(G.LegendRect.adjusted(0, 0, -1, -1));
        P.setPen(FLabelsColor);
        const int Swatch = ScaledLength(8, G.Scale);
        int Y = G.LegendRect.top() + G.Space.Margin;
        for (const TPointSeries* S : FSeries) {
            const int SwatchX = G.LegendRect.left() + G.Space.Margin;
            P.fillRect(QRect(SwatchX, Y + (Metrics.height() - Swatch) / 2, Swatch, Swatch), S->SeriesColor());
            // Text drawn at a point sits with its baseline there, so the ascent is added to the
            // top of the row.
            P.drawText(QPoint(SwatchX + Swatch + ScaledLength(4, G.Scale), Y + Metrics.ascent()),
                       S->Title().isEmpty() ? S->objectName() : S->Title());
            Y += Metrics.height();
        }
    }
    return Image;
}

// Writes the squares straight into the pixels, which requires a 32-bit image laid out as
// NewPicture makes it. Each square is clipped to the plot by hand, since no painter does it here.
void TChart::DrawPoints(QImage& Image, const TGeometry& G) const
{
    if (G.Plot.isEmpty() || Image.isNull())
        return;
    const double Sx = G.ScaleX(), Sy = G.ScaleY();
    const double X0 = G.Axes.Bottom.Minimum, Y0 = G.Axes.Left.Minimum;
    const int L = G.Plot.left(), R = G.Plot.right(), T = G.Plot.top(), B = G.Plot.bottom();
    uchar* const Bits = Image.bits();
    const qsizetype Stride = Image.bytesPerLine();
    auto Row = [&](int Y) { return reinterpret_cast<std::uint32_t*>(Bits + Y * Stride); };
    // Points farther off than this are off the plot whatever their size.
    const double Limit = 1e8;
    const int Lw = G.Space.Line;

    for (const TPointSeries* S : FSeries) {
        if (!S->FPointerVisible)
            continue;
        // A square of 2 * half size + 1 pixels at scale 1, scaled as a whole;
        // the pen is its outermost line-width rows and columns.
        const int Width = ScaledLength(2 * S->FHorizSize + 1, G.Scale);
        const int Height = ScaledLength(2 * S->FVertSize + 1, G.Scale);
        // An odd width is centred on the point: 5 gives Hs 2, from Cx - 2 to Cx + 2. An even one
        // has no middle pixel: 10 gives Hs 4, from Cx - 4 to Cx + 5.
        const int Hs = (Width - 1) / 2, Vs = (Height - 1) / 2;
        const bool Pen = S->FPenVisible;
        const std::uint32_t SeriesArgb = ToArgb(FromQColor(S->FSeriesColor));
        const std::uint32_t PenArgb = 0xFF000000u;
        for (const TPointSeries::TPointRec& Point : S->Points()) {
            const double Fx = (Point.X - X0) * Sx;
            const double Fy = (Point.Y - Y0) * Sy;
            // Also drops NaN, which fails every comparison, and keeps the values well within int
            // before they are rounded.
            if (!(Fx > -Limit && Fx < Limit && Fy > -Limit && Fy < Limit))
                continue;
            const int Cx = L + RoundToInt(Fx);
            const int Cy = B - RoundToInt(Fy);
            const int X1 = Cx - Hs, X2 = X1 + Width - 1, Y1 = Cy - Vs, Y2 = Y1 + Height - 1;
            // Cuts the square to the plot but keeps X1..Y2 uncut, so that the pen is drawn only on
            // the square's true edges and not where the plot cuts it off.
            const int Xa = std::max(X1, L), Xb = std::min(X2, R);
            const int Ya = std::max(Y1, T), Yb = std::min(Y2, B);
            if (Xa > Xb || Ya > Yb)
                continue;
            const std::uint32_t Argb = Point.Color == clTeeColor ? SeriesArgb : ToArgb(Point.Color);
            for (int Y = Ya; Y <= Yb; ++Y) {
                std::uint32_t* P = Row(Y);
                if (Pen && (Y < Y1 + Lw || Y > Y2 - Lw)) {
                    std::fill(P + Xa, P + Xb + 1, PenArgb);
                    continue;
                }
                std::fill(P + Xa, P + Xb + 1, Argb);
                if (Pen) {
                    // Left and right pen columns over the filled row. With a line of 1 and a
                    // square from 98 to 102, columns 98 and 102 are pen and 99 to 101 keep the
                    // fill.
                    for (int X = std::max(X1, L); X <= std::min(X1 + Lw - 1, R); ++X)
                        P[X] = PenArgb;
                    for (int X = std::max(X2 - Lw + 1, L); X <= std::min(X2, R); ++X)
                        P[X] = PenArgb;
                }
            }
        }
    }
    // Comes after the loop so that the labels lie on top of the points of every series.
    DrawMarks(Image, G);
}

void TChart::DrawMarks(QImage& Image, const TGeometry& G) const
{
    // Most charts without marks can leave here before a painter and font metrics are set up.
    // Hidden pointers do not matter: a series with visible marks gets its labels anyway.
    bool Any = false;
    for (const TPointSeries* S : FSeries)
        Any = Any || (S->FMarksVisible && S->Count() > 0);
    if (!Any)
        return;
    QPainter P(&Image);
    P.setFont(G.Font);
    P.setClipRect(G.Plot);
    const QFontMetrics Metrics(G.Font);
    // A point slightly outside the plot may have a label that reaches into it, so points up to
    // this distance away are kept and the clip cuts their text.
    const int Reach = ScaledLength(50, G.Scale);
    for (const TPointSeries* S : FSeries) {
        if (!S->FMarksVisible)
            continue;
        P.setPen(S->FSeriesColor);
        // Distance from the point's centre to the bottom of its text: half the square plus a small
        // gap, so a half size of 3 gives 3 + 2 = 5 at scale 1.
        const int Above = (ScaledLength(2 * S->FVertSize + 1, G.Scale) - 1) / 2 + ScaledLength(2, G.Scale);
        for (const TPointSeries::TPointRec& Point : S->Points()) {
            const QPoint C = G.MapToPixel(Point.X, Point.Y);
            if (!G.Plot.adjusted(-Reach, -Reach, Reach, Reach).contains(C))
                continue;
            // A point without a label shows its y value, written in the default locale.
            const QString Text = Point.Label ? S->FLabels[Point.Label - 1] : QLocale().toString(Point.Y);
            const int Tw = Metrics.horizontalAdvance(Text);
            P.drawText(QPoint(C.x() - Tw / 2, C.y() - Above - Metrics.descent()), Text);
        }
    }
}

// Brings both cached pictures up to date. The background must come first, since the points are
// drawn on a copy of it and a new background makes the old copy useless.
void TChart::EnsurePicture()
{
    if (FLayoutDirty || FBackground.size() != size()) {
        Layout();
        FBackground = DrawBackground(FGeometry);
        FLayoutDirty = false;
        FPointsDirty = true;
    }
    // With only the points changed, the finished background is copied and the axes' text is not
    // drawn again.
    if (FPointsDirty) {
        // Reuse the picture's pixels when nobody else holds them.
        if (FImage.size() == FBackground.size() && FImage.format() == FBackground.format() && FImage.isDetached())
            std::memcpy(FImage.bits(), FBackground.constBits(), static_cast<std::size_t>(FBackground.sizeInBytes()));
        else
            FImage = FBackground.copy();
        DrawPoints(FImage, FGeometry);
        FPointsDirty = false;
    }
}

QImage TChart::Render()
{
    EnsurePicture();
    // The caller shares the pixels with FImage. The next redraw then sees that FImage is not
    // detached and makes a new copy, leaving the caller's picture as it was.
    return FImage;
}

TChart::TPicture TChart::Render(QSize Size, double Scale, bool WithSeries)
{
    // A scale that is zero, negative, infinite or NaN is replaced by 1.
    if (!(Scale > 0) || !std::isfinite(Scale))
        Scale = 1;
    const TGeometry G = MakeGeometry(Size, Scale);
    TPicture Picture;
    Picture.Image = DrawBackground(G);
    // Without series only the points and their marks are left out; a visible legend still lists
    // the series.
    if (WithSeries)
        DrawPoints(Picture.Image, G);
    // The plot, ranges and scales go with the image, so the picture's own conversions stay right
    // after the chart is zoomed or resized.
    Picture.Plot = G.Plot;
    Picture.Bottom = G.Axes.Bottom;
    Picture.Left = G.Axes.Left;
    Picture.ScaleX = G.ScaleX();
    Picture.ScaleY = G.ScaleY();
    return Picture;
}

QPointF TChart::TPicture::PixelToValue(QPoint Pixel) const
{
    return QPointF(ScaleX > 0 ? Bottom.Minimum + (Pixel.x() - Plot.left()) / ScaleX : Bottom.Minimum,
                   ScaleY > 0 ? Left.Minimum + (Plot.bottom() - Pixel.y()) / ScaleY : Left.Minimum);
}

QPoint TChart::TPicture::ValueToPixel(double X, double Y) const
{
    return MapValue(Plot, Bottom, Left, X, Y);
}

QPointF TChart::TPicture::ValueToPoint(double X, double Y) const
{
    // Unrounded, for drawing finer than a pixel. The 0.5 moves from a pixel's corner to its
    // centre, so the minimum of x lands at Plot.left() + 0.5.
    return QPointF(Plot.left() + (X - Bottom.Minimum) * ScaleX + 0.5, Plot.bottom() - (Y - Left.Minimum) * ScaleY + 0.5);
}

void TChart::paintEvent(QPaintEvent*)
{
    EnsurePicture();
    QPainter P(this);
    P.drawImage(0, 0, FImage);
    // The zoom band is drawn on the widget and not into FImage, so moving it needs no redraw of
    // the points. Normalizing allows a drag in any direction.
    if (FDrag == dgZoom) {
        const QRect Band = QRect(FDragStart, FDragNow).normalized();
        P.setPen(QPen(Qt::white, 1, Qt::DotLine));
        P.setBrush(Qt::NoBrush);
        P.drawRect(Band);
    }
}

void TChart::resizeEvent(QResizeEvent* Event)
{
    FLayoutDirty = true;
    QWidget::resizeEvent(Event);
}

// --- mouse -----------------------------------------------------------------

void TChart::mousePressEvent(QMouseEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    // A second button pressed during a drag is swallowed, which keeps it from overwriting the
    // start of the drag under way.
    if (FDrag != dgNone) {
        Event->accept();
        return;
    }
    if (Event->button() == Qt::LeftButton && PlotRect().contains(Pos)) {
        FDrag = dgZoom;
        FDragStart = FDragNow = Pos;
    } else if (Event->button() == Qt::RightButton) {
        // A pan may start outside the plot, and the scales read below need a current layout.
        EnsureLayout();
        FDrag = dgPan;
        FDragStart = FDragNow = Pos;
        // The ranges and scales are frozen at the press. Every move is reckoned from them, so
        // rounding does not add up and a plot resized by new axis labels does not change the
        // speed.
        FPanBottom = FBottom;
        FPanLeft = FLeft;
        FPanScaleX = ScaleX();
        FPanScaleY = ScaleY();
    } else {
        QWidget::mousePressEvent(Event);
        return;
    }
    Event->accept();
}

void TChart::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    if (FDrag == dgZoom) {
        FDragNow = Pos;
        update();
    } else if (FDrag == dgPan) {
        FDragNow = Pos;
        if (FPanScaleX > 0 && FPanScaleY > 0) {
            // At 500 pixels per unit, dragging 50 pixels right gives Dx = 0.1 and turns 0..0.8
            // into -0.1..0.7, so the points follow the mouse. Rows count downwards, hence the plus
            // for the left axis.
            const double Dx = (Pos.x() - FDragStart.x()) / FPanScaleX;
            const double Dy = (Pos.y() - FDragStart.y()) / FPanScaleY;
            FBottom = {FPanBottom.Minimum - Dx, FPanBottom.Maximum - Dx};
            FLeft = {FPanLeft.Minimum + Dy, FPanLeft.Maximum + Dy};
            ViewChanged();
        }
    } else {
        QWidget::mouseMoveEvent(Event);
    }
}

void TChart::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    if (FDrag == dgZoom && Event->button() == Qt::LeftButton) {
        FDrag = dgNone;
        // The direction decides: down and right by at least ZoomMinimumPixels both ways zooms in,
        // up and left by any amount undoes the zoom, and anything else changes nothing.
        const int Dx = Pos.x() - FDragStart.x(), Dy = Pos.y() - FDragStart.y();
        if (Dx >= ZoomMinimumPixels && Dy >= ZoomMinimumPixels) {
            // Both corners are converted before ZoomTo changes the ranges they depend on. The
            // lower corner has the smaller y, so it supplies the left axis's minimum.
            const QPointF TopLeft = PixelToValue(FDragStart), BottomRight = PixelToValue(Pos);
            ZoomTo({TopLeft.x(), BottomRight.x()}, {BottomRight.y(), TopLeft.y()});
        } else if (Dx < 0 && Dy < 0) {
            UndoZoom();
        }
        // Needed even when the view stays the same, to wipe the zoom band off the widget.
        update();
    } else if (FDrag == dgPan && Event->button() == Qt::RightButton) {
        FDrag = dgNone;
    } else {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    Event->accept();
}
