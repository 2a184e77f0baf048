#include "diagram/DiagramData.h"

#include "base/StrToFloat.h"
#include "colour/GamutArea.h"
#include "colour/Planckian.h"

#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace diagram {

namespace {

// The object's text, written a piece at a time.
class Json {
public:
    Json& operator<<(std::string_view Piece)
    {
        FText.append(Piece);
        return *this;
    }
    Json& operator<<(double Value)
    {
        FText.append(std::isfinite(Value) ? ShortestText(Value) : "null");
        return *this;
    }
    Json& Pair(double a, double b) { return *this << "[" << a << ", " << b << "]"; }
    Json& Quoted(std::string_view Text)
    {
        FText += '"';
        for (const char c : Text) {
            if (c == '"' || c == '\\')
                FText += '\\';
            FText += c;
        }
        FText += '"';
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
    std::string Text() && { return std::move(FText); }

private:
    std::string FText;
};

} // namespace

std::string DiagramData(const Diagram& What)
{
    Json Out;
    Out << "{\n  \"plane\": ";
    Out.Quoted(PlaneName(What.Plane)) << ",\n  \"observer\": ";
    Out.Quoted(DescribeObserver(What.Observer).Name) << ",\n  \"display\": {";
    Out.Colorimetry(What.Display) << ", \"matrix\": [";
    const mat_double Matrix = ConversionMatrixFor(What.Display);
    for (std::size_t r = 0; r < 3; ++r)
        Out << (r ? ", [" : "[") << Matrix(r, 0) << ", " << Matrix(r, 1) << ", " << Matrix(r, 2) << "]";
    Out << "]},\n  \"locus\": [";

    const TWavelength First = DescribeObserver(What.Observer).First;
    const std::vector<Chromaticity>& Locus = SpectralLocus(What.Observer);
    for (std::size_t i = 0; i < Locus.size(); ++i) {
        const Chromaticity& c = Locus[i];
        const PlanePoint uv = ToUv(c), upvp = ToUpVp(c);
        Out << (i ? ",\n    {\"nm\": " : "\n    {\"nm\": ") << std::to_string(First + i) << ", \"x\": " << c.x
            << ", \"y\": " << c.y << ", \"u\": " << uv.h << ", \"v\": " << uv.v << ", \"up\": " << upvp.h
            << ", \"vp\": " << upvp.v << "}";
    }
    Out << "\n  ],\n  \"planckian\": [";

    const Overlays& Over = What.Over;
    Json Isotherms;
    if (Over.Planckian || Over.Isotherms) {
        const PlanckianLocus& Planck = PlanckianLocusOf(What.Observer);
        for (std::size_t i = 0; i < Over.PlanckianMarks.size(); ++i) {
            const double T = Over.PlanckianMarks[i];
            const Ucs1960 uv = Planck.Uv(T);
            const Chromaticity xy = XyFromUcs1960(uv);
            Out << (i ? ", {\"k\": " : "{\"k\": ") << T << ", \"x\": " << xy.x << ", \"y\": " << xy.y
                << ", \"u\": " << uv.u << ", \"v\": " << uv.v << "}";
            if (Over.Isotherms) {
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
    Out << (Over.Gamuts.empty() ? "]\n}\n" : "\n  ]\n}\n");
    return std::move(Out).Text();
}

} // namespace diagram
