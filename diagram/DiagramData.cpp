/*
 * Serialises a diagram and its users' inputs to JSON by appending text to one growing buffer, with
 * no document tree in between. The small writer class only knows values, pairs and quoted strings,
 * so the two functions place every brace, bracket and comma themselves and the order of statements
 * is the order of the output. Sections are written straight from the diagram's fields, and colour
 * quantities are computed on the way. Each input point is inspected and rendered by the
 * single-report function, whose finished object is then spliced in.
 */
#include "diagram/DiagramData.h"

#include "base/Quoting.h"
#include "base/StrToFloat.h"
#include "colour/GamutArea.h"
#include "colour/Planckian.h"
#include "diagram/Graphics.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

namespace diagram {

namespace {

// The object's text, written a piece at a time.
class Json {
public:
    // Appends the piece as it stands, without escaping. It is for JSON syntax and for text that is
    // already JSON; names from outside go through Quoted.
    Json& operator<<(std::string_view Piece)
    {
        FText.append(Piece);
        return *this;
    }
    Json& operator<<(double Value)
    {
        // JSON has no NaN or infinity, so a number that is not finite becomes null and the object
        // still parses.
        FText.append(std::isfinite(Value) ? ShortestText(Value) : "null");
        return *this;
    }
    Json& Pair(double a, double b) { return *this << "[" << a << ", " << b << "]"; }
    // A string, always valid UTF-8 (base/Quoting.h): quote and backslash
    // escaped, control characters as \u00XX, stray bytes as U+FFFD.
    Json& Quoted(std::string_view Text)
    {
        AppendJsonString(FText, Text);
        return *this;
    }
    // "primaries" and "white" of a display.
    Json& Colorimetry(const DisplayColorimetry& d)
    {
        *this << "\"primaries\": [";
        Pair(d.Red.x, d.Red.y) << ", ";
        Pair(d.Green.x, d.Green.y) << ", ";
        Pair(d.Blue.x, d.Blue.y) << "], \"white\": ";
        return Pair(d.White.x, d.White.y);
    }
    // Moves the buffer out, so it can be called only on a writer that is given up, as in
    // std::move(Out).Text().
    std::string Text() && { return std::move(FText); }

private:
    std::string FText;
};

} // namespace

// An input of kind Points or Spectrum must name an existing point layer by its Layer; otherwise
// the at() below throws std::out_of_range and no text is returned.
std::string DiagramData(const Diagram& What, std::span<const InputSummary> Inputs)
{
    Json Out;
    Out << "{\n  \"plane\": ";
    Out.Quoted(PlaneName(What.Plane)) << ",\n  \"observer\": ";
    Out.Quoted(DescribeObserver(What.Observer).Name) << ",\n  \"caption\": ";
    if (What.Caption.empty())
        Out << "null";
    else
        Out.Quoted(What.Caption);
    Out << ",\n  \"display\": {";
    Out.Colorimetry(What.Display) << ", \"matrix\": [";
    const mat_double Matrix = ConversionMatrixFor(What.Display);
    // Each row is an array of its own inside "matrix": the first opens with "[", later ones with
    // ", [", and the outer array is closed after the loop.
    for (std::size_t r = 0; r < 3; ++r)
        Out << (r ? ", [" : "[") << Matrix(r, 0) << ", " << Matrix(r, 1) << ", " << Matrix(r, 2) << "]";
    Out << "]},\n  \"locus\": [";

    const TWavelength First = DescribeObserver(What.Observer).First;
    const std::vector<Chromaticity>& Locus = SpectralLocus(What.Observer);
    // The wavelength is not stored with the point: entry i belongs to First + i, so if First were
    // 380, entry 80 would be written as 460.
    for (std::size_t i = 0; i < Locus.size(); ++i) {
        const Chromaticity& c = Locus[i];
        const PlanePoint uv = ToUv(c), upvp = ToUpVp(c);
        Out << (i ? ",\n    {\"nm\": " : "\n    {\"nm\": ") << std::to_string(First + i) << ", \"x\": " << c.x
            << ", \"y\": " << c.y << ", \"u\": " << uv.h << ", \"v\": " << uv.v << ", \"up\": " << upvp.h
            << ", \"vp\": " << upvp.v << "}";
    }
    Out << "\n  ],\n  \"planckian\": [";

    const Overlays& Over = What.Over;
    // The marks and their isotherms come from one loop but belong to two arrays, so the isotherms
    // gather in a second writer and are appended once "planckian" is closed.
    Json Isotherms;
    // Either flag is enough for the marks to be listed; with neither, both arrays stay empty.
    if (Over.Planckian || Over.Isotherms) {
        const PlanckianLocus& Planck = PlanckianLocusOf(What.Observer);
        for (std::size_t i = 0; i < Over.PlanckianMarks.size(); ++i) {
            const double T = Over.PlanckianMarks[i];
            const Ucs1960 uv = Planck.Uv(T);
            const Chromaticity xy = XyFromUcs1960(uv);
            Out << (i ? ", {\"k\": " : "{\"k\": ") << T << ", \"x\": " << xy.x << ", \"y\": " << xy.y
                << ", \"u\": " << uv.u << ", \"v\": " << uv.v << "}";
            if (Over.Isotherms) {
                // The isotherm's ends are written as (u, v) pairs of the 1960 plane, unlike the
                // mark, which also has x and y.
                const Ucs1960 From = Planck.UvAt(T, -0.05), To = Planck.UvAt(T, 0.05);
                Isotherms << (i ? ", {\"k\": " : "{\"k\": ") << T << ", \"from\": ";
                Isotherms.Pair(From.u, From.v) << ", \"to\": ";
                Isotherms.Pair(To.u, To.v) << "}";
            }
        }
    }
    Out << "],\n  \"isotherms\": [" << std::move(Isotherms).Text() << "],\n  \"illuminants\": [";

    for (std::size_t i = 0; i < Over.Illuminants.size(); ++i) {
        const Chromaticity c = IlluminantChromaticity(Over.Illuminants[i], What.Observer);
        Out << (i ? ", {\"name\": " : "{\"name\": ");
        Out.Quoted(DescribeIlluminant(Over.Illuminants[i]).Name) << ", \"x\": " << c.x << ", \"y\": " << c.y << "}";
    }
    Out << "],\n  \"gamuts\": [";

    // Each gamut's area and the share of the display's gamut it covers (the
    // area of the intersection over the display's area, 0 to 1).
    for (std::size_t i = 0; i < Over.Gamuts.size(); ++i) {
        const NamedGamut& g = Over.Gamuts[i];
        Out << (i ? ",\n    {\"name\": " : "\n    {\"name\": ");
        Out.Quoted(g.Name) << ", ";
        Out.Colorimetry(g.Colorimetry);
        Out << ", \"area_xy\": " << PolygonArea(GamutTriangle(g.Colorimetry, PlaneId::XY))
            << ", \"area_upvp\": " << PolygonArea(GamutTriangle(g.Colorimetry, PlaneId::UPVP))
            << ", \"coverage_xy\": " << Coverage(g.Colorimetry, What.Display, PlaneId::XY)
            << ", \"coverage_upvp\": " << Coverage(g.Colorimetry, What.Display, PlaneId::UPVP) << "}";
    }
    Out << (Over.Gamuts.empty() ? "],\n  \"layers\": [" : "\n  ],\n  \"layers\": [");

    // The user's inputs in the order given. Each point's numbers are those of
    // --inspect under the diagram's observer and display.
    std::optional<ChromaticityConverter> Converter;
    // Built once for all inputs and only when there are some; the dereference in the loop below
    // relies on this, as that loop runs only for a list that is not empty.
    if (!Inputs.empty())
        Converter.emplace(ConversionMatrixFor(What.Display), FillRule::Clip, EncodingKind::Gamma, 1.0);
    // Indexed by the value of InputSummary::Kind, so the names must keep the enum's order and a
    // new kind needs an entry here.
    static constexpr const char* KindNames[] = {"points", "spectrum", "image", "icc"};
    for (std::size_t i = 0; i < Inputs.size(); ++i) {
        const InputSummary& In = Inputs[i];
        Out << (i ? ",\n    {\"kind\": " : "\n    {\"kind\": ");
        Out.Quoted(KindNames[static_cast<int>(In.What)]) << ", \"file\": ";
        Out.Quoted(In.File) << ", \"points\": [";
        const bool HasPoints = In.What == InputSummary::Kind::Points || In.What == InputSummary::Kind::Spectrum;
        // Images and ICC profiles have no point layer, so their Layer is not looked at and
        // "points" is an empty array.
        const std::span<const MarkedPoint> Points =
            HasPoints ? std::span<const MarkedPoint>(What.Data.Points.at(In.Layer).Points) : std::span<const MarkedPoint>();
        for (std::size_t k = 0; k < Points.size(); ++k) {
            const MarkedPoint& p = Points[k];
            Out << (k ? ",\n      " : "\n      ")
                << ReportJson(::Inspect(p.At, What.Observer, What.Display, *Converter), &p.Label);
        }
        Out << (Points.empty() ? "]" : "\n    ]");
        if (In.What == InputSummary::Kind::Image) {
            // The counts go through std::to_string because a 64-bit integer passed to the writer
            // would convert to double and lose digits above 2^53.
            Out << ", \"pixels\": " << std::to_string(In.Pixels) << ", \"excluded\": " << std::to_string(In.Excluded)
                << ", \"outside_gamut\": " << In.OutsideGamut << ", \"outside_gamuts\": {";
            // Shares and gamuts are paired by index, stopping at the shorter list: three shares
            // with two gamuts give two entries.
            for (std::size_t g = 0; g < In.OutsideNamed.size() && g < Over.Gamuts.size(); ++g) {
                Out << (g ? ", " : "");
                Out.Quoted(Over.Gamuts[g].Name) << ": " << In.OutsideNamed[g];
            }
            Out << "}";
        }
        if (In.What == InputSummary::Kind::Icc) {
            Out << ", \"description\": ";
            Out.Quoted(In.Description) << ", \"outline\": [";
            for (std::size_t k = 0; k < In.Outline.size(); ++k)
                (k ? Out << ", " : Out).Pair(In.Outline[k].x, In.Outline[k].y);
            const GamutCover Xy = CoverOf(In.Outline, What.Display, PlaneId::XY);
            const GamutCover UpVp = CoverOf(In.Outline, What.Display, PlaneId::UPVP);
            Out << "], \"area_xy\": " << Xy.Area << ", \"coverage_xy\": " << Xy.Covers
                << ", \"area_upvp\": " << UpVp.Area << ", \"coverage_upvp\": " << UpVp.Covers;
        }
        Out << "}";
    }
    Out << (Inputs.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return std::move(Out).Text();
}

std::string ReportJson(const ChromaticityReport& r, const std::string* Label)
{
    // Rgb holds red in its high byte: 0xFF8000 is split into 255, 128 and 0 before it is
    // formatted.
    const std::string Rgb = HexColour(RGB(std::uint8_t(r.Rgb >> 16), std::uint8_t(r.Rgb >> 8), std::uint8_t(r.Rgb)));
    Json Out;
    Out << "{";
    // A null pointer leaves the key out, whereas an empty label is still written as "".
    if (Label) {
        Out << "\"label\": ";
        Out.Quoted(*Label) << ", ";
    }
    // A value that is absent keeps its key and is written as null, so every report has the same
    // keys apart from "label".
    const auto Number = [&Out](const char* Name, std::optional<double> Value, bool Last = false) {
        Out << "\"" << Name << "\": ";
        if (Value)
            Out << *Value;
        else
            Out << "null";
        Out << (Last ? "" : ", ");
    };
    Number("x", r.xy.x);
    Number("y", r.xy.y);
    Number("u", r.uv.h);
    Number("v", r.uv.v);
    Number("up", r.upvp.h);
    Number("vp", r.upvp.v);
    // The temperature and Duv come from the same optional result, so they are absent together.
    Number("cct", r.cct ? std::optional(r.cct->Temperature) : std::nullopt);
    Number("duv", r.cct ? std::optional(r.cct->Duv) : std::nullopt);
    Number("dominant_nm", r.DominantNm);
    Number("purity", r.Purity);
    // Booleans are written as words because a bool passed to the writer would convert to double
    // and come out as a number.
    Out << "\"in_locus\": " << (r.InLocus ? "true" : "false") << ", \"in_gamut\": " << (r.InGamut ? "true" : "false")
        << ", \"rgb\": \"" << Rgb << "\"}";
    return std::move(Out).Text();
}

} // namespace diagram
