// The chart widget: the diagram core's picture of a point chart, in a window.
//
// TChart keeps the settings a form file gives a chart (colours, axis ranges
// and increments, the labels' font) and the points of its series, turns them
// into a diagram::Diagram and paints the picture diagram::DrawRaster draws of
// it. The picture is kept until the series, a setting, the view or the size
// changes; every such change asks for one repaint, however many points it
// brings. A change of the points alone redraws only them (diagram::DrawFill)
// over the kept rest of the picture.
//
// Every setting is a property with an ordinary setter (setColor, ...), so a
// Qt Designer file sets them with or without stdset="0". The series are
// TPointSeries children of the chart: a series registers itself with the
// chart it is a child of, which owns it.
//
// Mouse: a left drag towards the lower right zooms into the rectangle (a
// dotted band shows it meanwhile), a left drag towards the upper left
// restores the full ranges, a right drag pans. The chart takes no keyboard
// focus.
#pragma once

#include "base/SysUtils.h"
#include "diagram/Diagram.h"
#include "diagram/Graphics.h"
#include "diagram/Renderer.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <span>
#include <vector>

// A point added with this colour is drawn in its series' SeriesColor.
inline constexpr TColor clTeeColor = 0x20000000;

class EListError : public Exception {
public:
    using Exception::Exception;
};

class TChart;

// The points of a chart, kept in ascending x. The pointer, marks and title
// settings other than PointerHorizSize are kept for the form file only: the
// chart draws every point as a filled square without outline or label.
class TPointSeries : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int PointerHorizSize READ PointerHorizSize WRITE setPointerHorizSize)
    Q_PROPERTY(int PointerVertSize READ PointerVertSize WRITE setPointerVertSize)
    Q_PROPERTY(bool PointerPenVisible READ PointerPenVisible WRITE setPointerPenVisible)
    Q_PROPERTY(bool PointerVisible READ PointerVisible WRITE setPointerVisible)
    Q_PROPERTY(QColor SeriesColor READ SeriesColor WRITE setSeriesColor)
    Q_PROPERTY(bool MarksVisible READ MarksVisible WRITE setMarksVisible)
    Q_PROPERTY(QString Title READ Title WRITE setTitle)

public:
    // Never shown itself; registers with Parent when Parent is a TChart.
    explicit TPointSeries(QWidget* Parent = nullptr);
    ~TPointSeries() override;

    TChart* ParentChart() const { return FChart; }

    // Removes every point.
    void Clear();
    // Adds a point; the points stay in ascending x, a new point going after
    // every point whose x is not greater than its own. clTeeColor takes the
    // SeriesColor of this moment.
    void AddXY(double X, double Y, TColor Color = clTeeColor);
    // Replaces every point by Points, as if cleared and each added in turn,
    // with one change of the chart.
    void Assign(std::span<const diagram::PlotPoint> Points);

    int Count() const { return int(FPoints.size()); }
    // Index out of 0..Count()-1 throws EListError.
    double XValue(int Index) const;
    double YValue(int Index) const;
    TColor ValueColor(int Index) const;
    // Every point in the chart's order; valid until the series changes.
    std::span<const diagram::PlotPoint> Points() const;

    // The half width of a point's square: 1 draws a 3x3 square.
    int PointerHorizSize() const { return FHorizSize; }
    void setPointerHorizSize(int Value);
    int PointerVertSize() const { return FVertSize; }
    void setPointerVertSize(int Value);
    bool PointerPenVisible() const { return FPenVisible; }
    void setPointerPenVisible(bool Value);
    bool PointerVisible() const { return FPointerVisible; }
    void setPointerVisible(bool Value);
    // The colour of the points added with clTeeColor from now on.
    QColor SeriesColor() const { return FSeriesColor; }
    void setSeriesColor(const QColor& Value);
    bool MarksVisible() const { return FMarksVisible; }
    void setMarksVisible(bool Value);
    QString Title() const { return FTitle; }
    void setTitle(const QString& Value);

protected:
    bool event(QEvent* Event) override;

private:
    void Attach();
    void Detach();
    void Changed();
    void CheckIndex(int Index) const;
    TColor Resolve(TColor Color) const;
    // Merges the points added since the last read into the ordered part.
    void Sort() const;

    TChart* FChart = nullptr;
    mutable std::vector<diagram::PlotPoint> FPoints;
    mutable std::size_t FSortedCount = 0;
    mutable std::vector<diagram::PlotPoint> FMergeBuffer;
    int FHorizSize = 4;
    int FVertSize = 4;
    bool FPenVisible = true;
    bool FPointerVisible = true;
    bool FMarksVisible = false;
    QColor FSeriesColor = QColor(255, 0, 0);
    QString FTitle;
};

class TChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor BackWallBrushColor READ BackWallBrushColor WRITE setBackWallBrushColor)
    Q_PROPERTY(bool TitleVisible READ TitleVisible WRITE setTitleVisible)
    Q_PROPERTY(QString TitleText READ TitleText WRITE setTitleText)
    Q_PROPERTY(bool LegendVisible READ LegendVisible WRITE setLegendVisible)
    Q_PROPERTY(bool View3D READ View3D WRITE setView3D)
    Q_PROPERTY(bool View3DWalls READ View3DWalls WRITE setView3DWalls)
    Q_PROPERTY(double BottomAxisMinimum READ BottomAxisMinimum WRITE setBottomAxisMinimum)
    Q_PROPERTY(double BottomAxisMaximum READ BottomAxisMaximum WRITE setBottomAxisMaximum)
    Q_PROPERTY(double BottomAxisIncrement READ BottomAxisIncrement WRITE setBottomAxisIncrement)
    Q_PROPERTY(double LeftAxisMinimum READ LeftAxisMinimum WRITE setLeftAxisMinimum)
    Q_PROPERTY(double LeftAxisMaximum READ LeftAxisMaximum WRITE setLeftAxisMaximum)
    Q_PROPERTY(double LeftAxisIncrement READ LeftAxisIncrement WRITE setLeftAxisIncrement)
    Q_PROPERTY(QFont AxisLabelsFont READ AxisLabelsFont WRITE setAxisLabelsFont)
    Q_PROPERTY(int AxisLabelsFontPixelSize READ AxisLabelsFontPixelSize WRITE setAxisLabelsFontPixelSize)
    Q_PROPERTY(QColor AxisLabelsColor READ AxisLabelsColor WRITE setAxisLabelsColor)

public:
    using TAxisRange = ChartLayout::AxisRange;

    explicit TChart(QWidget* Parent = nullptr);
    ~TChart() override;

    int SeriesCount() const { return int(FSeries.size()); }
    // nullptr when Index is out of range.
    TPointSeries* Series(int Index) const;
    // Makes Series a child of this chart (and so one of its series).
    void AddSeries(TPointSeries* Series);

    // The panel colour.
    QColor Color() const { return FColor; }
    void setColor(const QColor& Value);
    // The back wall (plot area) is filled with BackColor; an invalid
    // BackColor leaves the panel colour there.
    QColor BackColor() const { return FBackColor; }
    void setBackColor(const QColor& Value);
    // Kept for the form file: the pattern colour of a hatched wall, and the
    // title, legend and 3D settings. The chart draws a solid wall, flat,
    // without title or legend.
    QColor BackWallBrushColor() const { return FBackWallBrushColor; }
    void setBackWallBrushColor(const QColor& Value) { FBackWallBrushColor = Value; }
    bool TitleVisible() const { return FTitleVisible; }
    void setTitleVisible(bool Value) { FTitleVisible = Value; }
    QString TitleText() const { return FTitleText; }
    void setTitleText(const QString& Value) { FTitleText = Value; }
    bool LegendVisible() const { return FLegendVisible; }
    void setLegendVisible(bool Value) { FLegendVisible = Value; }
    bool View3D() const { return FView3D; }
    void setView3D(bool Value) { FView3D = Value; }
    bool View3DWalls() const { return FView3DWalls; }
    void setView3DWalls(bool Value) { FView3DWalls = Value; }

    // The full axis ranges; setting one also sets the visible bound. The
    // increment is the smallest label step (0: chosen from the size).
    double BottomAxisMinimum() const { return FBottomFull.Minimum; }
    void setBottomAxisMinimum(double Value);
    double BottomAxisMaximum() const { return FBottomFull.Maximum; }
    void setBottomAxisMaximum(double Value);
    double BottomAxisIncrement() const { return FBottomIncrement; }
    void setBottomAxisIncrement(double Value);
    double LeftAxisMinimum() const { return FLeftFull.Minimum; }
    void setLeftAxisMinimum(double Value);
    double LeftAxisMaximum() const { return FLeftFull.Maximum; }
    void setLeftAxisMaximum(double Value);
    double LeftAxisIncrement() const { return FLeftIncrement; }
    void setLeftAxisIncrement(double Value);

    // The labels' font: its family and its size in pixels (a size in points
    // counts at 96 pixels per inch).
    QFont AxisLabelsFont() const { return FLabelsFont; }
    void setAxisLabelsFont(const QFont& Value);
    // A form file gives font sizes in points only; this sets the size in
    // pixels (set it after AxisLabelsFont). -1 when the size is in points.
    int AxisLabelsFontPixelSize() const { return FLabelsFont.pixelSize(); }
    void setAxisLabelsFontPixelSize(int Value);
    // Colour of the labels, axis lines and tick marks.
    QColor AxisLabelsColor() const { return FLabelsColor; }
    void setAxisLabelsColor(const QColor& Value);

    // The visible ranges (the full ones unless zoomed or panned).
    TAxisRange BottomAxisRange() const { return FBottom; }
    TAxisRange LeftAxisRange() const { return FLeft; }
    // Shows the given ranges; a range that is not finite, empty or reversed
    // is refused and the view stays.
    void ZoomTo(TAxisRange Bottom, TAxisRange Left);
    void UndoZoom();
    bool Zoomed() const;

    // What the chart shows, at its own width (scale 1), in the visible
    // ranges, with the points of its series in order (those of the first
    // series first). The points stay valid until a series changes.
    diagram::Diagram Diagram() const;

    // The picture at the current size, as painted: 0xFFRRGGBB pixels in the
    // memory diagram::DrawRaster drew them in. When there is no memory for
    // it, the panel colour (a null image when even that cannot be had).
    QImage Render();
    // Draws the picture afresh at the next paint or Render.
    void Invalidate();

    // Where the picture's parts lie (diagram::DrawRaster's layout).
    const diagram::Geometry& Geometry();
    // The pixels points are drawn on; the axis lines lie just outside it.
    QRect PlotRect();
    // The value at a pixel's centre, and the pixel a value is drawn on.
    QPointF PixelToValue(QPoint Pixel);
    QPoint ValueToPixel(double X, double Y);
    // The label steps chosen for the current size and ranges.
    double BottomLabelStep();
    double LeftLabelStep();

    // A drag shorter than this in either direction does not zoom.
    static constexpr int ZoomMinimumPixels = 3;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    friend class TPointSeries;

    void RegisterSeries(TPointSeries* Series);
    void UnregisterSeries(TPointSeries* Series);
    // The picture no longer shows the chart: one repaint request for any
    // number of changes until the next paint.
    void PointsChanged();
    void FrameChanged();
    void EnsurePicture();

    std::vector<TPointSeries*> FSeries;

    QColor FColor = QColor(240, 240, 240);
    QColor FBackColor = QColor(255, 255, 255);
    QColor FBackWallBrushColor;
    bool FTitleVisible = true;
    QString FTitleText;
    bool FLegendVisible = true;
    bool FView3D = true;
    bool FView3DWalls = true;
    TAxisRange FBottomFull{0, 1};
    TAxisRange FLeftFull{0, 1};
    double FBottomIncrement = 0;
    double FLeftIncrement = 0;
    TAxisRange FBottom{0, 1};
    TAxisRange FLeft{0, 1};
    QFont FLabelsFont;
    QColor FLabelsColor = QColor(0, 0, 0);

    // The points of several series, one after the other, for Diagram().
    mutable std::vector<diagram::PlotPoint> FJoined;

    // The picture and its layout, valid while nothing is dirty and the size
    // is the one drawn for (a hidden widget learns of a resize only when
    // shown). The frame is the picture without the points.
    bool FFrameDirty = true;
    bool FPointsDirty = true;
    QSize FPictureSize;
    diagram::RasterPicture FFrame;
    QImage FImage;
    diagram::Geometry FGeometry;

    // Mouse drag.
    enum TDrag { dgNone, dgZoom, dgPan };
    TDrag FDrag = dgNone;
    QPoint FDragStart;
    QPoint FDragNow;
    TAxisRange FPanBottom{0, 1};
    TAxisRange FPanLeft{0, 1};
    double FPanScaleX = 1;
    double FPanScaleY = 1;
};
