/*
 * Keeps a series of coloured points and draws them as a chart that the user can zoom and pan with
 * the mouse. A series is a hidden child widget that registers with the chart it is parented to and
 * tells it when its points change. Changes only set dirty flags and request a repaint; the picture
 * is rebuilt in EnsurePicture, which painting, Render and the geometry queries go through first.
 * The frame and the finished picture are cached apart, so new points do not cost a new frame. Each
 * axis has a full range and a current view, and zooming and panning move only the view.
 */
#include "window/Chart.h"

#include "base/PixelMemory.h"
#include "diagram/Redraw.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace {

inline TColor FromQColor(const QColor& Color)
{
    return RGB(std::uint8_t(Color.red()), std::uint8_t(Color.green()), std::uint8_t(Color.blue()));
}

// 0xRRGGBB, as the diagram's style takes its colours.
inline std::uint32_t StyleColour(const QColor& Color)
{
    // rgb() carries alpha in the top byte, and the mask drops it.
    return Color.rgb() & 0xFFFFFFu;
}

// The font's size in pixels; a size in points at 96 pixels per inch.
int PixelSize(const QFont& Font)
{
    // QFont gives -1 here when its size was set in points.
    if (Font.pixelSize() > 0)
        return Font.pixelSize();
    // 8 points become 8 * 96 / 72 = 10.67, rounded to 11 pixels; a tiny size still gives at least
    // 1.
    if (Font.pointSizeF() > 0)
        return std::max(1, int(std::lround(Font.pointSizeF() * 96.0 / 72.0)));
    return diagram::WindowChart.LabelPixels;
}

// Memory for a Width x Height picture as an image that owns it; null when
// there is none.
QImage NewPicture(int Width, int Height)
{
    PixelMemory Memory = AllocatePixels(std::size_t(Width) * std::size_t(Height));
    if (!Memory)
        return QImage();
    // The image frees the memory as it was had (malloc or a mapping).
    auto* Owner = new PixelMemory(std::move(Memory));
    // The cleanup function runs when the last QImage sharing these pixels goes, so the memory can
    // outlive the chart's own copy. A row is Width * 4 bytes, without padding.
    QImage Image(reinterpret_cast<uchar*>(Owner->get()), Width, Height, qsizetype(Width) * 4, QImage::Format_RGB32,
                 [](void* p) { delete static_cast<PixelMemory*>(p); }, Owner);
    // A null image has not taken the buffer over and will not run the cleanup function, so the
    // owner is freed here.
    if (Image.isNull())
        delete Owner;
    return Image;
}

} // namespace

// ---------------------------------------------------------------------------
// TPointSeries

TPointSeries::TPointSeries(QWidget* Parent) : QWidget(Parent)
{
    // An explicitly hidden child stays hidden when its parent is shown; the chart paints the
    // points itself.
    hide();
    // Needed here because a virtual call from QWidget's constructor cannot reach this class's
    // event().
    Attach();
}

TPointSeries::~TPointSeries()
{
    Detach();
}

void TPointSeries::Attach()
{
    if (auto* Chart = qobject_cast<TChart*>(parentWidget())) {
        FChart = Chart;
        Chart->RegisterSeries(this);
    }
}

// Clears FChart, so calling it again does nothing; event() and the destructor rely on that.
void TPointSeries::Detach()
{
    if (FChart) {
        FChart->UnregisterSeries(this);
        FChart = nullptr;
    }
}

bool TPointSeries::event(QEvent* Event)
{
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
        FChart->PointsChanged();
}

// The series colour is put in when a point is stored. Changing the series colour later leaves the
// points already held as they are.
TColor TPointSeries::Resolve(TColor Color) const
{
    return Color == clTeeColor ? FromQColor(FSeriesColor) : Color;
}

void TPointSeries::Clear()
{
    FPoints.clear();
    FSortedCount = 0;
    Changed();
}

void TPointSeries::AddXY(double X, double Y, TColor Color)
{
    FPoints.push_back({X, Y, Resolve(Color)});
    Changed();
}

// Replaces the points. The input may be a part of this series itself, which vector::assign does
// not allow as its source, so that case goes through a copy.
void TPointSeries::Assign(std::span<const diagram::PlotPoint> Points)
{
    const diagram::PlotPoint* const Own = FPoints.data();
    if (!Points.empty() && Points.data() >= Own && Points.data() < Own + FPoints.size()) {
        // A part of this series itself.
        std::vector<diagram::PlotPoint> Copy(Points.begin(), Points.end());
        FPoints.swap(Copy);
    } else {
        FPoints.assign(Points.begin(), Points.end());
    }
    const TColor SeriesColour = FromQColor(FSeriesColor);
    for (diagram::PlotPoint& Point : FPoints)
        if (Point.Color == clTeeColor)
            Point.Color = SeriesColour;
    FSortedCount = 0;
    Changed();
}

// FSortedCount is the length of the leading part already in order. AddXY appends without touching
// it: with 1000 sorted points and 3 added, 1000 differs from 1003 and the sort is told that the
// first 1000 are done. Whatever replaces the points must reset it to 0, or the new ones would pass
// as sorted.
void TPointSeries::Sort() const
{
    if (FSortedCount == FPoints.size())
        return;
    diagram::SortForChart(FPoints, FSortedCount, FMergeBuffer);
    FSortedCount = FPoints.size();
}

// Sorts first, so an index means the place in chart order, not the order of adding. The span
// points into FPoints and is good only until the series changes.
std::span<const diagram::PlotPoint> TPointSeries::Points() const
{
    Sort();
    return FPoints;
}

void TPointSeries::CheckIndex(int Index) const
{
    // With 5 points, 0 to 4 pass and 5 throws.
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

TColor TPointSeries::ValueColor(int Index) const
{
    CheckIndex(Index);
    return Points()[std::size_t(Index)].Color;
}

void TPointSeries::setPointerHorizSize(int Value)
{
    FHorizSize = std::max(0, Value);
    Changed();
}

// These setters only store their value: none marks the chart dirty, and of the pointer sizes
// Diagram reads the horizontal one alone.
void TPointSeries::setPointerVertSize(int Value) { FVertSize = std::max(0, Value); }
void TPointSeries::setPointerPenVisible(bool Value) { FPenVisible = Value; }
void TPointSeries::setPointerVisible(bool Value) { FPointerVisible = Value; }
void TPointSeries::setSeriesColor(const QColor& Value) { FSeriesColor = Value; }
void TPointSeries::setMarksVisible(bool Value) { FMarksVisible = Value; }
void TPointSeries::setTitle(const QString& Value) { FTitle = Value; }

// ---------------------------------------------------------------------------
// TChart

TChart::TChart(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    // paintEvent covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FLabelsFont.setFamily(QStringLiteral("Arial"));
    FLabelsFont.setPixelSize(11);
}

// Each delete shortens FSeries through Detach, which ends the loop. Left to QWidget's destructor,
// the series would call back into a chart whose members are already gone.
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

void TChart::AddSeries(TPointSeries* Series)
{
    // Reparenting does the registering: the ParentChange event leads the series to Attach and so
    // to RegisterSeries.
    if (Series && Series->ParentChart() != this)
        Series->setParent(this);
}

void TChart::RegisterSeries(TPointSeries* Series)
{
    if (std::find(FSeries.begin(), FSeries.end(), Series) == FSeries.end())
        FSeries.push_back(Series);
    PointsChanged();
}

void TChart::UnregisterSeries(TPointSeries* Series)
{
    FSeries.erase(std::remove(FSeries.begin(), FSeries.end(), Series), FSeries.end());
    PointsChanged();
}

// While either flag is set an earlier change has already asked for the repaint, so 1000 AddXY
// calls in a row ask once. The test must come before the flag is set.
void TChart::PointsChanged()
{
    if (!FPointsDirty && !FFrameDirty)
        update();
    FPointsDirty = true;
}

void TChart::FrameChanged()
{
    if (!FPointsDirty && !FFrameDirty)
        update();
    FFrameDirty = true;
}

void TChart::Invalidate()
{
    FrameChanged();
}

void TChart::setColor(const QColor& Value) { FColor = Value; FrameChanged(); }
void TChart::setBackColor(const QColor& Value) { FBackColor = Value; FrameChanged(); }
void TChart::setAxisLabelsFont(const QFont& Value) { FLabelsFont = Value; FrameChanged(); }
void TChart::setAxisLabelsColor(const QColor& Value) { FLabelsColor = Value; FrameChanged(); }

void TChart::setAxisLabelsFontPixelSize(int Value)
{
    if (Value > 0)
        FLabelsFont.setPixelSize(Value);
    FrameChanged();
}

void TChart::setBottomAxisMinimum(double Value)
{
    // Sets this end of both the full range and the view. With a full range of 0 to 0.8 zoomed to
    // 0.2 to 0.4, a minimum of 0.1 gives 0.1 to 0.8 and a view of 0.1 to 0.4. The other axis ends
    // work alike.
    FBottomFull.Minimum = FBottom.Minimum = Value;
    FrameChanged();
}

void TChart::setBottomAxisMaximum(double Value)
{
    FBottomFull.Maximum = FBottom.Maximum = Value;
    FrameChanged();
}

void TChart::setBottomAxisIncrement(double Value)
{
    FBottomIncrement = Value;
    FrameChanged();
}

void TChart::setLeftAxisMinimum(double Value)
{
    FLeftFull.Minimum = FLeft.Minimum = Value;
    FrameChanged();
}

void TChart::setLeftAxisMaximum(double Value)
{
    FLeftFull.Maximum = FLeft.Maximum = Value;
    FrameChanged();
}

void TChart::setLeftAxisIncrement(double Value)
{
    FLeftIncrement = Value;
    FrameChanged();
}

void TChart::ZoomTo(TAxisRange Bottom, TAxisRange Left)
{
    // One unusable range rejects both, so the view never changes on one axis alone here.
    if (!ChartLayout::UsableRange(Bottom) || !ChartLayout::UsableRange(Left))
        return;
    FBottom = Bottom;
    FLeft = Left;
    FrameChanged();
}

void TChart::UndoZoom()
{
    FBottom = FBottomFull;
    FLeft = FLeftFull;
    FrameChanged();
}

// True after a pan as well, since that also moves the view off the full range.
bool TChart::Zoomed() const
{
    return FBottom.Minimum != FBottomFull.Minimum || FBottom.Maximum != FBottomFull.Maximum ||
           FLeft.Minimum != FLeftFull.Minimum || FLeft.Maximum != FLeftFull.Maximum;
}

// --- the diagram and its picture ---------------------------------------------

diagram::Diagram TChart::Diagram() const
{
    diagram::ChartStyle Style;
    Style.Panel = StyleColour(FColor);
    Style.Wall = StyleColour(FBackColor.isValid() ? FBackColor : FColor);
    Style.Axes = StyleColour(FLabelsColor);
    Style.LabelFamily = FLabelsFont.family().toStdString();
    Style.LabelPixels = PixelSize(FLabelsFont);
    // The style gets the full ranges, while the view goes into the diagram itself below.
    Style.Bottom = FBottomFull;
    Style.Left = FLeftFull;
    Style.BottomIncrement = FBottomIncrement;
    Style.LeftIncrement = FLeftIncrement;
    if (!FSeries.empty())
        Style.PointHalfSize = FSeries.front()->PointerHorizSize();
    Style.Width = width();

    diagram::Diagram What(Style);
    What.Bottom = FBottom;
    What.Left = FLeft;
    What.Fill = diagram::FillKind::Grid;
    // The diagram only borrows its points: from the series when there is one, from FJoined when
    // there are several. Use it before a series changes or Diagram is called again.
    if (FSeries.size() == 1) {
        What.Points = FSeries.front()->Points();
    } else if (FSeries.size() > 1) {
        FJoined.clear();
        for (const TPointSeries* S : FSeries) {
            const std::span<const diagram::PlotPoint> Points = S->Points();
            FJoined.insert(FJoined.end(), Points.begin(), Points.end());
        }
        What.Points = FJoined;
    }
    return What;
}

// The frame (panel, wall, axes and labels) depends on the settings, the view
// and the size only; the points are filled over a copy of it. Both are drawn
// as diagram::DrawRaster draws a diagram without overlays, so the picture is
// the one DrawRaster would draw of the whole diagram.
void TChart::EnsurePicture()
{
    // Also catches a new size whose resize event has not arrived yet, as with a hidden widget.
    if (FPictureSize != size())
        FFrameDirty = true;
    if (!FFrameDirty && !FPointsDirty)
        return;
    const diagram::Diagram What = Diagram();
    try {
        if (FFrameDirty || !FFrame.View.Pixels) {
            diagram::Diagram Frame = What;
            Frame.Fill = diagram::FillKind::None;
            Frame.Points = {};
            FFrame = {};
            FFrame = diagram::DrawRaster(Frame, width(), height());
            FGeometry = FFrame.Layout;
        }
        const diagram::PixelView& Frame = FFrame.View;
        // The last picture's memory when nobody else holds it.
        if (FImage.isNull() || !FImage.isDetached() || FImage.size() != QSize(Frame.Width, Frame.Height) ||
            FImage.format() != QImage::Format_RGB32) {
            // Lets go of the old picture before asking for the new one, so the chart does not hold
            // both. A caller still keeping an image from Render keeps its pixels unchanged.
            FImage = QImage();
            FImage = NewPicture(Frame.Width, Frame.Height);
            if (FImage.isNull())
                throw diagram::RenderError("not enough memory for the chart's picture");
        }
        auto* const Pixels = reinterpret_cast<std::uint32_t*>(FImage.bits());
        // The stride counts pixels, not bytes.
        const qsizetype Stride = FImage.bytesPerLine() / 4;
        // Copying the frame also wipes the points of the last picture.
        for (int y = 0; y < Frame.Height; ++y)
            std::copy_n(Frame.Row(y), Frame.Width, Pixels + y * Stride);
        diagram::DrawFill(What, FGeometry, {Pixels, Frame.Width, Frame.Height, Stride});
    } catch (const diagram::RenderError&) {
        // No memory for the picture: the panel colour, and the layout the
        // picture would have had, so that the mouse still finds the plot.
        FFrame = {};
        FImage = QImage();
        FGeometry = diagram::LayOut(What, width(), height());
        QImage Panel(size(), QImage::Format_RGB32);
        if (!Panel.isNull())
            Panel.fill(FColor);
        FImage = Panel;
    }
    // The flags are cleared after a failure too, so painting does not retry each time. FFrame is
    // then empty, so the next change, even of points only, draws the frame again.
    FPictureSize = size();
    FFrameDirty = FPointsDirty = false;
}

QImage TChart::Render()
{
    EnsurePicture();
    return FImage;
}

const diagram::Geometry& TChart::Geometry()
{
    EnsurePicture();
    return FGeometry;
}

QRect TChart::PlotRect()
{
    const ChartLayout::Rect& Plot = Geometry().Plot();
    return QRect(Plot.Left, Plot.Top, Plot.Width, Plot.Height);
}

QPoint TChart::ValueToPixel(double X, double Y)
{
    const ChartLayout::Pixel P = Geometry().ValueToPixel(X, Y);
    return QPoint(P.X, P.Y);
}

QPointF TChart::PixelToValue(QPoint Pixel)
{
    double X, Y;
    Geometry().PixelToValue(Pixel.x(), Pixel.y(), X, Y);
    return QPointF(X, Y);
}

double TChart::BottomLabelStep()
{
    return Geometry().Axes.BottomLabels.Step;
}

double TChart::LeftLabelStep()
{
    return Geometry().Axes.LeftLabels.Step;
}

void TChart::paintEvent(QPaintEvent*)
{
    EnsurePicture();
    QPainter P(this);
    if (FImage.isNull())
        P.fillRect(rect(), FColor);
    else
        P.drawImage(0, 0, FImage);
    if (FDrag == dgZoom) {
        // Drawn over the widget only, so Render's image never contains the band. normalized()
        // allows for drags up or to the left.
        const QRect Band = QRect(FDragStart, FDragNow).normalized();
        P.setPen(QPen(Qt::white, 1, Qt::DotLine));
        P.setBrush(Qt::NoBrush);
        P.drawRect(Band);
    }
}

void TChart::resizeEvent(QResizeEvent* Event)
{
    FFrameDirty = true;
    QWidget::resizeEvent(Event);
}

// --- mouse -----------------------------------------------------------------

void TChart::mousePressEvent(QMouseEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    // A second button pressed during a drag is swallowed and cannot start another one.
    if (FDrag != dgNone) {
        Event->accept();
        return;
    }
    if (Event->button() == Qt::LeftButton && PlotRect().contains(Pos)) {
        FDrag = dgZoom;
        FDragStart = FDragNow = Pos;
    } else if (Event->button() == Qt::RightButton) {
        const diagram::Geometry& G = Geometry();
        FDrag = dgPan;
        FDragStart = FDragNow = Pos;
        // The view and scale at the press are kept, and each move is reckoned from them, so
        // rounding does not add up over the drag.
        FPanBottom = FBottom;
        FPanLeft = FLeft;
        FPanScaleX = G.ScaleX;
        FPanScaleY = G.ScaleY;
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
            // At 500 pixels per unit, 50 pixels to the right give 0.1, and a view of 0 to 0.8
            // becomes -0.1 to 0.7: the points follow the mouse.
            const double Dx = (Pos.x() - FDragStart.x()) / FPanScaleX;
            const double Dy = (Pos.y() - FDragStart.y()) / FPanScaleY;
            FBottom = {FPanBottom.Minimum - Dx, FPanBottom.Maximum - Dx};
            // Added, not subtracted, because pixel rows count downwards while values grow upwards.
            FLeft = {FPanLeft.Minimum + Dy, FPanLeft.Maximum + Dy};
            FrameChanged();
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
        const int Dx = Pos.x() - FDragStart.x(), Dy = Pos.y() - FDragStart.y();
        // Down and right by at least ZoomMinimumPixels both ways zooms in; up and left restores
        // the full ranges. Any other drag, such as 40 right and 10 up, leaves the view alone.
        if (Dx >= ZoomMinimumPixels && Dy >= ZoomMinimumPixels) {
            const QPointF TopLeft = PixelToValue(FDragStart), BottomRight = PixelToValue(Pos);
            // The lower corner of the band holds the smaller Y value, so it gives the left axis
            // its minimum.
            ZoomTo({TopLeft.x(), BottomRight.x()}, {BottomRight.y(), TopLeft.y()});
        } else if (Dx < 0 && Dy < 0) {
            UndoZoom();
        }
        update();  // the band goes
    } else if (FDrag == dgPan && Event->button() == Qt::RightButton) {
        // The moves have already shifted the view, so nothing is left to apply.
        FDrag = dgNone;
    } else {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    Event->accept();
}
