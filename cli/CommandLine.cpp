#include "cli/CommandLine.h"

#include "base/OutputFile.h"
#include "diagram/PictureFile.h"

#include <charconv>
#include <cstdio>
#include <cstddef>
#include <limits>
#include <string_view>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A whole number as QString::toInt reads one: ASCII white space around it, an
// optional sign, decimal digits (leading zeros allowed) and nothing else, in
// the range of int.
std::optional<int> WholeNumber(std::string_view Text)
{
    while (!Text.empty() && IsSpace(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsSpace(Text.back()))
        Text.remove_suffix(1);
    bool Negative = false;
    if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
        Negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    // One sign only: from_chars would take the second '-' of "--5".
    if (Text.empty() || Text.front() < '0' || Text.front() > '9')
        return std::nullopt;
    long long Magnitude = 0;
    const auto Read = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude);
    if (Read.ec != std::errc() || Read.ptr != Text.data() + Text.size())
        return std::nullopt;
    const long long Value = Negative ? -Magnitude : Magnitude;
    if (Value < std::numeric_limits<int>::min() || Value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(Value);
}

} // namespace

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv)
{
    static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    std::vector<std::string> Arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view Argument = argv[i];
        if (Argument.starts_with(ByteOrderMark))
            Argument.remove_prefix(ByteOrderMark.size());
        Arguments.emplace_back(Argument);
    }
    return Arguments;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& Arguments, std::string& Error)
{
    CommandLine Result;
    for (std::size_t i = 0; i < Arguments.size(); ++i) {
        const std::string& Argument = Arguments[i];
        const auto Value = [&](auto& Target) {
            if (i + 1 >= Arguments.size()) {
                Error = Printable(Argument) + " needs a value";
                return false;
            }
            Target = Arguments[++i];
            return true;
        };
        if (Argument == "--help" || Argument == "-h") {
            Result.Help = true;
        } else if (Argument == "--version") {
            Result.Version = true;
        } else if (Argument == "--gamut-only") {
            Result.GamutOnly = true;
        } else if (Argument == "--gamma") {
            std::string Text;
            if (!Value(Text))
                return std::nullopt;
            Result.Gamma = Text;
        } else if (Argument == "--save") {
            if (!Value(Result.SavePath))
                return std::nullopt;
        } else if (Argument == "--points") {
            if (!Value(Result.PointsPath))
                return std::nullopt;
        } else if (Argument == "--size") {
            std::string Text;
            if (!Value(Text))
                return std::nullopt;
            const std::optional<int> Size = WholeNumber(Text);
            if (Size && *Size >= diagram::MinimumPictureSize && *Size <= diagram::MaximumPictureSize)
                Result.Size = *Size;
            else if (Result.ValueError.empty())
                Result.ValueError = "--size " + Printable(Text) + ": give a whole number of pixels from " +
                                    std::to_string(diagram::MinimumPictureSize) + " to " +
                                    std::to_string(diagram::MaximumPictureSize);
        } else if (Argument == "--fine") {
            Result.Fine = true;
        } else if (Argument == "--outline") {
            Result.Outline = true;
        } else if (Argument == "--labels") {
            Result.Labels = true;
        } else if (Argument == "--gamut") {
            Result.Gamut = true;
        } else if (Argument == "--white") {
            Result.White = true;
        } else {
            Error = "unknown option '" + Printable(Argument) + "'";
            return std::nullopt;
        }
    }
    if (!Result.Help && !Result.Version && Result.ExportOptions() && !Result.SavePath) {
        Error = "--size, --fine, --outline, --labels, --gamut and --white need --save";
        return std::nullopt;
    }
    if (!Result.Help && !Result.Version && Result.Headless() && !Result.SavePath && !Result.PointsPath) {
        Error = "--gamma and --gamut-only need --save or --points";
        return std::nullopt;
    }
    const auto Refuse = [&Result](std::string Why) {
        if (Result.ValueError.empty())
            Result.ValueError = std::move(Why);
    };
    if (Result.SavePath && Result.SavePath->empty())
        Refuse("--save: the file name is empty");
    if (Result.PointsPath && Result.PointsPath->empty())
        Refuse("--points: the file name is empty");
    if (Result.SavePath && diagram::PictureFormatOf(*Result.SavePath) == diagram::PictureFormat::Unknown)
        Refuse(diagram::UnknownPictureFormat(Printable(*Result.SavePath)));
    if (Result.SavePath && Result.PointsPath && SameOutputFile(*Result.SavePath, *Result.PointsPath))
        Refuse(Printable(*Result.SavePath) + ": --save and --points name the same file");
    return Result;
}

std::string Printable(std::string_view Text)
{
    std::string Result;
    Result.reserve(Text.size());
    for (const char c : Text) {
        const auto Byte = static_cast<unsigned char>(c);
        if (Byte < 0x20 || Byte == 0x7F) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\x%02X", unsigned(Byte));
            Result += Escape;
        } else {
            Result += c;
        }
    }
    return Result;
}

std::string Usage()
{
    return
        "Usage: ostrival [--gamma TEXT] [--gamut-only] [--save FILE] [--points FILE.csv]\n"
        "                [--size N] [--fine] [--outline] [--labels] [--gamut] [--white]\n"
        "\n"
        "Without options, opens the window. With --save or --points, draws the diagram\n"
        "as one press of \"Redraw Diagram\" would, without a window, and writes it.\n"
        "\n"
        "  --gamma TEXT      the gamma box's text (default \"1\"); text that is not a\n"
        "                    number draws with gamma 1, as the window does\n"
        "  --gamut-only      tick \"Gamut Only\": leave out what the display cannot show\n"
        "  --save FILE       write the chart as the window shows it; the extension\n"
        "                    names the format: .png, .ppm, .bmp, .jpg (or .jpeg), or\n"
        "                    the vector formats .svg and .pdf\n"
        "  --points FILE     write the plotted points as CSV: x,y,color (#RRGGBB);\n"
        "                    - writes them to standard output\n"
        "  --help            show this text\n"
        "  --version         show the program's version\n"
        "\n"
        "Picture export (with --save):\n"
        "  --size N          N x N pixels, 16 to 8192 (default 290, the window's chart);\n"
        "                    labels, margins, ticks, lines and points scale with it\n"
        "  --fine            fill every pixel inside the spectral locus (2-degree\n"
        "                    observer, 360-830 nm, closed by the line of purples) with\n"
        "                    the colour of its own chromaticity, instead of the 0.005\n"
        "                    grid; gamma and --gamut-only apply as to the grid\n"
        "  --outline         draw the spectral locus and the line of purples\n"
        "  --labels          mark the locus every 10 nm from 460 nm to 620 nm\n"
        "  --gamut           draw the display's triangle of primaries (EBU)\n"
        "  --white           mark the display's white point\n"
        "\n"
        "Examples:\n"
        "  ostrival --gamma 2.2 --gamut-only --save diagram.png\n"
        "  ostrival --gamma 2.2 --points points.csv\n"
        "  ostrival --size 2048 --fine --gamma 2.2 --save big.ppm\n"
        "  ostrival --size 600 --fine --gamma 2.2 --outline --labels --gamut --white --save export.png\n"
        "  ostrival --size 1024 --fine --outline --labels --save diagram.svg\n"
        "\n"
        "Files are written whole or not at all: a failed run leaves an existing file\n"
        "as it was. A device or FIFO is written in place.\n"
        "\n"
        "Exit status: 0 on success, 1 when the diagram cannot be drawn or written,\n"
        "2 for options or values that are not understood (then nothing is written).\n";
}
