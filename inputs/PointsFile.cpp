#include "inputs/PointsFile.h"

#include "base/Parallel.h"
#include "base/StrToFloat.h"
#include "colour/Displays.h"
#include "colour/Planes.h"
#include "colour/TransferFunctions.h"
#include "inputs/Csv.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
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

Chromaticity GivenChromaticity(const CsvReader& Csv, double x, double y)
{
    if (const char* Fault = ChromaticityFault({x, y}))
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

// Group names numbered in the order they are first met: Names holds them,
// those it holds already first.
class GroupNumbers {
public:
    explicit GroupNumbers(std::vector<std::string>& Names) : FNames(Names)
    {
        for (std::size_t i = 0; i < Names.size(); ++i)
            FIndex.emplace(Names[i], static_cast<int>(i));
    }

    // Name's number, a new one when it is new.
    int operator()(std::string_view Name)
    {
        auto At = FIndex.find(Name);
        if (At == FIndex.end()) {
            At = FIndex.emplace(std::string(Name), static_cast<int>(FNames.size())).first;
            FNames.emplace_back(Name);
        }
        return At->second;
    }

private:
    std::vector<std::string>& FNames;
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> FIndex;
};

// The columns a points file is read by, and its RGB conversion if any.
struct Reading {
    PlaceColumns Place;
    const RgbConversion* FromRgb;
    std::optional<std::size_t> LabelColumn;
    std::optional<std::size_t> GroupColumn;
};

// The points of Csv's records from where it stands to its end, appended to
// Points; each point's Group indexes Groups, which gains the new group
// names in the order they first appear.
void ReadRecords(CsvReader& Csv, const Reading& How, std::vector<diagram::MarkedPoint>& Points,
                 std::vector<std::string>& Groups)
{
    GroupNumbers GroupOf(Groups);
    const std::size_t* c = How.Place.Column;
    while (Csv.Next()) {
        diagram::MarkedPoint Point;
        switch (How.Place.Kind) {
        case Placing::Chromaticity:
            Point.At = GivenChromaticity(Csv, Csv.Number(c[0]), Csv.Number(c[1]));
            break;
        case Placing::Tristimulus:
            Point.At = TristimulusChromaticity(Csv, Csv.Number(c[0]), Csv.Number(c[1]), Csv.Number(c[2]));
            break;
        case Placing::Rgb:
            Point.At = (*How.FromRgb)(Csv, How.Place);
            break;
        }
        if (How.LabelColumn)
            Point.Label = Csv.Text(*How.LabelColumn);
        if (How.GroupColumn)
            Point.Group = GroupOf(Csv.Text(*How.GroupColumn));
        Points.push_back(std::move(Point));
    }
}

std::size_t LinesIn(std::span<const std::uint8_t> Bytes)
{
    std::size_t Count = 0;
    const std::uint8_t* p = Bytes.data();
    const std::uint8_t* const End = p + Bytes.size();
    while ((p = static_cast<const std::uint8_t*>(std::memchr(p, '\n', std::size_t(End - p)))) != nullptr) {
        ++Count;
        ++p;
    }
    return Count;
}

// Bytes cut into Count runs of whole lines (the last may lack its line end).
std::vector<std::span<const std::uint8_t>> WholeLines(std::span<const std::uint8_t> Bytes, std::size_t Count)
{
    std::vector<std::span<const std::uint8_t>> Pieces;
    std::size_t Start = 0;
    for (std::size_t p = 1; p <= Count && Start < Bytes.size(); ++p) {
        std::size_t End = Bytes.size();
        if (p < Count) {
            const auto Cut = Bytes.begin() + std::ptrdiff_t(std::max(Start, Bytes.size() / Count * p));
            End = std::size_t(std::find(Cut, Bytes.end(), std::uint8_t('\n')) - Bytes.begin());
            End = std::min(End + 1, Bytes.size());
        }
        Pieces.push_back(Bytes.subspan(Start, End - Start));
        Start = End;
    }
    return Pieces;
}

// Reads the records after the header in pieces on the cores, into Layer.
// Only for bytes without quotes and carriage returns, where every line
// feed ends a line and no field spans two.
void ReadInPieces(const CsvReader& Header, const Reading& How, std::size_t Count, diagram::PointLayer& Layer)
{
    struct Piece {
        std::span<const std::uint8_t> Bytes;
        long FirstLine = 0;
        std::size_t Lines = 0;
        std::vector<diagram::MarkedPoint> Points;
        std::vector<std::string> Groups;
        std::exception_ptr Error;
    };
    std::vector<Piece> Pieces;
    long Line = Header.NextLine();
    for (const std::span<const std::uint8_t> Bytes : WholeLines(Header.Rest(), Count)) {
        Pieces.push_back({Bytes, Line, LinesIn(Bytes), {}, {}, nullptr});
        Line += long(Pieces.back().Lines);
    }
    std::atomic<std::size_t> Next{0};
    RunOnThreads(int(Pieces.size()), [&] {
        for (std::size_t p = Next++; p < Pieces.size(); p = Next++) {
            Piece& Part = Pieces[p];
            try {
                // A point a line at most; the first piece's array takes the
                // others' points after its own.
                Part.Points.reserve((p == 0 ? std::size_t(Line - Part.FirstLine) : Part.Lines) + Pieces.size());
                CsvReader Csv(Header, Part.Bytes, Part.FirstLine);
                ReadRecords(Csv, How, Part.Points, Part.Groups);
            } catch (...) {
                Part.Error = std::current_exception();
            }
        }
    });
    // The first fault in the file is the first piece's that has one.
    for (const Piece& Part : Pieces)
        if (Part.Error)
            std::rethrow_exception(Part.Error);

    Layer.Points = std::move(Pieces[0].Points);
    Layer.Groups = std::move(Pieces[0].Groups);
    GroupNumbers GroupOf(Layer.Groups);
    for (Piece& Part : std::span(Pieces).subspan(1)) {
        // The piece's group numbers in the layer's, new names in the order met.
        std::vector<int> Global;
        for (const std::string& Name : Part.Groups)
            Global.push_back(GroupOf(Name));
        for (diagram::MarkedPoint& Point : Part.Points) {
            if (How.GroupColumn)
                Point.Group = Global[std::size_t(Point.Group)];
            Layer.Points.push_back(std::move(Point));
        }
    }
}

} // namespace

diagram::PointLayer ReadPointsFile(std::string_view Name, std::span<const std::uint8_t> Bytes,
                                   const std::optional<PointsRgb>& Rgb, std::size_t PieceBytes)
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
    const Reading How{*Place, FromRgb ? &*FromRgb : nullptr, Csv.Column("label"), Csv.Column("group")};

    diagram::PointLayer Layer;
    Layer.Name = std::string(Name);
    const std::span<const std::uint8_t> Rest = Csv.Rest();
    const std::size_t Cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t Count = std::min(Cores, Rest.size() / std::max<std::size_t>(PieceBytes, 1));
    const auto Has = [&Rest](char c) { return std::memchr(Rest.data(), c, Rest.size()) != nullptr; };
    if (Count >= 2 && !Has('"') && !Has('\r')) {
        ReadInPieces(Csv, How, Count, Layer);
    } else {
        // A point a line at most: room for all at once, not a copy of every
        // point made so far each time the array grows.
        Layer.Points.reserve(LinesIn(Rest) + 1);
        ReadRecords(Csv, How, Layer.Points, Layer.Groups);
    }
    if (Layer.Points.empty())
        throw InputError::In(Name, "no points");
    return Layer;
}
