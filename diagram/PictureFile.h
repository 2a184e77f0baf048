// The files a diagram is written to: the picture formats, named by the file's
// extension, and the grid's points as CSV. Every file is written whole or not
// at all (base/OutputFile.h).
#pragma once

#include "diagram/Diagram.h"

#include <span>
#include <string>
#include <string_view>

class OutputFile;

namespace diagram {

struct RasterPicture;

// The width and height of an exported picture, in pixels (points for SVG and
// PDF).
inline constexpr int MinimumPictureSize = 16;
inline constexpr int MaximumPictureSize = 8192;

enum class PictureFormat { Unknown, Png, Ppm, Bmp, Jpeg, Svg, Pdf };

// The format the extension of Path names: .png, .ppm, .bmp, .jpg or .jpeg,
// .svg, .pdf, in any ASCII case. The extension is what follows the last '.'
// of the part after the last '/' (".png" alone is a PNG, "x.png/" has none).
PictureFormat PictureFormatOf(std::string_view Path);

// The one message for a name whose format is not one of them.
std::string UnknownPictureFormat(std::string_view Path);

// Draws What at Size x Size in the format Path names and writes it there.
// Returns an empty text or one line: "PATH: reason".
std::string SavePicture(const Diagram& What, int Size, const std::string& Path);

// The same, into File, opened and not yet committed, for a run that puts
// several files in place together (CommitTogether). Returns an empty text or
// the reason without the path; LeftOut, if given, receives the overlays'
// labels that found no clear place.
std::string WritePicture(const Diagram& What, int Size, PictureFormat Format, OutputFile& File,
                         std::vector<std::string>* LeftOut = nullptr);
std::string WritePoints(std::span<const PlotPoint> Points, OutputFile& File);
std::string WriteText(const std::string& Text, OutputFile& File);

// Writes a drawn raster picture in the raster format Path names (a vector
// format gets the unknown-format message). Returns as SavePicture.
std::string SavePicture(const RasterPicture& Picture, const std::string& Path);

// Writes the points as CSV: "x,y,color", then a line a point, x and y in the
// shortest form that reads back to the same double, the colour as #RRGGBB.
std::string SavePoints(std::span<const PlotPoint> Points, const std::string& Path);

// Writes Text to Path whole or not at all; returns as SavePicture.
std::string SaveText(const std::string& Text, const std::string& Path);

} // namespace diagram
