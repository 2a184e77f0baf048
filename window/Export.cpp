/*
 * Renders the chart into a QImage and writes it to a picture file. Render has the chart draw
 * itself at the wanted size, optionally fills the spectral locus pixel by pixel, and paints the
 * overlays last; WritePicture then saves the image. Pixel work is delegated to the Qt-free
 * ExportPicture code through a PixelView, a bare pointer into the QImage's memory. Such a view
 * owns nothing: the image must outlive it, and must be detached before anything is written through
 * it.
 */
#include "window/Export.h"

#include "colour/ChromaticityConverter.h"
#include "colour/ChromaticityToRGB.h"
#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"
#include "window/ExportPicture.h"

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
    // Copies the characters, so the result does not depend on Bytes, which is destroyed on return.
    return QByteArray(Format.data(), qsizetype(Format.size()));
}

const std::vector<QPointF>& SpectralLocus()
{
    // Converted to QPointF once, on the first call; later calls return the same vector, so the
    // reference stays valid until the program ends.
    static const std::vector<QPointF> Locus = [] {
        std::vector<QPointF> Points;
        for (const Chromaticity& c : ExportPicture::SpectralLocus())
            Points.emplace_back(c.x, c.y);
        return Points;
    }();
    return Locus;
}

namespace {

QImage InRgb32(const QImage& Image)
{
    // ARGB32 passes unconverted because its colour bytes sit in the same places of the 32-bit word
    // as RGB32's. The returned image then shares its pixels with the argument.
    return Image.format() == QImage::Format_RGB32 || Image.format() == QImage::Format_ARGB32
               ? Image
               : Image.convertToFormat(QImage::Format_RGB32);
}

// The pixels of an RGB32 image, without detaching it: write through the view
// only when the image holds its pixels alone.
ExportPicture::PixelView PixelsOf(const QImage& Image)
{
    ExportPicture::PixelView V;
    if (Image.isNull())
        return V;
    V.Pixels = const_cast<std::uint32_t*>(reinterpret_cast<const std::uint32_t*>(Image.constBits()));
    V.Width = Image.width();
    V.Height = Image.height();
    // Both formats take 4 bytes a pixel, so this turns the line length in bytes, padding included,
    // into the pixel count that PixelView::Row steps by.
    V.Stride = Image.bytesPerLine() / 4;
    return V;
}

} // namespace

ExportPicture::PixelView View(TChart::TPicture& Picture)
{
    Picture.Image = InRgb32(Picture.Image);
    // PixelsOf reads the address through constBits, which does not detach. Without this call the
    // fill would also change other QImage copies sharing the pixels. It must come before the view
    // is made, since detaching can move the pixels to new memory.
    if (!Picture.Image.isNull())
        Picture.Image.detach();
    ExportPicture::PixelView V = PixelsOf(Picture.Image);
    V.Plot = {Picture.Plot.left(), Picture.Plot.top(), Picture.Plot.width(), Picture.Plot.height()};
    V.Bottom = Picture.Bottom;
    V.Left = Picture.Left;
    V.ScaleX = Picture.ScaleX;
    V.ScaleY = Picture.ScaleY;
    return V;
}

void FineFill(TChart::TPicture& Picture, const ChromaticityConverter& Converter, int Threads)
{
    // The view points into Picture.Image, which stays alive throughout: the fill joins its threads
    // before it returns.
    ExportPicture::FineFill(View(Picture), Converter, Threads);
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
    // A zero vector has no direction and stays zero instead of being divided by zero.
    return Length > 0 ? v / Length : QPointF(0, 0);
}

} // namespace

void DrawOverlays(TChart::TPicture& Picture, const Overlays& Which, const QFont& Font, double Scale)
{
    if (!Which.Any() || Picture.Image.isNull() || Picture.Plot.isEmpty())
        return;
    const auto At = [&](double x, double y) { return Picture.ValueToPoint(x, y); };
    const auto AtLocus = [&](TWavelength w) {
        // The locus has one point per nanometre starting at FirstWavelength, so the difference is
        // the index: with a first wavelength of 360, 460 nm is point 100. There is no range check;
        // callers must stay inside the table.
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
        // drawPolygon joins the last point to the first, which adds the line of purples without an
        // extra point.
        P.drawPolygon(Outline);
    }

    if (Which.Gamut) {
        const DisplayColorimetry& d = EBUDisplay;
        HaloPath(QPolygonF{At(d.Red.x, d.Red.y), At(d.Green.x, d.Green.y), At(d.Blue.x, d.Blue.y)}, GamutColour, true);
    }

    if (Which.White) {
        const QPointF w = At(EBUDisplay.White.x, EBUDisplay.White.y);
        // The cross reaches this far each way from the white point, so it spans 8 pixels at scale
        // 1, plus the round caps.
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
        // Qt needs a pixel size above zero. At scale 0.04 the product 0.4 rounds to 0, and the
        // lower bound makes it 1.
        LabelFont.setPixelSize(std::max(1, int(std::lround(10 * Scale))));
        P.setFont(LabelFont);
        const QFontMetricsF Metrics(LabelFont);
        const double Tick = 5 * Scale, Gap = 2 * Scale;
        // Outward: away from the white point, which lies inside the locus.
        const QPointF Inside = At(EBUDisplay.White.x, EBUDisplay.White.y);
        // The neighbours w - 1 and w + 1 are read too, so the table must cover 459 to 621 nm.
        for (TWavelength w = 460; w <= 620; w += 10) {
            const QPointF p = AtLocus(w);
            // The chord between the two neighbouring points approximates the outline's direction
            // at w. Swapping its coordinates and negating one turns it by a right angle, giving a
            // normal that may point either way.
            const QPointF Along = AtLocus(w + 1) - AtLocus(w - 1);
            QPointF Normal = Unit(QPointF(Along.y(), -Along.x()));
            // A negative product means the normal points towards the white point, so it is
            // flipped. This makes the result independent of the direction in which the locus is
            // traversed.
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
            // std::clamp requires its lower bound not to exceed the upper one. The inner max
            // ensures that when the text is wider than the plot, and the text then starts at the
            // left edge.
            Where.moveLeft(std::clamp(Where.left(), Area.left(), std::max(Area.left(), Area.right() + 1 - Where.width())));
            Where.moveTop(std::clamp(Where.top(), Area.top(), std::max(Area.top(), Area.bottom() + 1 - Where.height())));
            P.drawText(Where, Qt::AlignCenter, Text);
        }
    }
}

QImage Render(TChart& Chart, int Size, bool Fine, bool GamutOnly, const Overlays& Which)
{
    // A chart 290 wide exported at 580 gives scale 2. The lower bound of 1 avoids a division by
    // zero for a chart without width.
    const double Scale = double(Size) / std::max(1, Chart.width());
    TChart::TPicture Picture = Chart.Render(QSize(Size, Size), Scale, !Fine);
    // The fill overwrites pixels inside the locus, so it has to run before the overlays or it
    // would erase their lines there.
    if (Fine)
        FineFill(Picture, ChromaticityConverter(XYZToRGB, InverseGamma, GamutOnly));
    DrawOverlays(Picture, Which, Chart.AxisLabelsFont(), Scale);
    return Picture.Image;
}

// --- files -------------------------------------------------------------------

namespace {

bool WritePpm(const QImage& Image, QIODevice& Out)
{
    // Only read: the pixels stay shared with the caller's picture.
    const QImage Source = InRgb32(Image);
    const ExportPicture::PixelView Pixels = PixelsOf(Source);
    if (!Pixels.Pixels)
        return false;
    return ExportPicture::WritePpm(Pixels, [&Out](const char* Bytes, std::size_t Count) {
        // A short write counts as a failure, which stops the export at that band.
        return Out.write(Bytes, qint64(Count)) == qint64(Count);
    });
}

} // namespace

QString WritePicture(const QImage& Image, const QString& Path)
{
    // Checked before the file is opened, so an unknown extension creates nothing on disk.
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
        // The writer works on the open QSaveFile and has no file name to go by, so the format is
        // passed explicitly.
        QImageWriter Writer(&File, Format);
        if (Format == "jpg")
            Writer.setQuality(95);
        if (!Writer.write(Image))
            Error = Writer.errorString();
    }
    if (!Error.isEmpty()) {
        // Returning without a commit leaves an existing file at Path as it was.
        File.cancelWriting();
        return QStringLiteral("%1: %2").arg(Path, Error);
    }
    // The temporary file replaces Path only here; on failure it is removed.
    if (!File.commit())
        return QStringLiteral("%1: %2").arg(Path, File.errorString());
    return {};
}

} // namespace Export
