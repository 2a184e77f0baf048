#include "platform/Chart.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int TickLength = 4;
constexpr int LabelGap = 3;     // between neighbouring labels
constexpr int LabelMargin = 2;  // between a label and a tick or the edge

// Ordering key: a NaN x sorts last, so the order stays strict and weak.
inline double SortKey(double X)
{
    return std::isnan(X) ? std::numeric_limits<double>::infinity() : X;
}

inline std::uint32_t ToArgb(TColor Color)
{
    return 0xFF000000u | (std::uint32_t(GetRValue(Color)) << 16) | (std::uint32_t(GetGValue(Color)) << 8) |
           std::uint32_t(GetBValue(Color));
}

inline TColor FromQColor(const QColor& Color)
{
    return RGB(std::uint8_t(Color.red()), std::uint8_t(Color.green()), std::uint8_t(Color.blue()));
}

inline int RoundToInt(double V)
{
    return int(std::floor(V + 0.5));
}

// The next step of the 1-2-5 sequence above Step.
double NextStep(double Step)
{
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
    const double D = std::ceil(-std::log10(Step) - 1e-9);
    return std::clamp(int(D), 0, 15);
}

QString FormatLabel(const QLocale& Locale, double Value, int Decimals)
{
    QString Text = Locale.toString(Value, 'f', Decimals);
    const QString Point = Locale.decimalPoint();
    if (Decimals > 0 && Text.contains(Point)) {
        while (Text.endsWith(QLatin1Char('0')))
            Text.chop(1);
        if (Text.endsWith(Point))
            Text.chop(Point.size());
    }
    return Text;
}

// The label values at Step within Range; empty when there would be more
// than Limit of them.
std::vector<double> LabelValues(TChart::TAxisRange Range, double Step, double Limit)
{
    std::vector<double> Values;
    const double First = std::ceil(Range.Minimum / Step - 1e-9);
    const double Last = std::floor(Range.Maximum / Step + 1e-9);
    if (!(Last - First < Limit))
        return Values;
    for (double K = First; K <= Last; K += 1) {
        double V = K * Step;
        if (std::fabs(V) < Step * 1e-9)
            V = 0;
        Values.push_back(V);
    }
    return Values;
}

bool UsableRange(TChart::TAxisRange Range)
{
    return std::isfinite(Range.Minimum) && std::isfinite(Range.Maximum) && Range.Maximum > Range.Minimum;
}

// Chooses the smallest step, from Increment up the 1-2-5 sequence, whose
// labels fit along Pixels without overlapping. Extent(Texts) gives the room
// one label needs along the axis, never less than MinExtent.
template <class TExtent>
void ChooseLabels(TChart::TAxisRange Range, double Increment, int Pixels, int MinExtent, const TExtent& Extent,
                  std::vector<double>& Values, std::vector<QString>& Texts, double& Step, int& Decimals)
{
    const QLocale Locale;
    Values.clear();
    Texts.clear();
    Step = 0;
    if (!UsableRange(Range) || Pixels < 2)
        return;
    const double Span = Range.Maximum - Range.Minimum;
    Step = Increment > 0 && std::isfinite(Increment) ? Increment : NextStep(Span / Pixels);
    for (int Tries = 0; Tries < 400; ++Tries) {
        Decimals = DecimalsFor(Step);
        const double Spacing = Step * (Pixels - 1) / Span;
        if (Spacing < MinExtent + LabelGap && Step <= Span) {
            Step = NextStep(Step);
            continue;
        }
        Values = LabelValues(Range, Step, Pixels);
        if (!Values.empty() || Step > Span) {
            Texts.clear();
            for (double V : Values)
                Texts.push_back(FormatLabel(Locale, V, Decimals));
            if (Spacing >= Extent(Texts) + LabelGap || Step > Span)
                return;
        }
        Step = NextStep(Step);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TPointSeries

TPointSeries::TPointSeries(QWidget* Parent) : QWidget(Parent)
{
    hide();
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
        FChart->SeriesChanged();
}

void TPointSeries::Clear()
{
    FPoints.clear();
    FSortedCount = 0;
    FLabels.clear();
    Changed();
}

void TPointSeries::AddXY(double X, double Y, const QString& Label, TColor Color)
{
    std::uint32_t LabelIndex = 0;
    if (!Label.isEmpty()) {
        FLabels.push_back(Label);
        LabelIndex = std::uint32_t(FLabels.size());
    }
    FPoints.push_back({X, Y, Color, LabelIndex});
    Changed();
}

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
    for (std::size_t I = FSortedCount + 1; I < N; ++I)
        if (Less(FPoints[I], FPoints[I - 1]))
            Runs.push_back(I);
    Runs.push_back(N);
    if (Runs.size() > 2) {
        // Same indices in both arrays; the buffer's ordered part is unused.
        std::vector<TPointRec> Buffer(N);
        TPointRec* From = FPoints.data();
        TPointRec* To = Buffer.data();
        bool InBuffer = false;
        while (Runs.size() > 2) {
            std::vector<std::size_t> Merged;
            Merged.reserve(Runs.size() / 2 + 2);
            std::size_t R = 0;
            for (; R + 2 < Runs.size(); R += 2) {
                std::merge(From + Runs[R], From + Runs[R + 1], From + Runs[R + 1], From + Runs[R + 2],
                           To + Runs[R], Less);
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
            std::copy(Buffer.begin() + std::ptrdiff_t(FSortedCount), Buffer.end(), Middle);
    }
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
    FTitle = Value;
    if (FChart)
        FChart->SettingsChanged();
}

// ---------------------------------------------------------------------------
// TChart

TChart::TChart(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FLabelsFont.setFamily(QStringLiteral("Arial"));
    FLabelsFont.setPixelSize(11);
}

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
    if (Series && Series->FChart != this)
        Series->setParent(this);
}

void TChart::RegisterSeries(TPointSeries* Series)
{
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
    FPointsDirty = true;
    update();
}

void TChart::SettingsChanged()
{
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

void TChart::ZoomTo(TAxisRange Bottom, TAxisRange Left)
{
    if (!UsableRange(Bottom) || !UsableRange(Left))
        return;
    FBottom = Bottom;
    FLeft = Left;
    ViewChanged();
}

void TChart::UndoZoom()
{
    FBottom = FBottomFull;
    FLeft = FLeftFull;
    ViewChanged();
}

bool TChart::Zoomed() const
{
    return FBottom.Minimum != FBottomFull.Minimum || FBottom.Maximum != FBottomFull.Maximum ||
           FLeft.Minimum != FLeftFull.Minimum || FLeft.Maximum != FLeftFull.Maximum;
}

// --- layout ----------------------------------------------------------------

void TChart::EnsureLayout()
{
    if (FLayoutDirty || FBackground.size() != size())
        Layout();
}

void TChart::Layout()
{
    const QFontMetrics Metrics(FLabelsFont);
    const int TextHeight = Metrics.height();
    const int W = width(), H = height();

    int Top = TextHeight / 2 + LabelMargin;
    FTitleRect = QRect();
    if (FTitleVisible && !FTitleText.isEmpty()) {
        FTitleRect = QRect(0, LabelMargin, W, TextHeight);
        Top += TextHeight + LabelMargin;
    }
    int Right = LabelMargin;
    FLegendRect = QRect();
    if (FLegendVisible && !FSeries.empty()) {
        int TextWidth = 0;
        for (const TPointSeries* S : FSeries)
            TextWidth = std::max(TextWidth, Metrics.horizontalAdvance(S->Title().isEmpty() ? S->objectName() : S->Title()));
        const int LegendWidth = 3 * LabelMargin + 8 + 4 + TextWidth;
        const int LegendHeight = int(FSeries.size()) * TextHeight + 2 * LabelMargin;
        FLegendRect = QRect(W - LegendWidth - LabelMargin, (H - LegendHeight) / 2, LegendWidth, LegendHeight);
        Right += LegendWidth + LabelMargin;
    }
    const int Bottom = 1 + TickLength + LabelMargin + TextHeight + LabelMargin;
    const int PlotHeight = H - Top - Bottom;

    // The left labels need their height each; their width sets the margin.
    ChooseLabels(FLeft, FLeftIncrement, PlotHeight, TextHeight,
                 [&](const std::vector<QString>&) { return TextHeight; },
                 FLeftLabels.Values, FLeftLabels.Texts, FLeftLabels.Step, FLeftLabels.Decimals);
    int LeftTextWidth = 0;
    for (const QString& T : FLeftLabels.Texts)
        LeftTextWidth = std::max(LeftTextWidth, Metrics.horizontalAdvance(T));
    const int Left = LabelMargin + LeftTextWidth + LabelMargin + TickLength + 1;

    // Room at the right for half of the widest bottom label.
    const int Decimals = FBottomIncrement > 0 ? DecimalsFor(FBottomIncrement) : 3;
    const QLocale Locale;
    const int WidestBottom = std::max(Metrics.horizontalAdvance(FormatLabel(Locale, FBottom.Minimum, Decimals)),
                                      Metrics.horizontalAdvance(FormatLabel(Locale, FBottom.Maximum, Decimals)));
    Right += WidestBottom / 2;
    const int PlotWidth = W - Left - Right;

    ChooseLabels(FBottom, FBottomIncrement, PlotWidth, Metrics.horizontalAdvance(QLatin1Char('0')),
                 [&](const std::vector<QString>& Texts) {
                     int Widest = 0;
                     for (const QString& T : Texts)
                         Widest = std::max(Widest, Metrics.horizontalAdvance(T));
                     return Widest;
                 },
                 FBottomLabels.Values, FBottomLabels.Texts, FBottomLabels.Step, FBottomLabels.Decimals);

    FPlot = QRect(Left, Top, std::max(0, PlotWidth), std::max(0, PlotHeight));
}

double TChart::ScaleX() const
{
    const double Span = FBottom.Maximum - FBottom.Minimum;
    return Span > 0 && FPlot.width() > 1 ? (FPlot.width() - 1) / Span : 0;
}

double TChart::ScaleY() const
{
    const double Span = FLeft.Maximum - FLeft.Minimum;
    return Span > 0 && FPlot.height() > 1 ? (FPlot.height() - 1) / Span : 0;
}

QPoint TChart::MapToPixel(double X, double Y) const
{
    const double Px = (X - FBottom.Minimum) * ScaleX();
    const double Py = (Y - FLeft.Minimum) * ScaleY();
    const double Limit = 1e8;
    return QPoint(FPlot.left() + RoundToInt(std::clamp(Px, -Limit, Limit)),
                  FPlot.bottom() - RoundToInt(std::clamp(Py, -Limit, Limit)));
}

QRect TChart::PlotRect()
{
    EnsureLayout();
    return FPlot;
}

QPoint TChart::ValueToPixel(double X, double Y)
{
    EnsureLayout();
    return MapToPixel(X, Y);
}

QPointF TChart::PixelToValue(QPoint Pixel)
{
    EnsureLayout();
    const double Sx = ScaleX(), Sy = ScaleY();
    return QPointF(Sx > 0 ? FBottom.Minimum + (Pixel.x() - FPlot.left()) / Sx : FBottom.Minimum,
                   Sy > 0 ? FLeft.Minimum + (FPlot.bottom() - Pixel.y()) / Sy : FLeft.Minimum);
}

double TChart::BottomLabelStep()
{
    EnsureLayout();
    return FBottomLabels.Step;
}

double TChart::LeftLabelStep()
{
    EnsureLayout();
    return FLeftLabels.Step;
}

// --- picture ---------------------------------------------------------------

void TChart::DrawBackground()
{
    FBackground = QImage(size(), QImage::Format_RGB32);
    if (FBackground.isNull())
        return;
    FBackground.fill(FColor);
    QPainter P(&FBackground);
    // The wall's brush keeps its default clear style: the wall shows BackColor
    // (the panel colour when BackColor is unset).
    P.fillRect(FPlot, FBackColor.isValid() ? FBackColor : FColor);

    P.setFont(FLabelsFont);
    const QFontMetrics Metrics(FLabelsFont);
    P.setPen(FLabelsColor);
    if (!FPlot.isEmpty()) {
        const int AxisX = FPlot.left() - 1, AxisY = FPlot.bottom() + 1;
        P.drawLine(AxisX, FPlot.top(), AxisX, AxisY);
        P.drawLine(AxisX, AxisY, FPlot.right(), AxisY);
        for (std::size_t I = 0; I < FBottomLabels.Values.size(); ++I) {
            const int X = MapToPixel(FBottomLabels.Values[I], FLeft.Minimum).x();
            P.drawLine(X, AxisY + 1, X, AxisY + TickLength);
            const QString& T = FBottomLabels.Texts[I];
            const int Tw = Metrics.horizontalAdvance(T);
            P.drawText(QRect(X - Tw / 2 - 1, AxisY + TickLength + LabelMargin, Tw + 2, Metrics.height()),
                       Qt::AlignCenter, T);
        }
        for (std::size_t I = 0; I < FLeftLabels.Values.size(); ++I) {
            const int Y = MapToPixel(FBottom.Minimum, FLeftLabels.Values[I]).y();
            P.drawLine(AxisX - TickLength, Y, AxisX - 1, Y);
            const int RightEdge = AxisX - TickLength - LabelMargin;
            P.drawText(QRect(0, Y - Metrics.height() / 2, RightEdge, Metrics.height()),
                       Qt::AlignRight | Qt::AlignVCenter, FLeftLabels.Texts[I]);
        }
    }
    if (!FTitleRect.isNull())
        P.drawText(FTitleRect, Qt::AlignHCenter | Qt::AlignTop, FTitleText);
    if (!FLegendRect.isNull()) {
        P.setBrush(FColor);
        P.drawRect(FLegendRect.adjusted(0, 0, -1, -1));
        int Y = FLegendRect.top() + LabelMargin;
        for (const TPointSeries* S : FSeries) {
            const int SwatchX = FLegendRect.left() + LabelMargin;
            P.fillRect(QRect(SwatchX, Y + (Metrics.height() - 8) / 2, 8, 8), S->SeriesColor());
            P.drawText(QPoint(SwatchX + 12, Y + Metrics.ascent()), S->Title().isEmpty() ? S->objectName() : S->Title());
            Y += Metrics.height();
        }
    }
}

void TChart::DrawPoints(QImage& Image) const
{
    if (FPlot.isEmpty() || Image.isNull())
        return;
    const double Sx = ScaleX(), Sy = ScaleY();
    const double X0 = FBottom.Minimum, Y0 = FLeft.Minimum;
    const int L = FPlot.left(), R = FPlot.right(), T = FPlot.top(), B = FPlot.bottom();
    uchar* const Bits = Image.bits();
    const qsizetype Stride = Image.bytesPerLine();
    auto Row = [&](int Y) { return reinterpret_cast<std::uint32_t*>(Bits + Y * Stride); };
    // Points farther off than this are off the plot whatever their size.
    const double Limit = 1e8;

    for (const TPointSeries* S : FSeries) {
        if (!S->FPointerVisible)
            continue;
        const int Hs = S->FHorizSize, Vs = S->FVertSize;
        const bool Pen = S->FPenVisible;
        const std::uint32_t SeriesArgb = ToArgb(FromQColor(S->FSeriesColor));
        const std::uint32_t PenArgb = 0xFF000000u;
        for (const TPointSeries::TPointRec& Point : S->Points()) {
            const double Fx = (Point.X - X0) * Sx;
            const double Fy = (Point.Y - Y0) * Sy;
            if (!(Fx > -Limit && Fx < Limit && Fy > -Limit && Fy < Limit))
                continue;
            const int Cx = L + RoundToInt(Fx);
            const int Cy = B - RoundToInt(Fy);
            const int Xa = std::max(Cx - Hs, L), Xb = std::min(Cx + Hs, R);
            const int Ya = std::max(Cy - Vs, T), Yb = std::min(Cy + Vs, B);
            if (Xa > Xb || Ya > Yb)
                continue;
            const std::uint32_t Argb = Point.Color == clTeeColor ? SeriesArgb : ToArgb(Point.Color);
            for (int Y = Ya; Y <= Yb; ++Y) {
                std::uint32_t* P = Row(Y);
                if (Pen && (Y == Cy - Vs || Y == Cy + Vs)) {
                    std::fill(P + Xa, P + Xb + 1, PenArgb);
                    continue;
                }
                std::fill(P + Xa, P + Xb + 1, Argb);
                if (Pen) {
                    if (Cx - Hs >= L)
                        P[Cx - Hs] = PenArgb;
                    if (Cx + Hs <= R)
                        P[Cx + Hs] = PenArgb;
                }
            }
        }
    }
    DrawMarks(Image);
}

void TChart::DrawMarks(QImage& Image) const
{
    bool Any = false;
    for (const TPointSeries* S : FSeries)
        Any = Any || (S->FMarksVisible && S->Count() > 0);
    if (!Any)
        return;
    QPainter P(&Image);
    P.setFont(FLabelsFont);
    P.setClipRect(FPlot);
    const QFontMetrics Metrics(FLabelsFont);
    for (const TPointSeries* S : FSeries) {
        if (!S->FMarksVisible)
            continue;
        P.setPen(S->FSeriesColor);
        for (const TPointSeries::TPointRec& Point : S->Points()) {
            const QPoint C = MapToPixel(Point.X, Point.Y);
            if (!FPlot.adjusted(-50, -50, 50, 50).contains(C))
                continue;
            const QString Text = Point.Label ? S->FLabels[Point.Label - 1] : QLocale().toString(Point.Y);
            const int Tw = Metrics.horizontalAdvance(Text);
            P.drawText(QPoint(C.x() - Tw / 2, C.y() - S->FVertSize - 2 - Metrics.descent()), Text);
        }
    }
}

void TChart::EnsurePicture()
{
    if (FLayoutDirty || FBackground.size() != size()) {
        Layout();
        DrawBackground();
        FLayoutDirty = false;
        FPointsDirty = true;
    }
    if (FPointsDirty) {
        FImage = FBackground;
        DrawPoints(FImage);
        FPointsDirty = false;
    }
}

QImage TChart::Render()
{
    EnsurePicture();
    return FImage;
}

void TChart::paintEvent(QPaintEvent*)
{
    EnsurePicture();
    QPainter P(this);
    P.drawImage(0, 0, FImage);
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
    if (FDrag != dgNone) {
        Event->accept();
        return;
    }
    if (Event->button() == Qt::LeftButton && PlotRect().contains(Pos)) {
        FDrag = dgZoom;
        FDragStart = FDragNow = Pos;
    } else if (Event->button() == Qt::RightButton) {
        EnsureLayout();
        FDrag = dgPan;
        FDragStart = FDragNow = Pos;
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
        const int Dx = Pos.x() - FDragStart.x(), Dy = Pos.y() - FDragStart.y();
        if (Dx >= ZoomMinimumPixels && Dy >= ZoomMinimumPixels) {
            const QPointF TopLeft = PixelToValue(FDragStart), BottomRight = PixelToValue(Pos);
            ZoomTo({TopLeft.x(), BottomRight.x()}, {BottomRight.y(), TopLeft.y()});
        } else if (Dx < 0 && Dy < 0) {
            UndoZoom();
        }
        update();
    } else if (FDrag == dgPan && Event->button() == Qt::RightButton) {
        FDrag = dgNone;
    } else {
        QWidget::mouseReleaseEvent(Event);
        return;
    }
    Event->accept();
}
