#include "inputs/ImageCounts.h"

#include "base/WideVectors.h"
#include "colour/ChromaticityConverter.h"
#include "colour/Displays.h"
#include "colour/TransferFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The buffers between Add and the worker: one being filled, one being
// counted, one waiting.
constexpr int ChunkCount = 3;
// Bytes of samples a buffer holds (at least one row): 64 K pixels of 8-bit
// RGB, enough to make the hand-over cheap and small enough for the caches.
constexpr std::size_t ChunkBytes = 3 * 65536;
// Pixels converted to XYZ at a time.
constexpr std::size_t BlockPixels = 1024;
// The largest pixel: four channels of 16 bits.
constexpr std::size_t MaxPixelBytes = 8;
// A cell's count is its low 31 bits; the top bit marks a cell that a side of
// a triangle passes near (MarkSides), whose pixels are tested against the
// triangles one by one, while the other cells are tested by their centres.
// One word for both keeps the count and the test to one memory access.
constexpr std::uint32_t NearSideBit = 0x80000000u;
constexpr std::uint32_t CountBits = 0x7FFFFFFFu;

// A pixel's cell when it has none: off the grid (or without a chromaticity
// in the plane), or black (Black + 1 == NotInGrid).
constexpr std::int32_t NotInGrid = -1;
constexpr std::int32_t Black = -2;

// A gamut: its triangle in the diagram's plane, whose sides mark the cells
// whose pixels are tested one by one (the planes' maps are projective, so
// the sides are straight in every plane), and the matrix of its one test.
//
// The one test decides every pixel, but most need not run it: where a
// pixel's float point in the plane lies farther than ImageCounter::PointError
// inside every side's line, its exact point is inside the triangle; where it
// lies beyond one of them by more than Beyond, PointError plus the farthest
// the test admits a chromaticity beyond a side (AdmittedBeyond), its exact
// point is outside what the test admits. Either way the test's answer is
// known (Surely). Only the points between are tested.
struct TriangleTest {
    std::array<PlanePoint, 3> Vertices{};
    std::array<double, 9> Matrix{};  // XYZ to the display's linear RGB, for DisplayEncoding::InGamut
    // Side k: E[3k] h + E[3k+1] v + E[3k+2], the signed distance from its
    // line, positive inwards.
    std::array<float, 9> E{};
    float Beyond = 0.0f;

    bool Inside(double x, double y) const noexcept { return DisplayEncoding::InGamut(Matrix.data(), x, y); }

    // 1 surely inside, -1 surely outside, 0 for the test to decide (within
    // PointError inside a side, within Beyond outside it, or NaN); without
    // branches.
    int Surely(float h, float v) const noexcept
    {
        constexpr float Band = static_cast<float>(ImageCounter::PointError);
        const float d0 = E[0] * h + E[1] * v + E[2];
        const float d1 = E[3] * h + E[4] * v + E[5];
        const float d2 = E[6] * h + E[7] * v + E[8];
        const float Nearest = d0 < d1 ? (d0 < d2 ? d0 : d2) : (d1 < d2 ? d1 : d2);
        return int(Nearest > Band) - int(Nearest < -Beyond);
    }
};

// How far beyond the line of a side of Display's triangle, in Plane, a
// chromaticity lies at most that the gamut test admits; Sides as
// TriangleTest::E, in double. The colours the test admits (no component
// below -GamutTolerance times the largest) form the cone spanned by the
// seven colours whose components are each 1 or -GamutTolerance, not all
// the latter; so the chromaticities it admits are the convex polygon of
// those seven's (the planes' maps are projective), and the farthest of its
// points beyond a line is one of them. About GamutTolerance in every plane
// for the catalogue's displays.
double AdmittedBeyond(const DisplayColorimetry& Display, PlaneId Plane, const std::array<double, 9>& Sides)
{
    const mat_double ToXYZ = RGBToXYZFor(Display);
    double Farthest = 0.0;
    for (unsigned Ones = 1; Ones < 8; ++Ones) {
        double XYZ[3] = {};
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c)
                XYZ[r] += ToXYZ(r, c) * ((Ones >> c & 1u) ? 1.0 : -DisplayEncoding::GamutTolerance);
        const double Sum = XYZ[0] + XYZ[1] + XYZ[2];
        const PlanePoint p = ToPlane(Plane, {XYZ[0] / Sum, XYZ[1] / Sum});
        for (std::size_t k = 0; k < 3; ++k)
            Farthest = std::max(Farthest, -(Sides[3 * k] * p.h + Sides[3 * k + 1] * p.v + Sides[3 * k + 2]));
    }
    return Farthest;
}

TriangleTest TriangleOf(const DisplayColorimetry& Display, PlaneId Plane)
{
    TriangleTest Test;
    const PlanePoint P[3] = {ToPlane(Plane, Display.Red), ToPlane(Plane, Display.Green),
                             ToPlane(Plane, Display.Blue)};
    Test.Vertices = {P[0], P[1], P[2]};
    Test.Matrix = DisplayEncoding::MatrixEntries(ConversionMatrixFor(Display));
    const double Turn = (P[1].h - P[0].h) * (P[2].v - P[0].v) - (P[2].h - P[0].h) * (P[1].v - P[0].v);
    const double Inwards = Turn < 0 ? -1.0 : 1.0;
    std::array<double, 9> Sides{};
    for (std::size_t k = 0; k < 3; ++k) {
        const PlanePoint& A = P[k];
        const PlanePoint& B = P[(k + 1) % 3];
        const double Length = std::hypot(A.v - B.v, B.h - A.h);
        Sides[3 * k] = (A.v - B.v) * Inwards / Length;
        Sides[3 * k + 1] = (B.h - A.h) * Inwards / Length;
        Sides[3 * k + 2] = -(Sides[3 * k] * A.h + Sides[3 * k + 1] * A.v);
    }
    for (std::size_t i = 0; i < 9; ++i)
        Test.E[i] = static_cast<float>(Sides[i]);
    Test.Beyond = static_cast<float>(ImageCounter::PointError + AdmittedBeyond(Display, Plane, Sides));
    return Test;
}

// Marks (NearSideBit in its count) every cell within a margin of cells
// (along each axis) of the cell of a sample of a side of Test, the samples a
// quarter of a cell apart. Every point of an unmarked cell is then on the
// same side of each of the triangle's sides as the cell's centre, and
// farther than Test.Beyond (and so than ImageCounter::PointError) from it:
// the samples leave every point of a side, and of the band of Beyond's
// width (d cells) either side of it, within 1/8 + d of a sample, and so in
// a cell at most ceil(1/8 + d) from the sample's. Where the margins' squares
// would cost more than the grid has cells (a band many cells wide: a grid
// zoomed far in, or a triangle whose test admits much beyond its sides),
// every cell is marked instead.
void MarkSides(const TriangleTest& Test, const diagram::CellGrid& Grid, std::vector<std::uint32_t>& Counts)
{
    const double CellsPerUnit = std::max(std::fabs(Grid.HScale), std::fabs(Grid.VScale));
    const double Band = 0.125 + double(Test.Beyond) * CellsPerUnit;
    if (!(Band < 1e4)) {
        for (std::uint32_t& Count : Counts)
            Count |= NearSideBit;
        return;
    }
    const int Margin = std::max(1, int(std::ceil(Band)));

    // In cells, the part of each side over the grid and its margin (Liang
    // and Barsky's clipping), to be walked in steps of at most a quarter of
    // a cell.
    struct Walk {
        double From[2], To[2];
        double Enter = 0.0, Leave = 1.0;
        long Steps = -1;  // none: the side misses the grid
    };
    std::array<Walk, 3> Walks{};
    const double Low = -Margin - 1.0;
    const double High[2] = {Grid.Columns + Margin + 1.0, Grid.Rows + Margin + 1.0};
    double Samples = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        const PlanePoint& A = Test.Vertices[k];
        const PlanePoint& B = Test.Vertices[(k + 1) % 3];
        Walk& W = Walks[k];
        W.From[0] = (A.h - Grid.HMinimum) * Grid.HScale;
        W.From[1] = (A.v - Grid.VMinimum) * Grid.VScale;
        W.To[0] = (B.h - Grid.HMinimum) * Grid.HScale;
        W.To[1] = (B.v - Grid.VMinimum) * Grid.VScale;
        bool Visible = std::isfinite(W.From[0]) && std::isfinite(W.From[1]) && std::isfinite(W.To[0]) &&
                       std::isfinite(W.To[1]);
        for (int Axis = 0; Visible && Axis < 2; ++Axis) {
            const double d = W.To[Axis] - W.From[Axis];
            const double Lower = Low - W.From[Axis];
            const double Upper = High[Axis] - W.From[Axis];
            if (d == 0.0) {
                Visible = Lower <= 0.0 && Upper >= 0.0;
            } else {
                const double t1 = (d > 0 ? Lower : Upper) / d;
                const double t2 = (d > 0 ? Upper : Lower) / d;
                W.Enter = std::max(W.Enter, t1);
                W.Leave = std::min(W.Leave, t2);
                Visible = W.Enter <= W.Leave;
            }
        }
        if (!Visible)
            continue;
        const double Length = (W.Leave - W.Enter) * std::hypot(W.To[0] - W.From[0], W.To[1] - W.From[1]);
        W.Steps = 1 + long(std::ceil(4 * Length));
        Samples += double(W.Steps + 1);
    }
    const double Square = double(2 * Margin + 1) * double(2 * Margin + 1);
    if (Samples * Square > double(Counts.size())) {
        for (std::uint32_t& Count : Counts)
            Count |= NearSideBit;
        return;
    }

    double Last[2] = {std::numeric_limits<double>::quiet_NaN(), 0.0};  // the cell marked around last
    const auto Set = [&](double Column, double FromBottom) {
        const double c0 = std::nearbyint(Column);
        const double r0 = (Grid.Rows - 1) - std::nearbyint(FromBottom);
        if (c0 == Last[0] && r0 == Last[1])
            return;
        Last[0] = c0;
        Last[1] = r0;
        for (int dr = -Margin; dr <= Margin; ++dr)
            for (int dc = -Margin; dc <= Margin; ++dc) {
                const double c = c0 + dc;
                const double r = r0 + dr;
                if (c >= 0 && c < Grid.Columns && r >= 0 && r < Grid.Rows)
                    Counts[std::size_t(r) * std::size_t(Grid.Columns) + std::size_t(c)] |= NearSideBit;
            }
    };
    for (const Walk& W : Walks)
        for (long i = 0; i <= W.Steps; ++i) {
            const double t = W.Enter + (W.Leave - W.Enter) * double(i) / double(W.Steps);
            Set(W.From[0] + t * (W.To[0] - W.From[0]), W.From[1] + t * (W.To[1] - W.From[1]));
        }
}

// The nearest integer, halves to even (as std::nearbyint in the default
// rounding mode), for |t| < 2^22; larger values stay large.
inline float RoundToInteger(float t) noexcept
{
    constexpr float Magic = 12582912.0f;  // 1.5 * 2^23: adding it leaves no fraction bits
    return (t + Magic) - Magic;
}

// t within 0..Last, NaN as 0.
inline float Clamp(float t, float Last) noexcept
{
    const float Above = t > 0.0f ? t : 0.0f;
    return Above < Last ? Above : Last;
}

// A cell's pixels' XYZ added up: the mean of their linear sRGB is the sRGB
// matrix times the mean XYZ, made once at the end.
struct ColourSum {
    double X = 0;
    double Y = 0;
    double Z = 0;
    std::uint64_t N = 0;
};

struct Chunk {
    std::vector<std::uint8_t> Bytes;
    std::size_t Used = 0;  // bytes
    std::size_t Pixels = 0;
    int Channels = 3;
    int Bits = 8;
};

} // namespace

// What one thread counts with: its scratch for a block of pixels, and its
// own counts and totals, added together in Finish.
struct Lane {
    std::vector<float> X = std::vector<float>(BlockPixels);  // of the block's pixels
    std::vector<float> Y = std::vector<float>(BlockPixels);
    std::vector<float> Z = std::vector<float>(BlockPixels);
    std::vector<std::int32_t> Cells = std::vector<std::int32_t>(BlockPixels);  // their cells
    // The pixels to test against the triangles one by one: their places in
    // the block, their samples gathered, their XYZ in double.
    std::vector<std::uint32_t> Tested = std::vector<std::uint32_t>(BlockPixels);
    std::vector<float> H = std::vector<float>(BlockPixels);  // the block's points in the plane
    std::vector<float> V = std::vector<float>(BlockPixels);
    std::vector<float> TestH = std::vector<float>(BlockPixels);  // those of the pixels to test
    std::vector<float> TestV = std::vector<float>(BlockPixels);
    std::vector<std::uint8_t> Unsure = std::vector<std::uint8_t>(BlockPixels);  // near a side of some triangle
    std::vector<std::uint8_t> TestedSamples = std::vector<std::uint8_t>(BlockPixels * MaxPixelBytes);
    std::vector<double> TestX = std::vector<double>(BlockPixels);
    std::vector<double> TestY = std::vector<double>(BlockPixels);
    std::vector<double> TestZ = std::vector<double>(BlockPixels);
    std::vector<std::uint32_t> Counts;  // per cell, NearSideBit marking the cells a side passes near
    std::vector<std::uint64_t> Outside;  // per triangle
    std::uint64_t Pixels = 0;
    std::uint64_t Excluded = 0;
    std::uint64_t OutsideGrid = 0;
};

struct ImageCounter::State {
    State(const DeviceColour& Colour, PlaneId Plane, const diagram::CellGrid& Grid, const DisplayColorimetry& Display,
          std::vector<DisplayColorimetry> Named, bool MeanColours)
        : FColour(Colour), FPlane(Plane), FGrid(Grid), FMean(MeanColours)
    {
        // A cell's index is an int32_t.
        if (std::int64_t(std::max(Grid.Columns, 0)) * std::max(Grid.Rows, 0) > std::numeric_limits<std::int32_t>::max())
            throw std::length_error("ImageCounter: a grid of more than 2^31 cells");
        FTriangles.push_back(TriangleOf(Display, Plane));
        for (const DisplayColorimetry& Gamut : Named)
            FTriangles.push_back(TriangleOf(Gamut, Plane));
        std::vector<std::uint32_t>& Counts = FLanes[0].Counts;
        Counts.assign(std::size_t(std::max(Grid.Columns, 0)) * std::size_t(std::max(Grid.Rows, 0)), 0);
        for (const TriangleTest& Test : FTriangles)
            MarkSides(Test, Grid, Counts);
        for (Lane& L : FLanes)
            L.Outside.assign(FTriangles.size(), 0);
        if (FMean)
            FSlots.assign(Counts.size(), 0);
        else
            FLanes[1].Counts = Counts;  // the decoder's thread helps (TakeFree)
        FFull.reserve(ChunkCount);
        FFree.reserve(ChunkCount);
        for (int i = 0; i < ChunkCount; ++i)
            FFree.push_back(i);
        try {
            FWorker = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread: Add counts each buffer as it fills.
        }
    }

    // Without Finish (the decoder failed), what is still queued is dropped.
    ~State() { Stop(true); }

    // Ends the worker once it has counted the queued buffers, or at once
    // with Drop.
    void Stop(bool Drop)
    {
        if (!FWorker.joinable())
            return;
        {
            std::lock_guard<std::mutex> Hold(FLock);
            FEnding = true;
            if (Drop)
                FFull.clear();
        }
        FChanged.notify_all();
        FWorker.join();
    }

    // Producer side (the decoder's thread).

    void Add(const PixelRows& Rows)
    {
        if (FFinished)
            throw std::logic_error("ImageCounter::Add after Finish");
        if (!FColour.Accepts(Rows.Channels) || (Rows.Bits != 8 && Rows.Bits != 16))
            throw std::invalid_argument("ImageCounter::Add: rows of " + std::to_string(Rows.Channels) +
                                        " channels and " + std::to_string(Rows.Bits) + " bits");
        if (Rows.Width <= 0 || Rows.Count <= 0)
            return;
        const std::size_t RowBytes = std::size_t(Rows.Width) * std::size_t(Rows.Channels) * std::size_t(Rows.Bits / 8);
        if (FFilling >= 0 && Rows.RowBytes == RowBytes) {
            // Rows decoded into the room Room gave: taken where they lie.
            Chunk& Filling = FChunks[std::size_t(FFilling)];
            const std::size_t Bytes = RowBytes * std::size_t(Rows.Count);
            if (Rows.Samples == Filling.Bytes.data() + Filling.Used && Filling.Used + Bytes <= Filling.Bytes.size() &&
                (Filling.Used == 0 || (Filling.Channels == Rows.Channels && Filling.Bits == Rows.Bits))) {
                Filling.Channels = Rows.Channels;
                Filling.Bits = Rows.Bits;
                Filling.Used += Bytes;
                Filling.Pixels += std::size_t(Rows.Width) * std::size_t(Rows.Count);
                if (Filling.Used + RowBytes > Filling.Bytes.size())
                    Submit();
                return;
            }
        }
        if (FFilling >= 0) {
            Chunk& Filling = FChunks[std::size_t(FFilling)];
            if (Filling.Used + RowBytes > Filling.Bytes.size() ||
                (Filling.Used > 0 && (Filling.Channels != Rows.Channels || Filling.Bits != Rows.Bits)))
                Submit();
        }
        for (int Row = 0; Row < Rows.Count; ++Row) {
            if (FFilling < 0)
                TakeChunk(RowBytes);
            Chunk& Open = FChunks[std::size_t(FFilling)];
            if (Open.Used == 0) {
                Open.Channels = Rows.Channels;
                Open.Bits = Rows.Bits;
            }
            std::memcpy(Open.Bytes.data() + Open.Used, Rows.Row(Row), RowBytes);
            Open.Used += RowBytes;
            Open.Pixels += std::size_t(Rows.Width);
            if (Open.Used + RowBytes > Open.Bytes.size())
                Submit();
        }
    }

    std::uint8_t* Room(std::size_t RowBytes, int Count)
    {
        if (FFinished || RowBytes == 0 || Count <= 0)
            return nullptr;
        const std::size_t Bytes = RowBytes * std::size_t(Count);
        if (FFilling >= 0 && FChunks[std::size_t(FFilling)].Used + Bytes > FChunks[std::size_t(FFilling)].Bytes.size())
            Submit();
        if (FFilling < 0)
            TakeChunk(Bytes);
        Chunk& Filling = FChunks[std::size_t(FFilling)];
        return Filling.Bytes.data() + Filling.Used;
    }

    void Finish(diagram::DensityLayer& Layer, ImageTotals& Totals)
    {
        if (FFinished)
            throw std::logic_error("ImageCounter::Finish twice");
        FFinished = true;
        if (FFilling >= 0)
            Submit();
        Stop(false);
        if (FError)
            std::rethrow_exception(FError);
        std::vector<std::uint32_t>& Counts = FLanes[0].Counts;
        std::vector<std::uint64_t>& Outside = FLanes[0].Outside;
        const Lane& Helper = FLanes[1];
        if (!Helper.Counts.empty())
            for (std::size_t Cell = 0; Cell < Counts.size(); ++Cell) {
                const std::uint64_t Sum = std::uint64_t(Counts[Cell] & CountBits) + (Helper.Counts[Cell] & CountBits);
                Counts[Cell] = (Counts[Cell] & NearSideBit) | std::uint32_t(std::min<std::uint64_t>(Sum, CountBits));
            }
        for (std::size_t t = 0; t < Outside.size(); ++t)
            Outside[t] += Helper.Outside[t];
        FTotals.Pixels = FLanes[0].Pixels + Helper.Pixels;
        FTotals.Excluded = FLanes[0].Excluded + Helper.Excluded;
        FTotals.OutsideGrid = FLanes[0].OutsideGrid + Helper.OutsideGrid;

        // The cells no side passes near, by their centres: every pixel of
        // such a cell is on the centre's side of every side, by more than
        // each triangle's Beyond.
        for (std::size_t Cell = 0; Cell < Counts.size(); ++Cell) {
            const bool Near = Counts[Cell] & NearSideBit;
            Counts[Cell] &= CountBits;
            if (Counts[Cell] == 0 || Near)
                continue;
            const std::size_t Column = Cell % std::size_t(FGrid.Columns);
            const std::size_t Row = Cell / std::size_t(FGrid.Columns);
            const double h = FGrid.HMinimum + double(Column) / FGrid.HScale;
            const double v = FGrid.VMinimum + double(FGrid.Rows - 1 - long(Row)) / FGrid.VScale;
            for (std::size_t t = 0; t < FTriangles.size(); ++t) {
                const int Sure = FTriangles[t].Surely(static_cast<float>(h), static_cast<float>(v));
                const Chromaticity Centre = Sure == 0 ? FromPlane(FPlane, {h, v}) : Chromaticity{};
                const bool In = Sure == 0 ? FTriangles[t].Inside(Centre.x, Centre.y) : Sure > 0;
                Outside[t] += In ? 0 : Counts[Cell];
            }
        }

        Layer.Grid = FGrid;
        Layer.Colours.clear();
        if (FMean) {
            const mat_double ToSRGB = ConversionMatrixFor(Displays::SRGB);
            const DisplayEncoding::SRGBTable Encoding;
            for (std::uint32_t& Slot : FSlots)
                if (Slot != 0) {
                    const ColourSum& S = FSums[Slot - 1];
                    const double Mean[3] = {S.X / double(S.N), S.Y / double(S.N), S.Z / double(S.N)};
                    std::uint32_t Packed = 0;
                    for (unsigned r = 0; r < 3; ++r) {
                        const double Linear = ToSRGB(r, 0) * Mean[0] + ToSRGB(r, 1) * Mean[1] + ToSRGB(r, 2) * Mean[2];
                        Packed = Packed << 8 | std::uint32_t(Encoding.Encode(std::clamp(Linear, 0.0, 1.0)));
                    }
                    Slot = Packed;
                }
            Layer.Colours = std::move(FSlots);
        }
        Layer.Counts = std::move(Counts);
        FTotals.OutsideDisplay = Outside[0];
        FTotals.OutsideNamed.assign(Outside.begin() + 1, Outside.end());
        Totals = std::move(FTotals);
    }

private:
    // Takes a buffer to fill, empty, with room for Bytes at least.
    void TakeChunk(std::size_t Bytes)
    {
        FFilling = TakeFree();
        Chunk& Fresh = FChunks[std::size_t(FFilling)];
        if (Fresh.Bytes.size() < std::max(ChunkBytes, Bytes))
            Fresh.Bytes.resize(std::max(ChunkBytes, Bytes));
        Fresh.Used = 0;
        Fresh.Pixels = 0;
    }

    // A buffer to fill. When none is free and the worker is behind, the
    // decoder's thread counts the oldest waiting buffer itself (in its own
    // lane) and fills that one: decoding and counting then share both cores.
    int TakeFree()
    {
        std::unique_lock<std::mutex> Hold(FLock);
        FChanged.wait(Hold, [this] { return !FFree.empty() || FError || (Helps() && !FFull.empty()); });
        if (FError)
            std::rethrow_exception(FError);
        if (FFree.empty()) {
            const int i = FFull.front();
            FFull.erase(FFull.begin());
            Hold.unlock();
            Count(FChunks[std::size_t(i)], FLanes[1]);
            return i;
        }
        const int i = FFree.front();
        FFree.erase(FFree.begin());
        return i;
    }

    bool Helps() const { return !FLanes[1].Counts.empty(); }

    void Submit()
    {
        const int i = FFilling;
        FFilling = -1;
        if (!FWorker.joinable()) {
            FFree.push_back(i);  // free again once counted, or if counting throws
            Count(FChunks[std::size_t(i)], FLanes[0]);
            return;
        }
        {
            std::lock_guard<std::mutex> Hold(FLock);
            FFull.push_back(i);
        }
        FChanged.notify_all();
    }

    // Worker side.

    void Work()
    {
        for (;;) {
            int i = -1;
            {
                std::unique_lock<std::mutex> Hold(FLock);
                FChanged.wait(Hold, [this] { return !FFull.empty() || FEnding; });
                if (FFull.empty())
                    return;
                i = FFull.front();
                FFull.erase(FFull.begin());
            }
            try {
                Count(FChunks[std::size_t(i)], FLanes[0]);
            } catch (...) {
                std::lock_guard<std::mutex> Hold(FLock);
                FError = std::current_exception();
                FFull.clear();
                FChanged.notify_all();
                return;
            }
            {
                std::lock_guard<std::mutex> Hold(FLock);
                FFree.push_back(i);
            }
            FChanged.notify_all();
        }
    }

    void Count(const Chunk& C, Lane& L)
    {
        const std::size_t PixelBytes = std::size_t(C.Channels) * std::size_t(C.Bits / 8);
        for (std::size_t Done = 0; Done < C.Pixels; Done += BlockPixels) {
            const std::size_t n = std::min(BlockPixels, C.Pixels - Done);
            FColour.ToXYZ(C.Bytes.data() + Done * PixelBytes, C.Channels, C.Bits, n, L.X.data(), L.Y.data(),
                          L.Z.data());
            const std::uint8_t* const Samples = C.Bytes.data() + Done * PixelBytes;
            std::size_t Tests = 0;
            switch (FPlane) {
            case PlaneId::XY:
                Tests = CountBlock<PlaneId::XY>(n, L);
                break;
            case PlaneId::UV:
                Tests = CountBlock<PlaneId::UV>(n, L);
                break;
            case PlaneId::UPVP:
                Tests = CountBlock<PlaneId::UPVP>(n, L);
                break;
            }
            TestOneByOne(Samples, C.Channels, C.Bits, PixelBytes, Tests, L);
        }
    }

    // The pixels CountBlock gathered, against each triangle: by their float
    // points where that is sure (TriangleTest::Surely), else by the one
    // gamut test of their xy in double. Their XYZ in double come from their
    // samples on the fast path, where that puts a pixel with a channel at 0
    // on its side of the frame's triangle to double rounding (Little CMS's
    // are floats whatever is done after them, so the float XYZ serve). A
    // pixel without a chromaticity (y <= 0, NaN) is outside every triangle.
    WIDE_VECTORS void TestOneByOne(const std::uint8_t* Samples, int Channels, int Bits, std::size_t PixelBytes,
                                   std::size_t Tests, Lane& L)
    {
        if (Tests == 0)
            return;
        const float* const TestH = L.TestH.data();
        const float* const TestV = L.TestV.data();
        std::uint8_t* const Unsure = L.Unsure.data();
        for (std::size_t i = 0; i < Tests; ++i)
            Unsure[i] = 0;
        for (std::size_t t = 0; t < FTriangles.size(); ++t) {
            const TriangleTest Test = FTriangles[t];
            std::uint64_t Outside = 0;
            for (std::size_t i = 0; i < Tests; ++i) {
                const int Sure = Test.Surely(TestH[i], TestV[i]);
                Outside += std::uint64_t(Sure < 0);
                Unsure[i] = std::uint8_t(Unsure[i] | std::uint8_t(Sure == 0));
            }
            L.Outside[t] += Outside;
        }

        // The unsure ones, gathered (in most blocks there are none): their
        // places in the block.
        std::size_t Any = 0;
        for (std::size_t i = 0; i < Tests; ++i)
            Any += Unsure[i];
        if (Any == 0)
            return;
        std::uint32_t* const Places = L.Tested.data();
        std::size_t n = 0;
        for (std::size_t i = 0; i < Tests; ++i) {
            Places[n] = Places[i];
            L.TestH[n] = TestH[i];
            L.TestV[n] = TestV[i];
            n += Unsure[i];
        }
        double* const X = L.TestX.data();
        double* const Y = L.TestY.data();
        double* const Z = L.TestZ.data();
        if (FColour.IsMatrixShaper()) {
            for (std::size_t i = 0; i < n; ++i)
                std::memcpy(L.TestedSamples.data() + i * PixelBytes, Samples + std::size_t(Places[i]) * PixelBytes,
                            PixelBytes);
            FColour.ToXYZ(L.TestedSamples.data(), Channels, Bits, n, X, Y, Z);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                X[i] = L.X[Places[i]];
                Y[i] = L.Y[Places[i]];
                Z[i] = L.Z[Places[i]];
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double Sum = X[i] + Y[i] + Z[i];
            X[i] /= Sum;  // now x and y
            Y[i] /= Sum;
        }
        // Each counted by the test where its float point left the triangle unsure.
        for (std::size_t t = 0; t < FTriangles.size(); ++t) {
            const TriangleTest& Test = FTriangles[t];
            std::uint64_t Outside = 0;
            for (std::size_t i = 0; i < n; ++i)
                Outside += std::uint64_t(Test.Surely(TestH[i], TestV[i]) == 0 && !Test.Inside(X[i], Y[i]));
            L.Outside[t] += Outside;
        }
    }

    // Two passes over the block: each pixel's point and cell (branch-free,
    // so that the compiler vectorises it), then the counts themselves, with
    // the pixels to test against the triangles one by one gathered. Returns
    // how many were.
    template <PlaneId Plane>
    WIDE_VECTORS std::size_t CountBlock(std::size_t n, Lane& L)
    {
        constexpr float Across = Plane == PlaneId::XY ? 1.0f : 4.0f;
        constexpr float Up = Plane == PlaneId::XY ? 1.0f : Plane == PlaneId::UV ? 6.0f : 9.0f;
        const float HMinimum = static_cast<float>(FGrid.HMinimum);
        const float VMinimum = static_cast<float>(FGrid.VMinimum);
        const float HScale = static_cast<float>(FGrid.HScale);
        const float VScale = static_cast<float>(FGrid.VScale);
        const float LastColumn = static_cast<float>(FGrid.Columns - 1);
        const float LastRow = static_cast<float>(FGrid.Rows - 1);
        const int Columns = FGrid.Columns;
        const int TopRow = FGrid.Rows - 1;
        const float NaN = std::numeric_limits<float>::quiet_NaN();
        const float* const Xs = L.X.data();
        const float* const Ys = L.Y.data();
        const float* const Zs = L.Z.data();
        float* const Hs = L.H.data();
        float* const Vs = L.V.data();
        std::int32_t* const Cells = L.Cells.data();

        // The point (NaN without a chromaticity in the plane) and the cell,
        // or NotInGrid, or Black.
        for (std::size_t i = 0; i < n; ++i) {
            const float X = Xs[i];
            const float Y = Ys[i];
            const float Z = Zs[i];
            const float S = X + Y + Z;
            const float D = X + 15.0f * Y + 3.0f * Z;
            const float r = 1.0f / (Plane == PlaneId::XY ? S : D);
            const int Plotted = S > BlackLimit;
            // NaN added where there is no chromaticity: a select of constants
            // only, which the compiler does without branches.
            const float Poison = (int(Y > 0.0f) & int(D > 0.0f)) ? 0.0f : NaN;
            const float h = Across * X * r + Poison;
            const float v = Up * Y * r + Poison;
            Hs[i] = h;
            Vs[i] = v;
            const float Column = RoundToInteger((h - HMinimum) * HScale);
            const float Row = RoundToInteger((v - VMinimum) * VScale);
            const int InGrid = Plotted & int(Column >= 0.0f) & int(Column <= LastColumn) & int(Row >= 0.0f) &
                               int(Row <= LastRow);
            // Clamped (NaN to 0), so that the conversions are defined.
            const int c = static_cast<int>(Clamp(Column, LastColumn));
            const int FromBottom = static_cast<int>(Clamp(Row, LastRow));
            const std::int32_t None = Black + Plotted;
            Cells[i] = InGrid ? (TopRow - FromBottom) * Columns + c : None;
        }

        // The counts; and the places of the pixels to test against the
        // triangles one by one, gathered: those off the grid, and those in a
        // cell a side passes near (the other cells' pixels are tested by
        // cell in Finish).
        std::uint32_t* const Counts = L.Counts.data();
        std::uint32_t* const Tested = L.Tested.data();
        float* const TestH = L.TestH.data();
        float* const TestV = L.TestV.data();
        std::size_t Tests = 0;
        std::uint64_t Excluded = 0;
        std::uint64_t OutsideGrid = 0;
        // No count can reach CountBits while fewer pixels have been seen, so
        // it needs no test for saturation.
        const bool Saturating = L.Pixels + n >= CountBits;
        constexpr std::size_t Ahead = 16;  // the cells fetched ahead of their count
        for (std::size_t i = 0; i < n; ++i) {
            if (i + Ahead < n)
                __builtin_prefetch(Counts + std::max(Cells[i + Ahead], 0), 1);
            const std::int32_t Cell = Cells[i];
            std::int32_t Test;
            if (Cell < 0) {
                Excluded += Cell == Black;
                OutsideGrid += Cell == NotInGrid;
                Test = Cell == NotInGrid;
            } else {
                const std::uint32_t Counted = Counts[Cell];
                Counts[Cell] = Counted + (Saturating ? std::uint32_t((Counted & CountBits) != CountBits) : 1u);
                Test = std::int32_t(Counted >> 31);
            }
            Tested[Tests] = std::uint32_t(i);
            TestH[Tests] = Hs[i];
            TestV[Tests] = Vs[i];
            Tests += std::size_t(Test);
        }
        if (FMean)
            for (std::size_t i = 0; i < n; ++i)
                if (Cells[i] >= 0)
                    AddColour(std::size_t(Cells[i]), Xs[i], Ys[i], Zs[i]);
        L.Pixels += n;
        L.Excluded += Excluded;
        L.OutsideGrid += OutsideGrid;
        return Tests;
    }

    void AddColour(std::size_t Cell, float X, float Y, float Z)
    {
        std::uint32_t& Slot = FSlots[Cell];
        if (Slot == 0) {
            FSums.emplace_back();
            Slot = static_cast<std::uint32_t>(FSums.size());
        }
        ColourSum& Sum = FSums[Slot - 1];
        Sum.X += X;
        Sum.Y += Y;
        Sum.Z += Z;
        ++Sum.N;
    }

    // Fixed at construction.
    const DeviceColour FColour;
    const PlaneId FPlane;
    const diagram::CellGrid FGrid;
    const bool FMean;
    std::vector<TriangleTest> FTriangles;  // the display's, then each named gamut's

    // The buffers and the queue between the two threads.
    std::array<Chunk, ChunkCount> FChunks;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<int> FFree;  // buffers to fill
    std::vector<int> FFull;  // buffers to count, oldest first
    bool FEnding = false;
    std::exception_ptr FError;
    int FFilling = -1;  // the buffer Add fills (producer only)
    bool FFinished = false;

    // The worker's lane and the decoder's thread's (whose Counts stay empty
    // with mean colours: their sums are the worker's alone); the producer
    // reads the worker's after it ends.
    std::array<Lane, 2> FLanes;
    std::vector<std::uint32_t> FSlots;  // per cell: 0, or 1 + the index of its sum in FSums
    std::vector<ColourSum> FSums;
    ImageTotals FTotals;

    std::thread FWorker;  // last: starts once everything above is made
};

ImageCounter::ImageCounter(const DeviceColour& Colour, PlaneId Plane, const diagram::CellGrid& Grid,
                           const DisplayColorimetry& Display, std::vector<DisplayColorimetry> Named,
                           bool MeanColours)
    : FState(std::make_unique<State>(Colour, Plane, Grid, Display, std::move(Named), MeanColours))
{
}

ImageCounter::~ImageCounter() = default;

void ImageCounter::Add(const PixelRows& Rows)
{
    FState->Add(Rows);
}

RowSink ImageCounter::Sink()
{
    // Counts and sums by cell need no pixel's place.
    return RowSink::AnyOrder([this](const PixelRows& Rows) { Add(Rows); });
}

RowRoom ImageCounter::Room()
{
    return [this](std::size_t RowBytes, int Count) { return FState->Room(RowBytes, Count); };
}

void ImageCounter::Finish(diagram::DensityLayer& Layer, ImageTotals& Totals)
{
    FState->Finish(Layer, Totals);
}
