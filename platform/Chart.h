// A fast scatter chart painted with QPainter and direct pixel writes.
//
// TChart draws a panel, a plot area (the back wall) with a left and a bottom
// axis over fixed ranges, and the points of its series as filled squares. The
// picture is kept in an image that is rebuilt only after the series, the view
// or a setting changed; painting copies that image.
//
// Every setting is a property with an ordinary setter (setColor, ...), so a
// Qt Designer file sets them with or without stdset="0". The series are
// TPointSeries children of the chart: a series registers itself with the
// chart it is a child of, which owns it.
//
// Mouse: a left drag towards the lower right zooms into the rectangle, a left
// drag towards the upper left restores the full ranges, a right drag pans.
// The chart takes no keyboard focus.
#pragma once

#include "platform/ChartLayout.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

// A point added with this colour is drawn in its series' SeriesColor.
inline constexpr TColor clTeeColor = 0x20000000;

class EListError : public Exception {
public:
    using Exception::Exception;
};

class TChart;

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
    // every point whose x is not greater than its own.
    void AddXY(double X, double Y, const QString& Label = QString(), TColor Color = clTeeColor);

    int Count() const { return int(FPoints.size()); }
    // Index out of 0..Count()-1 throws EListError.
    double XValue(int Index) const;
    double YValue(int Index) const;
    // The point's colour; SeriesColor for a point added with clTeeColor.
    TColor ValueColor(int Index) const;
    QString Label(int Index) const;

    // Half sizes: 1 draws a 3x3 square.
    int PointerHorizSize() const { return FHorizSize; }
    void setPointerHorizSize(int Value);
    int PointerVertSize() const { return FVertSize; }
    void setPointerVertSize(int Value);
    // A black outline around each square.
    bool PointerPenVisible() const { return FPenVisible; }
    void setPointerPenVisible(bool Value);
    bool PointerVisible() const { return FPointerVisible; }
    void setPointerVisible(bool Value);
    QColor SeriesColor() const { return FSeriesColor; }
    void setSeriesColor(const QColor& Value);
    // Draws each point's label (its y value when it has none) above it.
    bool MarksVisible() const { return FMarksVisible; }
    void setMarksVisible(bool Value);
    // The legend text; the object name when empty.
    QString Title() const { return FTitle; }
    void setTitle(const QString& Value);

protected:
    bool event(QEvent* Event) override;

private:
    friend class TChart;

    struct TPointRec {
        double X;
        double Y;
        TColor Color;
        std::uint32_t Label; // 0: none; else 1 + index into FLabels
    };

    void Attach();
    void Detach();
    void Changed();
    void CheckIndex(int Index) const;
    // Merges the points added since the last read into the ordered part.
    void Sort() const;
    const std::vector<TPointRec>& Points() const
    {
        Sort();
        return FPoints;
    }

    TChart* FChart = nullptr;
    mutable std::vector<TPointRec> FPoints;
    mutable std::size_t FSortedCount = 0;
    mutable std::vector<TPointRec> FMergeBuffer;
    std::vector<QString> FLabels;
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
    // BackColor leaves the panel colour there. BackWallBrushColor is the
    // pattern colour of a hatched wall: it is kept, but the wall is always
    // solid, so it does not show.
    QColor BackColor() const { return FBackColor; }
    void setBackColor(const QColor& Value);
    QColor BackWallBrushColor() const { return FBackWallBrushColor; }
    void setBackWallBrushColor(const QColor& Value);
    bool TitleVisible() const { return FTitleVisible; }
    void setTitleVisible(bool Value);
    QString TitleText() const { return FTitleText; }
    void setTitleText(const QString& Value);
    // A box at the right naming each series.
    bool LegendVisible() const { return FLegendVisible; }
    void setLegendVisible(bool Value);
    // Kept for the form files; the chart is always drawn flat.
    bool View3D() const { return FView3D; }
    void setView3D(bool Value);
    bool View3DWalls() const { return FView3DWalls; }
    void setView3DWalls(bool Value);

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
    void ZoomTo(TAxisRange Bottom, TAxisRange Left);
    void UndoZoom();
    bool Zoomed() const;

    // The picture at the current size, as painted.
    QImage Render();

    // The chart drawn at another size, for export, by the same code as the
    // window's paint. Scale multiplies the font size, margins, tick marks,
    // line widths and point squares; Render(size(), 1) gives the window's
    // picture. Without the series the plot area is left as the bare wall.
    struct TPicture {
        QImage Image;
        QRect Plot;  // as PlotRect()
        TAxisRange Bottom{0, 1};
        TAxisRange Left{0, 1};
        // Pixels per unit along each axis, as the points are placed.
        double ScaleX = 0;
        double ScaleY = 0;

        // The value at a pixel's centre, as PixelToValue; the pixel of a value,
        // as ValueToPixel.
        QPointF PixelToValue(QPoint Pixel) const;
        QPoint ValueToPixel(double X, double Y) const;
        // Where a value lies in painter coordinates (a pixel's centre is at
        // its column and row plus 0.5), for drawing over the picture.
        QPointF ValueToPoint(double X, double Y) const;
    };
    TPicture Render(QSize Size, double Scale, bool WithSeries = true);
    // Rebuilds the picture at the next paint or Render.
    void Invalidate();

    // The pixels points are drawn on; the axis lines lie just outside it.
    QRect PlotRect();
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

    // Where everything goes at one size and scale.
    struct TGeometry {
        QSize Size;
        double Scale = 1;
        QFont Font;
        ChartLayout::Spacing Space;
        ChartLayout::Axes Axes;
        QRect Plot;  // Axes.Plot
        QRect TitleRect;
        QRect LegendRect;

        double ScaleX() const;
        double ScaleY() const;
        QPoint MapToPixel(double X, double Y) const;
    };

    void RegisterSeries(TPointSeries* Series);
    void UnregisterSeries(TPointSeries* Series);
    void SeriesChanged();
    void SettingsChanged();
    void ViewChanged();

    void Layout();
    void EnsureLayout();
    void EnsurePicture();
    TGeometry MakeGeometry(QSize Size, double Scale) const;
    QImage DrawBackground(const TGeometry& G) const;
    void DrawPoints(QImage& Image, const TGeometry& G) const;
    void DrawMarks(QImage& Image, const TGeometry& G) const;
    double ScaleX() const;
    double ScaleY() const;
    QPoint MapToPixel(double X, double Y) const;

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

    // Layout and picture caches.
    bool FLayoutDirty = true;
    bool FPointsDirty = true;
    TGeometry FGeometry;  // at the widget's size, scale 1
    QImage FBackground;
    QImage FImage;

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
