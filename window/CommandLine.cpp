#include "window/CommandLine.h"

std::optional<CommandLine> ParseCommandLine(const QStringList& Arguments, QString& Error)
{
    CommandLine Result;
    for (qsizetype i = 0; i < Arguments.size(); ++i) {
        const QString& Argument = Arguments[i];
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
            Result.Gamma = Text;
        } else if (Argument == "--save") {
            if (!Value(Result.SavePath))
                return std::nullopt;
        } else if (Argument == "--points") {
            if (!Value(Result.PointsPath))
                return std::nullopt;
        } else {
            Error = QStringLiteral("unknown option '%1'").arg(Argument);
            return std::nullopt;
        }
    }
    if (!Result.Help && !Result.Version && Result.Headless() && Result.SavePath.isEmpty() && Result.PointsPath.isEmpty()) {
        Error = QStringLiteral("--gamma and --gamut-only need --save or --points");
        return std::nullopt;
    }
    return Result;
}

QString Usage()
{
    return QStringLiteral(
        "Usage: ostrival [--gamma TEXT] [--gamut-only] [--save FILE.png] [--points FILE.csv]\n"
        "\n"
        "Without options, opens the window. With --save or --points, draws the diagram\n"
        "offscreen as one press of \"Redraw Diagram\" would, and writes it.\n"
        "\n"
        "  --gamma TEXT      the gamma box's text (default \"1\"); text that is not a\n"
        "                    number draws with gamma 1, as the window does\n"
        "  --gamut-only      tick \"Gamut Only\": leave out what the display cannot show\n"
        "  --save FILE       write the chart as the window shows it (PNG, BMP, PPM, JPG)\n"
        "  --points FILE     write the plotted points as CSV: x,y,color (#RRGGBB)\n"
        "  --help            show this text\n"
        "  --version         show the program's version\n"
        "\n"
        "Example:\n"
        "  ostrival --gamma 2.2 --gamut-only --save diagram.png\n"
        "\n"
        "Exit status: 0 on success, 1 when the diagram cannot be drawn or written,\n"
        "2 for options that are not understood.\n");
}
