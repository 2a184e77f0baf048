#include "inputs/PointsFile.h"

#include "base/StrToFloat.h"
#include "colour/Displays.h"
#include "colour/TransferFunctions.h"
#include "inputs/Csv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>

namespace {

enum class Placing { Chromaticity, Tristimulus, Rgb };

struct PlaceColumns {
    Placing Kind;
    std::size_t Column[3];
};

enum class NameCase { Exact, Any };

// The columns of Names, in order, or nothing when one is missing.
std::optional<PlaceColumns> Found(const CsvReader& Csv, Placing Kind, NameCase Case,
                                  std::initializer_list<std::string_view> Names)
{
    PlaceColumns Place{Kind, {0, 0, 0}};
    std::size_t i = 0;
    for (const std::string_view Name : Names) {
        const std::optional<std::size_t> Column = Case == NameCase::Exact ? Csv.ExactColumn(Name) : Csv.Column(Name);
        if (!Column)
            return std::nullopt;
        Place.Column[i++] = *Column;
    }
    return Place;
}

// The columns that place a point, in the order of PointsFile.h.
std::optional<PlaceColumns> FindPlaceColumns(const CsvReader& Csv)
{
    if (auto Place = Found(Csv, Placing::Chromaticity, NameCase::Exact, {"x", "y"}))
        return Place;
    if (auto Place = Found(Csv, Placing::Tristimulus, NameCase::Exact, {"X", "Y", "Z"}))
        return Place;
    if (!Csv.Column("z"))
        if (auto Place = Found(Csv, Placing::Chromaticity, NameCase::Any, {"x", "y"}))
            return Place;
    return Found(Csv, Placing::Rgb, NameCase::Any, {"R", "G", "B"});
}

std::string Listed(std::initializer_list<double> Values)
{
    std::string Text;
    for (const double v : Values)
        Text += (Text.empty() ? "" : ", ") + ShortestText(v);
    return Text;
}

// Typed chromaticities at the red end of the locus have x + y = 1 to their
// last digit; their sum in doubles may exceed 1 by a rounding.
constexpr double SumTolerance = 1e-9;

Chromaticity GivenChromaticity(const CsvReader& Csv, double x, double y)
{
    const char* Fault = x < 0 ? "x < 0" : y <= 0 ? "y <= 0" : x + y > 1 + SumTolerance ? "x + y > 1" : nullptr;
    if (Fault)
        throw Csv.Error("x, y = " + Listed({x, y}) + " is not a chromaticity (" + Fault + ")");
    return {x, y};
}

// x = X / (X + Y + Z), y = Y / (X + Y + Z), X, Y, Z >= 0 and X + Y + Z > 0;
// scaled first when the sum overflows.
Chromaticity OfTristimulus(double X, double Y, double Z)
{
    double Sum = X + Y + Z;
    if (!std::isfinite(Sum)) {
        const double Largest = std::max({X, Y, Z});
        X /= Largest;
        Y /= Largest;
        Z /= Largest;
        Sum = X + Y + Z;
    }
    return {X / Sum, Y / Sum};
}

Chromaticity TristimulusChromaticity(const CsvReader& Csv, double X, double Y, double Z)
{
    if (!(X + Y + Z > 0))
        throw Csv.Error("X + Y + Z is not above 0 (X, Y, Z = " + Listed({X, Y, Z}) + ")");
    const char* Fault = X < 0 ? "X < 0" : Y <= 0 ? "Y <= 0" : Z < 0 ? "Z < 0" : nullptr;
    if (Fault)
        throw Csv.Error("X, Y, Z = " + Listed({X, Y, Z}) + " is not a colour (" + Fault + ")");
    return OfTristimulus(X, Y, Z);
}

class RgbConversion {
public:
    explicit RgbConversion(const PointsRgb& Rgb) : FMatrix(RGBToXYZFor(Rgb.Display)), FEncoded(Rgb.Encoded)
    {
        for (std::size_t k = 0; k < FDecoded.size(); ++k)
            FDecoded[k] = DisplayEncoding::SRGBTable::Decoded(static_cast<double>(k) / 255.0);
    }

    Chromaticity operator()(const CsvReader& Csv, const PlaceColumns& p) const
    {
        static constexpr const char* Channels[] = {"R", "G", "B"};
        const double Top = FEncoded ? 255.0 : 1.0;
        double Linear[3];
        for (int i = 0; i < 3; ++i) {
            const double v = Csv.Number(p.Column[i]);
            if (!(v >= 0 && v <= Top))
                throw Csv.Error(std::string(Channels[i]) + " " + ShortestText(v) + " is outside 0.." +
                                (FEncoded ? "255" : "1"));
            Linear[i] = !FEncoded                   ? v
                        : v == std::floor(v) ? FDecoded[static_cast<std::size_t>(v)]
                                             : DisplayEncoding::SRGBTable::Decoded(v / 255.0);
        }
        if (Linear[0] == 0 && Linear[1] == 0 && Linear[2] == 0)
            throw Csv.Error("R, G, B = 0, 0, 0 is black, which has no chromaticity");
        double XYZ[3];
        for (std::size_t r = 0; r < 3; ++r)
            XYZ[r] = FMatrix(r, 0) * Linear[0] + FMatrix(r, 1) * Linear[1] + FMatrix(r, 2) * Linear[2];
        return OfTristimulus(XYZ[0], XYZ[1], XYZ[2]);
    }

private:
    mat_double FMatrix;
    bool FEncoded;
    std::array<double, 256> FDecoded;  // the linear value of each whole byte
};

// Group names to their index, looked up by the field's text without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

} // namespace

diagram::PointLayer ReadPointsFile(std::string_view Name, std::span<const std::uint8_t> Bytes,
                                   const std::optional<PointsRgb>& Rgb)
{
    CsvReader Csv(Name, Bytes);
    if (!Csv.HasHeader())
        throw InputError::In(Name, "no points");
    const std::optional<PlaceColumns> Place = FindPlaceColumns(Csv);
    if (!Place)
        throw InputError::AtLine(Name, Csv.HeaderLine(), "no x,y, X,Y,Z or R,G,B columns in the header");
    std::optional<RgbConversion> FromRgb;
    if (Place->Kind == Placing::Rgb) {
        if (!Rgb)
            throw InputError::AtLine(Name, Csv.HeaderLine(), "R,G,B columns need an RGB space (a display)");
        FromRgb.emplace(*Rgb);
    }
    const std::optional<std::size_t> LabelColumn = Csv.Column("label");
    const std::optional<std::size_t> GroupColumn = Csv.Column("group");

    diagram::PointLayer Layer;
    Layer.Name = std::string(Name);
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> GroupIndex;
    const std::size_t* c = Place->Column;
    // A point a line at most: room for all at once, not a copy of every
    // point made so far each time the array grows.
    Layer.Points.reserve(std::size_t(std::count(Bytes.begin(), Bytes.end(), std::uint8_t('\n'))) + 1);
    while (Csv.Next()) {
        diagram::MarkedPoint Point;
        switch (Place->Kind) {
        case Placing::Chromaticity:
            Point.At = GivenChromaticity(Csv, Csv.Number(c[0]), Csv.Number(c[1]));
            break;
        case Placing::Tristimulus:
            Point.At = TristimulusChromaticity(Csv, Csv.Number(c[0]), Csv.Number(c[1]), Csv.Number(c[2]));
            break;
        case Placing::Rgb:
            Point.At = (*FromRgb)(Csv, *Place);
            break;
        }
        if (LabelColumn)
            Point.Label = Csv.Text(*LabelColumn);
        if (GroupColumn) {
            const std::string_view Group = Csv.Text(*GroupColumn);
            auto At = GroupIndex.find(Group);
            if (At == GroupIndex.end()) {
                At = GroupIndex.emplace(std::string(Group), static_cast<int>(Layer.Groups.size())).first;
                Layer.Groups.emplace_back(Group);
            }
            Point.Group = At->second;
        }
        Layer.Points.push_back(std::move(Point));
    }
    if (Layer.Points.empty())
        throw InputError::In(Name, "no points");
    return Layer;
}
