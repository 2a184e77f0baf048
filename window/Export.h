// The picture export of the headless command line: the chart at any size,
// the fine fill of the spectral locus, the overlays and the picture files.
#pragma once

#include "platform/Chart.h"
#include "window/PictureRules.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QString>

#include <vector>

class ChromaticityConverter;

namespace ExportPicture {
struct PixelView;
}

namespace Export {

// The chart's own width and height in the window; --size is measured
// against it.
inline constexpr int ChartSize = 290;
inline constexpr int MinimumSize = MinimumPictureSize;
inline constexpr int MaximumSize = MaximumPictureSize;

// The writer's name for the format a file's extension names ("png", "ppm",
// "bmp", "jpg"), or empty for an extension the export does not write: the
// command line's rule, PictureFormatOf.
QByteArray PictureFormat(const QString& Path);

// The closed outline of the 2-degree spectral locus: the chromaticities from
// 360 nm to 830 nm at every nanometre; the line of purples joins the last to
// the first.
const std::vector<QPointF>& SpectralLocus();

// The picture's pixels and the chart's mapping, for the Qt-free drawing (the
// picture is made RGB32 first if it is not).
ExportPicture::PixelView View(TChart::TPicture& Picture);

// Fills every pixel of the picture's plot area whose centre lies inside the
// spectral locus with the converter's colour of that centre's chromaticity
// (the chart's mapping, TChart::TPicture::PixelToValue). A pixel whose
// colour is black is left as it was, as is everything outside the locus.
// Runs on Threads threads (0: one per core); allocates nothing per pixel.
void FineFill(TChart::TPicture& Picture, const ChromaticityConverter& Converter, int Threads = 0);

struct Overlays {
    bool Outline = false;  // the spectral locus and the line of purples
    bool Labels = false;   // wavelength ticks and numbers, 460 nm to 620 nm
    bool Gamut = false;    // the display's triangle of primaries
    bool White = false;    // the display's white point

    bool Any() const { return Outline || Labels || Gamut || White; }
};

// The chart at Size x Size pixels, drawn at the scale Size / its own width:
// the grid's points, or with Fine the fine fill under the current
// InverseGamma and GamutOnly; then the overlays. The redraw must have run.
QImage Render(TChart& Chart, int Size, bool Fine, bool GamutOnly, const Overlays& Which);

// Draws the overlays over the picture, antialiased, line widths and text
// scaled by Scale (1: the window's size).
void DrawOverlays(TChart::TPicture& Picture, const Overlays& Which, const QFont& Font, double Scale);

// Writes Image to Path in the format its extension names, through a temporary
// file in the same folder renamed into place: a failed write leaves neither a
// temporary file nor a changed Path. Returns an empty text or the one-line
// reason it failed.
QString WritePicture(const QImage& Image, const QString& Path);

} // namespace Export
