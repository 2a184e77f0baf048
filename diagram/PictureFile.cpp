/*
 * Turns a diagram, a drawn raster, plot points or plain text into a file and reports the outcome
 * as text, empty on success. The functions that take a path go through WriteFile, which opens,
 * fills and commits an OutputFile and puts the path before the reason. Those given an open file
 * fill it and leave the commit to their caller. Content reaches the file through FillFile, which
 * lends its producer a ByteSink and turns the result into a reason.
 */
#include "diagram/PictureFile.h"

#include "base/Names.h"
#include "base/OutputFile.h"
#include "diagram/ColourProfile.h"
#include "diagram/PictureEncoders.h"
#include "diagram/Renderer.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

namespace diagram {

PictureFormat PictureFormatOf(std::string_view Path)
{
    // The directory part is cut off first, so a dot in it cannot pass for an extension: "a.png/b"
    // leaves "b", which has none.
    const std::size_t Slash = Path.rfind('/');
    const std::string_view File = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
    const std::size_t Dot = File.rfind('.');
    if (Dot == std::string_view::npos)
        return PictureFormat::Unknown;
    const std::string_view Suffix = File.substr(Dot + 1);

    static constexpr std::pair<std::string_view, PictureFormat> Formats[] = {
        {"png", PictureFormat::Png}, {"ppm", PictureFormat::Ppm},  {"bmp", PictureFormat::Bmp},
        {"jpg", PictureFormat::Jpeg}, {"jpeg", PictureFormat::Jpeg}, {"svg", PictureFormat::Svg},
        {"pdf", PictureFormat::Pdf},
    };
    for (const auto& [Name, Format] : Formats)
        if (SameName(Suffix, Name))
            return Format;
    return PictureFormat::Unknown;
}

std::string UnknownPictureFormat(std::string_view Path)
{
    return std::string(Path) + ": unknown picture format (use .png, .ppm, .bmp, .jpg, .svg or .pdf)";
}

namespace {

// Lets Fill write into File; the reason it failed, or an empty text.
template <class TFill>
std::string FillFile(OutputFile& File, TFill&& Fill)
{
    const ByteSink Sink = [&File](const void* Bytes, std::size_t Count) { return File.Write(Bytes, Count); };
    try {
        // False has two causes: the sink refused bytes, and then File holds the reason, or the
        // producer gave up by itself, and then File's error is empty and the general message
        // stands in.
        if (!Fill(Sink))
            return File.Error().empty() ? std::string("the picture could not be encoded") : File.Error();
    } catch (const std::bad_alloc&) {
        // Only this exception is turned into text here; a RenderError passes through to
        // WritePicture.
        return "not enough memory to encode the picture";
    }
    return {};
}

// Opens Path, writes it through Write and commits; the one-line outcome.
template <class TWrite>
std::string WriteFile(const std::string& Path, TWrite&& Write)
{
    OutputFile File;
    if (std::string Error = File.Open(Path); !Error.empty())
        return Path + ": " + Error;
    if (std::string Error = Write(File); !Error.empty())
        return Path + ": " + Error;
    // Reached only once the content is complete; the returns above leave the file uncommitted.
    if (std::string Error = File.Commit(); !Error.empty())
        return Path + ": " + Error;
    return {};
}

// PNG and JPEG carry Profile; PPM and BMP have no place for one.
bool Encode(const RasterPicture& Picture, PictureFormat Format, const ByteSink& Out, IccProfile Profile = {})
{
    const PixelRows Rows{Picture.View.Pixels, Picture.View.Width, Picture.View.Height, Picture.View.Stride};
    switch (Format) {
    case PictureFormat::Png:
        return WritePng(Rows, Out, 0, Profile);
    case PictureFormat::Ppm:
        return WritePpm(Rows, Out);
    case PictureFormat::Bmp:
        return WriteBmp(Rows, Out);
    case PictureFormat::Jpeg:
        return WriteJpeg(Rows, Out, 95, Profile);
    // Vector formats and Unknown end here without a call to Out, which FillFile reports as a
    // picture that could not be encoded.
    default:
        return false;
    }
}

} // namespace

std::string WritePicture(const Diagram& What, int Size, PictureFormat Format, OutputFile& File,
                         std::vector<std::string>* LeftOut)
{
    try {
        if (Format == PictureFormat::Svg || Format == PictureFormat::Pdf) {
            const VectorFormat Vector = Format == PictureFormat::Svg ? VectorFormat::Svg : VectorFormat::Pdf;
            // The vector path draws while it writes, so DrawVector fills LeftOut itself and a
            // RenderError may come after some bytes have gone to File.
            return FillFile(File, [&](const ByteSink& Out) { return DrawVector(What, Size, Vector, Out, LeftOut); });
        }
        const RasterPicture Picture = DrawRaster(What, Size, Size);
        if (LeftOut)
            *LeftOut = Picture.LeftOut;
        // Owns the bytes that Encode sees only as a span, so it must outlive the FillFile call
        // below.
        const std::vector<std::uint8_t> Profile =
            Format == PictureFormat::Png || Format == PictureFormat::Jpeg ? ProfileOf(What) : std::vector<std::uint8_t>();
        return FillFile(File, [&](const ByteSink& Out) { return Encode(Picture, Format, Out, Profile); });
    } catch (const RenderError& e) {
        return e.what();
    }
}

std::string SavePicture(const Diagram& What, int Size, const std::string& Path)
{
    // Settled before WriteFile opens anything, so an unknown extension leaves the path untouched.
    const PictureFormat Format = PictureFormatOf(Path);
    if (Format == PictureFormat::Unknown)
        return UnknownPictureFormat(Path);
    return WriteFile(Path, [&](OutputFile& File) { return WritePicture(What, Size, Format, File); });
}

std::string SavePicture(const RasterPicture& Picture, const std::string& Path)
{
    const PictureFormat Format = PictureFormatOf(Path);
    if (Format == PictureFormat::Unknown || Format == PictureFormat::Svg || Format == PictureFormat::Pdf)
        return UnknownPictureFormat(Path);
    return WriteFile(Path, [&](OutputFile& File) {
        // No profile is passed, as a bare raster comes without the diagram that ProfileOf needs.
        return FillFile(File, [&](const ByteSink& Out) { return Encode(Picture, Format, Out); });
    });
}

std::string WritePoints(std::span<const PlotPoint> Points, OutputFile& File)
{
    return FillFile(File, [Points](const ByteSink& Out) {
        std::string Text = "x,y,color\n";
        // 32 bytes a point is an estimate; longer lines just make the text grow.
        Text.reserve(Points.size() * 32 + Text.size());
        for (const PlotPoint& p : Points) {
            // Room for the longest line: two numbers of at most 32 characters, two commas, a
            // seven-character colour and the newline make 74.
            char Line[96];
            // to_chars ignores the locale, so a decimal comma cannot split a column: 0.5 and 2
            // give "0.5,2,".
            char* End = std::to_chars(Line, Line + 32, p.X).ptr;
            *End++ = ',';
            End = std::to_chars(End, End + 32, p.Y).ptr;
            *End++ = ',';
            End = WriteHexColour(End, p.Color);
            *End++ = '\n';
            Text.append(Line, std::size_t(End - Line));
        }
        return Out(Text.data(), Text.size());
    });
}

std::string SavePoints(std::span<const PlotPoint> Points, const std::string& Path)
{
    return WriteFile(Path, [Points](OutputFile& File) { return WritePoints(Points, File); });
}

std::string WriteText(const std::string& Text, OutputFile& File)
{
    return FillFile(File, [&Text](const ByteSink& Out) { return Out(Text.data(), Text.size()); });
}

std::string SaveText(const std::string& Text, const std::string& Path)
{
    return WriteFile(Path, [&Text](OutputFile& File) { return WriteText(Text, File); });
}

} // namespace diagram
