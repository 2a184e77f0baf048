#include "window/Export.h"

#include "colour/ChromaticityConverter.h"
#include "colour/ChromaticityToRGB.h"
#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace Export {

QByteArray PictureFormat(const QString& Path)
{
    const QByteArray Bytes = Path.toUtf8();
    const std::string_view Format = PictureFormatOf(std::string_view(Bytes.constData(), std::size_t(Bytes.size())));
    return QByteArray(Format.data(), qsizetype(Format.size()));
}

const std::vector<QPointF>& SpectralLocus()
{
    static const std::vector<QPointF> Locus = [] {
        std::vector<QPointF> Points;
        Points.reserve(ColorMatchingFunctions::TableRows);
        for (TWavelength w = ColorMatchingFunctions::FirstWavelength; w <= ColorMatchingFunctions::LastWavelength; ++w) {
            double x, y;
            SpectralChromaticity(2, w, x, y);
            Points.emplace_back(x, y);
        }
        return Points;
    }();
    return Locus;
}

// --- fine fill ---------------------------------------------------------------

namespace {

struct Edge {
    double x0, y0, x1, y1;
};

constexpr int MaxEdges = ColorMatchingFunctions::TableRows;

// One row of the fill: the crossings of the row's centre line with the
// outline (even-odd), then the pixels whose centre x lies in [entry, exit).
void FillRow(std::uint32_t* Row, const std::vector<double>& Xs, double y, const std::vector<Edge>& Edges,
             const ChromaticityConverter& Converter)
{
    const double t = 1.0 / y;
    if (!std::isfinite(t))
        return;  // y = 0: the locus does not reach it
    double Crossings[MaxEdges];
    int Count = 0;
    for (const Edge& e : Edges)
        if ((e.y0 > y) != (e.y1 > y))
            Crossings[Count++] = (e.x1 - e.x0) * (y - e.y0) / (e.y1 - e.y0) + e.x0;
    std::sort(Crossings, Crossings + Count);
    const double* const First = Xs.data();
    const double* const Last = First + Xs.size();
    for (int k = 0; k + 1 < Count; k += 2) {
        const double* Begin = std::lower_bound(First, Last, Crossings[k]);
        const double* End = std::lower_bound(Begin, Last, Crossings[k + 1]);
        for (const double* x = Begin; x != End; ++x)
            if (const std::uint32_t Argb = Converter.Argb(*x, y, t))
                Row[x - First] = Argb;
    }
}

} // namespace

void FineFill(TChart::TPicture& Picture, const ChromaticityConverter& Converter, int Threads)
{
    QImage& Image = Picture.Image;
    if (Image.format() != QImage::Format_RGB32 && Image.format() != QImage::Format_ARGB32)
        Image = Image.convertToFormat(QImage::Format_RGB32);
    const QRect& Plot = Picture.Plot;
    const QRect Area = Plot.intersected(Image.rect());
    if (Area.isEmpty() || !(Picture.ScaleX > 0) || !(Picture.ScaleY > 0))
        return;

    // The chromaticity at each column's and row's pixel centre, exactly as
    // TPicture::PixelToValue gives it.
    std::vector<double> Xs(std::size_t(Area.width()));
    for (int c = 0; c < Area.width(); ++c)
        Xs[std::size_t(c)] = Picture.Bottom.Minimum + (Area.left() + c - Plot.left()) / Picture.ScaleX;
    const auto RowValue = [&](int Row) { return Picture.Left.Minimum + (Plot.bottom() - Row) / Picture.ScaleY; };

    const std::vector<QPointF>& Locus = SpectralLocus();
    std::vector<Edge> Edges;
    Edges.reserve(Locus.size());
    for (std::size_t i = 0; i < Locus.size(); ++i) {
        const QPointF& a = Locus[i];
        const QPointF& b = Locus[(i + 1) % Locus.size()];
        Edges.push_back({a.x(), a.y(), b.x(), b.y()});
    }

    uchar* const Bits = Image.bits();
    const qsizetype Stride = Image.bytesPerLine();
    // Rows are handed out in small blocks, so the threads finish together
    // although the locus is wider in some rows than in others.
    constexpr int Block = 8;
    std::atomic<int> Next{Area.top()};
    const auto Work = [&] {
        for (;;) {
            const int From = Next.fetch_add(Block, std::memory_order_relaxed);
            if (From > Area.bottom())
                return;
            const int To = std::min(From + Block - 1, Area.bottom());
            for (int r = From; r <= To; ++r) {
                auto* Row = reinterpret_cast<std::uint32_t*>(Bits + r * Stride) + Area.left();
                FillRow(Row, Xs, RowValue(r), Edges, Converter);
            }
        }
    };

    if (Threads <= 0)
        Threads = int(std::max(1u, std::thread::hardware_concurrency()));
    Threads = std::min({Threads, 64, (Area.height() + Block - 1) / Block});
    std::vector<std::thread> Helpers;
    Helpers.reserve(std::size_t(Threads - 1));
    for (int i = 1; i < Threads; ++i)
        Helpers.emplace_back(Work);
    Work();
    for (std::thread& Helper : Helpers)
        Helper.join();
}

// --- overlays ----------------------------------------------------------------

namespace {

const QColor OutlineColour(200, 200, 200);
const QColor GamutColour(255, 255, 255);
const QColor LabelColour(255, 255, 255);
const QColor HaloColour(0, 0, 0, 150);

QPointF Unit(QPointF v)
{
    const double Length = std::hypot(v.x(), v.y());
    return Length > 0 ? v / Length : QPointF(0, 0);
}

} // namespace

void DrawOverlays(TChart::TPicture& Picture, const Overlays& Which, const QFont& Font, double Scale)
{
    if (!Which.Any() || Picture.Image.isNull() || Picture.Plot.isEmpty())
        return;
    const auto At = [&](double x, double y) { return Picture.ValueToPoint(x, y); };
    const auto AtLocus = [&](TWavelength w) {
        const QPointF& p = SpectralLocus()[w - ColorMatchingFunctions::FirstWavelength];
        return At(p.x(), p.y());
    };
    const double Width = Scale;  // one pixel at the window's size

    QPainter P(&Picture.Image);
    P.setRenderHint(QPainter::Antialiasing);
    P.setRenderHint(QPainter::TextAntialiasing);
    P.setBrush(Qt::NoBrush);
    // A line over the colours: a dark halo under it keeps it readable on the
    // light middle of the diagram.
    const auto HaloPath = [&](const QPolygonF& Polygon, const QColor& Colour, bool Closed) {
        for (const QPen& Pen : {QPen(HaloColour, 3 * Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                                QPen(Colour, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)}) {
            P.setPen(Pen);
            if (Closed)
                P.drawPolygon(Polygon);
            else
                P.drawPolyline(Polygon);
        }
    };

    if (Which.Outline) {
        QPolygonF Outline;
        for (const QPointF& p : SpectralLocus())
            Outline << At(p.x(), p.y());
        P.setPen(QPen(OutlineColour, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        P.drawPolygon(Outline);
    }

    if (Which.Gamut) {
        const DisplayColorimetry& d = EBUDisplay;
        HaloPath(QPolygonF{At(d.Red.x, d.Red.y), At(d.Green.x, d.Green.y), At(d.Blue.x, d.Blue.y)}, GamutColour, true);
    }

    if (Which.White) {
        const QPointF w = At(EBUDisplay.White.x, EBUDisplay.White.y);
        const double Arm = 4 * Scale;
        for (const QPen& Pen : {QPen(HaloColour, 3 * Width, Qt::SolidLine, Qt::RoundCap),
                                QPen(GamutColour, Width, Qt::SolidLine, Qt::RoundCap)}) {
            P.setPen(Pen);
            P.drawLine(w - QPointF(Arm, 0), w + QPointF(Arm, 0));
            P.drawLine(w - QPointF(0, Arm), w + QPointF(0, Arm));
        }
    }

    if (Which.Labels) {
        QFont LabelFont = Font;
        LabelFont.setPixelSize(std::max(1, int(std::lround(10 * Scale))));
        P.setFont(LabelFont);
        const QFontMetricsF Metrics(LabelFont);
        const double Tick = 5 * Scale, Gap = 2 * Scale;
        // Outward: away from the white point, which lies inside the locus.
        const QPointF Inside = At(EBUDisplay.White.x, EBUDisplay.White.y);
        for (TWavelength w = 460; w <= 620; w += 10) {
            const QPointF p = AtLocus(w);
            const QPointF Along = AtLocus(w + 1) - AtLocus(w - 1);
            QPointF Normal = Unit(QPointF(Along.y(), -Along.x()));
            if (QPointF::dotProduct(Normal, p - Inside) < 0)
                Normal = -Normal;
            P.setPen(QPen(LabelColour, Width, Qt::SolidLine, Qt::FlatCap));
            P.drawLine(p, p + Normal * Tick);
            const QString Text = QString::number(w);
            const QSizeF Box(Metrics.horizontalAdvance(Text), Metrics.height());
            // The box's centre moves out until the box clears the tick's end.
            const QPointF Centre = p + Normal * (Tick + Gap) +
                                   QPointF(Normal.x() * Box.width() / 2, Normal.y() * Box.height() / 2);
            // Kept inside the plot area, clear of the axes' labels.
            QRectF Where(Centre - QPointF(Box.width() / 2, Box.height() / 2), Box);
            const QRectF Area(Picture.Plot);
            Where.moveLeft(std::clamp(Where.left(), Area.left(), std::max(Area.left(), Area.right() + 1 - Where.width())));
            Where.moveTop(std::clamp(Where.top(), Area.top(), std::max(Area.top(), Area.bottom() + 1 - Where.height())));
            P.drawText(Where, Qt::AlignCenter, Text);
        }
    }
}

QImage Render(TChart& Chart, int Size, bool Fine, bool GamutOnly, const Overlays& Which)
{
    const double Scale = double(Size) / std::max(1, Chart.width());
    TChart::TPicture Picture = Chart.Render(QSize(Size, Size), Scale, !Fine);
    if (Fine)
        FineFill(Picture, ChromaticityConverter(XYZToRGB, InverseGamma, GamutOnly));
    DrawOverlays(Picture, Which, Chart.AxisLabelsFont(), Scale);
    return Picture.Image;
}

// --- files -------------------------------------------------------------------

namespace {

// Binary PPM: the header, then the rows' red, green and blue bytes, made
// a band of rows at a time in one small buffer.
bool WritePpm(const QImage& Image, QIODevice& Out)
{
    const QImage Source = Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32
                              ? Image
                              : Image.convertToFormat(QImage::Format_RGB32);
    if (Source.isNull())
        return false;
    const QByteArray Header = QByteArray("P6\n") + QByteArray::number(Source.width()) + ' ' +
                              QByteArray::number(Source.height()) + "\n255\n";
    if (Out.write(Header) != Header.size())
        return false;
    const int Width = Source.width();
    const qsizetype RowBytes = qsizetype(Width) * 3;
    const int BandRows = std::max(1, int((qsizetype(1) << 20) / RowBytes));
    std::vector<char> Band(std::size_t(RowBytes * std::min(BandRows, Source.height())));
    for (int y0 = 0; y0 < Source.height(); y0 += BandRows) {
        const int y1 = std::min(y0 + BandRows, Source.height());
        char* d = Band.data();
        for (int y = y0; y < y1; ++y) {
            const auto* s = reinterpret_cast<const std::uint32_t*>(Source.constScanLine(y));
            for (int x = 0; x < Width; ++x, d += 3) {
                const std::uint32_t p = s[x];
                d[0] = char(p >> 16);
                d[1] = char(p >> 8);
                d[2] = char(p);
            }
        }
        const qsizetype Bytes = qsizetype(d - Band.data());
        if (Out.write(Band.data(), Bytes) != Bytes)
            return false;
    }
    return true;
}

} // namespace

QString WritePicture(const QImage& Image, const QString& Path)
{
    const QByteArray Format = PictureFormat(Path);
    if (Format.isEmpty())
        return QStringLiteral("%1: unknown picture format (use .png, .ppm, .bmp or .jpg)").arg(Path);

    QSaveFile File(Path);
    if (!File.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(Path, File.errorString());
    QString Error;
    if (Format == "ppm") {
        if (!WritePpm(Image, File))
            Error = File.errorString();
    } else {
        QImageWriter Writer(&File, Format);
        if (Format == "jpg")
            Writer.setQuality(95);
        if (!Writer.write(Image))
            Error = Writer.errorString();
    }
    if (!Error.isEmpty()) {
        File.cancelWriting();
        return QStringLiteral("%1: %2").arg(Path, Error);
    }
    // The temporary file replaces Path only here; on failure it is removed.
    if (!File.commit())
        return QStringLiteral("%1: %2").arg(Path, File.errorString());
    return {};
}

} // namespace Export
