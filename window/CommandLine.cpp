/*
 * Reads the arguments in one pass from left to right, then checks the chosen options against each
 * other. Bad input takes one of two routes. An argument that cannot be understood ends parsing
 * with Error set and nothing returned, while a readable but unusable value leaves its message in
 * ValueError of a result that is still returned. A caller therefore has to look at ValueError
 * before acting on the result.
 */
#include "window/CommandLine.h"

#include "window/Export.h"

std::optional<CommandLine> ParseCommandLine(const QStringList& Arguments, QString& Error)
{
    CommandLine Result;
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        const QString& Argument = Arguments[i];
        // Takes the next argument whatever it looks like: in "--save --fine" the path becomes
        // "--fine" and Fine stays off. Advancing i here makes the loop step over the value. With
        // nothing left to take, Target stays untouched and the option is named in Error.
        const auto Value = [&](QString& Target) {
            if (i + 1 >= Arguments.size()) {
                Error = QStringLiteral("%1 needs a value").arg(Argument);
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
            QString Text;
            if (!Value(Text))
                return std::nullopt;
            // The text is stored unchecked, and even an empty one sets the optional, so "--gamma"
            // with an empty text differs from no --gamma.
            Result.Gamma = Text;
        } else if (Argument == "--save") {
            if (!Value(Result.SavePath))
                return std::nullopt;
        } else if (Argument == "--points") {
            if (!Value(Result.PointsPath))
                return std::nullopt;
        } else if (Argument == "--size") {
            QString Text;
            if (!Value(Text))
                return std::nullopt;
            // Number turns false for text that is not entirely an integer, such as "12px". Only
            // the first bad value is kept: "--size 10 --size 600" sets Size to 600, yet still
            // returns the message about 10.
            bool Number = false;
            const int Size = Text.toInt(&Number);
            if (Number && Size >= Export::MinimumSize && Size <= Export::MaximumSize)
                Result.Size = Size;
            else if (Result.ValueError.isEmpty())
                Result.ValueError = QStringLiteral("--size %1: give a whole number of pixels from %2 to %3")
                                        .arg(Text)
                                        .arg(Export::MinimumSize)
                                        .arg(Export::MaximumSize);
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
            // Options are compared whole, so "--size=600" and a bare file name both end here.
            // Parsing stops at once, so a later --help is not seen.
            Error = QStringLiteral("unknown option '%1'").arg(Argument);
            return std::nullopt;
        }
    }
    // Must come before the Headless() check, which counts the export options too: "--fine" alone
    // would otherwise get the message about --gamma. A --points file does not satisfy this check,
    // since these options only shape the picture.
    if (!Result.Help && !Result.Version && Result.ExportOptions() && Result.SavePath.isEmpty()) {
        Error = QStringLiteral("--size, --fine, --outline, --labels, --gamut and --white need --save");
        return std::nullopt;
    }
    // Either output is enough here, because gamma and the gamut choice affect the points as well
    // as the picture. "--gamma 2.2" alone is refused; no arguments at all pass, as Headless() is
    // then false.
    if (!Result.Help && !Result.Version && Result.Headless() && Result.SavePath.isEmpty() && Result.PointsPath.isEmpty()) {
        Error = QStringLiteral("--gamma and --gamut-only need --save or --points");
        return std::nullopt;
    }
    // Comes last and yields to an earlier message, so a bad size is reported rather than a bad
    // extension.
    if (!Result.SavePath.isEmpty() && Export::PictureFormat(Result.SavePath).isEmpty() && Result.ValueError.isEmpty())
        Result.ValueError =
            QStringLiteral("%1: unknown picture format (use .png, .ppm, .bmp or .jpg)").arg(Result.SavePath);
    return Result;
}

QString Usage()
{
    // The sizes 16, 8192 and 290 are written out here, not taken from the Export constants, so a
    // change there has to be repeated in this text, as does any new option in the parser.
    return QStringLiteral(
        "Usage: ostrival [--gamma TEXT] [--gamut-only] [--save FILE] [--points FILE.csv]\n"
        "                [--size N] [--fine] [--outline] [--labels] [--gamut] [--white]\n"
        "\n"
        "Without options, opens the window. With --save or --points, draws the diagram\n"
        "offscreen as one press of \"Redraw Diagram\" would, and writes it.\n"
        "\n"
        "  --gamma TEXT      the gamma box's text (default \"1\"); text that is not a\n"
        "                    number draws with gamma 1, as the window does\n"
        "  --gamut-only      tick \"Gamut Only\": leave out what the display cannot show\n"
        "  --save FILE       write the chart as the window shows it; the extension\n"
        "                    names the format: .png, .ppm, .bmp, .jpg (or .jpeg)\n"
        "  --points FILE     write the plotted points as CSV: x,y,color (#RRGGBB)\n"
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
        "\n"
        "Exit status: 0 on success, 1 when the diagram cannot be drawn or written,\n"
        "2 for options or values that are not understood (then nothing is written).\n");
}
