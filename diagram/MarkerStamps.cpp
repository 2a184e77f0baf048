#include "diagram/MarkerStamps.h"

#include "base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <numeric>
#include <utility>

namespace diagram {

namespace {

// The runs of a stamp's rows whose words pass Keep.
template <typename Keep>
std::vector<Stamp::Run> RunsOf(int Side, const std::vector<std::uint32_t>& Words, Keep Keeps)
{
    std::vector<Stamp::Run> Runs;
    for (int y = 0; y < Side; ++y) {
        const std::uint32_t* Row = Words.data() + std::size_t(y) * std::size_t(Side);
        for (int x = 0; x < Side; ++x) {
            if (!Keeps(Row[x]))
                continue;
            int Last = x;
            while (Last + 1 < Side && Keeps(Row[Last + 1]))
                ++Last;
            Runs.push_back({y, x, Last});
            x = Last;
        }
    }
    return Runs;
}

// A run of a placed stamp cut to a band: row y, columns x0..x1 of the
// target; empty when x0 > x1.
struct Span {
    int y;
    int x0;
    int x1;
};

Span Cut(const StampAt& At, const Stamp::Run& Run, const ChartLayout::Rect& Clip)
{
    const int y = At.Top + Run.Row;
    if (y < Clip.Top || y > Clip.Bottom())
        return {y, 1, 0};
    return {y, std::max(At.Left + Run.First, Clip.Left), std::min(At.Left + Run.Last, Clip.Right())};
}

// Which pixels of a band are opaque, which stamp made each so (the last to,
// its place number plus one; 0: none), and which of its tiles of 8 x 8
// pixels are known to be wholly opaque: a tile, once found opaque, stays
// so. The opaque pixels are a bit each, a row's in 64-bit words, so that a
// stretch of a row is tested, and its first pixel that is not opaque found,
// a word at a time; a band's bits stay in the first-level cache. One mask
// serves a thread's bands in turn.
class OpaqueMask {
public:
    // Clears the mask for Within.
    void Reset(const ChartLayout::Rect& Within)
    {
        Box = Within;
        WordsPerRow = (std::size_t(Within.Width) + 63) / 64;
        TileWords = (std::size_t(Within.Width) + 8 * 64 - 1) / (8 * 64);
        Bits.assign(WordsPerRow * std::size_t(Within.Height), 0);
        Last.assign(std::size_t(Within.Width) * std::size_t(Within.Height), 0);
        Tiles.assign(TileWords * std::size_t((Within.Height + 7) / 8), 0);
    }

    const std::uint32_t* Owners(int x, int y) const
    {
        return Last.data() + std::size_t(y - Box.Top) * std::size_t(Box.Width) + std::size_t(x - Box.Left);
    }

    // Whether x0..x1 of row y are all opaque.
    bool Opaque(int x0, int x1, int y) const
    {
        const std::uint64_t* Row = RowBits(y);
        const std::size_t a = std::size_t(x0 - Box.Left), b = std::size_t(x1 - Box.Left);
        const std::size_t wa = a / 64, wb = b / 64;
        const std::uint64_t Head = ~std::uint64_t{0} << (a % 64), Tail = ~std::uint64_t{0} >> (63 - b % 64);
        if (wa == wb)
            return (~Row[wa] & Head & Tail) == 0;
        if ((~Row[wa] & Head) != 0 || (~Row[wb] & Tail) != 0)
            return false;
        for (std::size_t w = wa + 1; w < wb; ++w)
            if (~Row[w] != 0)
                return false;
        return true;
    }

    // Makes x0..x1 of row y opaque where it is not yet, by place Place,
    // writing Words[x - x0] there over Row[x] (an opaque "over": the colour
    // replaced, the target's top byte kept).
    void Set(int x0, int x1, int y, std::uint32_t Place, const std::uint32_t* Words, std::uint32_t* Row)
    {
        std::uint64_t* const Opaque = RowBits(y);
        std::uint32_t* const Owner = Last.data() + std::size_t(y - Box.Top) * std::size_t(Box.Width);
        const std::size_t a = std::size_t(x0 - Box.Left), b = std::size_t(x1 - Box.Left);
        for (std::size_t w = a / 64; w <= b / 64; ++w) {
            const std::uint64_t Span = Within(a, b, w);
            for (std::uint64_t New = Span & ~Opaque[w]; New != 0; New &= New - 1) {
                const std::size_t i = w * 64 + std::size_t(std::countr_zero(New));
                const std::size_t k = i - a;
                Owner[i] = Place + 1;
                Row[k] = (Row[k] & 0xFF000000) | (Words[k] & 0xFFFFFF);
            }
            Opaque[w] |= Span;
        }
    }

    // The first row of r within the band from which its pixels are not all
    // known to be opaque: past the band's or r's last row when every pixel
    // of r within the band is opaque. The rows above it are opaque.
    int OpaqueTo(const ChartLayout::Rect& r)
    {
        const int x0 = std::max(r.Left, Box.Left) - Box.Left, x1 = std::min(r.Right(), Box.Right()) - Box.Left;
        const int y0 = std::max(r.Top, Box.Top) - Box.Top, y1 = std::min(r.Bottom(), Box.Bottom()) - Box.Top;
        const std::size_t t0 = std::size_t(x0) / 8, t1 = std::size_t(x1) / 8;
        // The tiles' bits in the first and the last of their words (most
        // often one word), found once for every row of tiles.
        const std::size_t w0 = t0 / 64, w1 = t1 / 64;
        const std::uint64_t First = Within(t0, t1, w0), Final = Within(t0, t1, w1);
        // Whether the tiles of word w of row ty picked by Wanted are opaque,
        // those not yet known so looked at and marked.
        const auto TilesOpaque = [this](std::size_t ty, std::size_t w, std::uint64_t Wanted) {
            std::uint64_t& Known = Tiles[ty * TileWords + w];
            for (std::uint64_t Unknown = ~Known & Wanted; Unknown != 0; Unknown &= Unknown - 1) {
                const std::size_t tx = w * 64 + std::size_t(std::countr_zero(Unknown));
                if (!TileOpaque(tx, ty))
                    return false;
                Known |= std::uint64_t{1} << (tx % 64);
            }
            return true;
        };
        for (std::size_t ty = std::size_t(y0) / 8; ty <= std::size_t(y1) / 8; ++ty) {
            const int From = Box.Top + std::max(y0, 8 * int(ty));
            if (!TilesOpaque(ty, w0, First))
                return From;
            for (std::size_t w = w0 + 1; w < w1; ++w)
                if (!TilesOpaque(ty, w, ~std::uint64_t{0}))
                    return From;
            if (w1 != w0 && !TilesOpaque(ty, w1, Final))
                return From;
        }
        return Box.Top + y1 + 1;
    }

private:
    std::uint64_t* RowBits(int y) { return Bits.data() + std::size_t(y - Box.Top) * WordsPerRow; }
    const std::uint64_t* RowBits(int y) const { return Bits.data() + std::size_t(y - Box.Top) * WordsPerRow; }

    // The bits of word w that stand for a..b (bit i of word w for 64 w + i).
    static std::uint64_t Within(std::size_t a, std::size_t b, std::size_t w)
    {
        const std::uint64_t From = a / 64 == w ? ~std::uint64_t{0} << (a % 64) : ~std::uint64_t{0};
        const std::uint64_t To = b / 64 == w ? ~std::uint64_t{0} >> (63 - b % 64) : ~std::uint64_t{0};
        return From & To;
    }

    // Whether tile (tx, ty) is wholly opaque.
    bool TileOpaque(std::size_t tx, std::size_t ty) const
    {
        const int Left = Box.Left + 8 * int(tx), Right = std::min(Left + 7, Box.Right());
        const int Top = Box.Top + 8 * int(ty), Bottom = std::min(Top + 7, Box.Bottom());
        for (int y = Top; y <= Bottom; ++y)
            if (!Opaque(Left, Right, y))
                return false;
        return true;
    }

    ChartLayout::Rect Box;
    std::size_t WordsPerRow = 0;
    std::size_t TileWords = 0;  // a row of tiles' words
    std::vector<std::uint64_t> Bits;
    std::vector<std::uint32_t> Last;
    std::vector<std::uint64_t> Tiles;  // a bit a tile, set once it is known to be opaque
};

// s + d (1 - a), s premultiplied so that no channel overflows, two channels
// at a time, each divided by 255 with rounding; d's top byte is kept.
std::uint32_t Over(std::uint32_t s, std::uint32_t d)
{
    const std::uint32_t Rest = 255 - (s >> 24);
    std::uint32_t rb = (d & 0xFF00FF) * Rest + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    std::uint32_t g = (d & 0x00FF00) * Rest + 0x008000;
    g = ((g + ((g >> 8) & 0x00FF00)) >> 8) & 0x00FF00;
    return (d & 0xFF000000) + (s & 0xFFFFFF) + rb + g;
}

// A partly covered part of a place's stamp that shows: place k of the
// band's, run r and part i of its stamp.
struct Shown {
    std::uint32_t k;
    std::uint32_t r;
    std::uint32_t i;
};

// What a thread keeps from band to band.
struct BandWork {
    OpaqueMask Mask;
    std::vector<Shown> Showing;  // last place first
};

// The words of stamp s from column x of the target on, in row Row of s.
const std::uint32_t* WordsAt(const Stamp& s, const StampAt& At, int Row, int x)
{
    return s.Words.data() + std::size_t(Row) * std::size_t(s.Side) + std::size_t(x - At.Left);
}

// Part p of a run cut to c (a span of the same row).
Span PartOf(const StampAt& At, const Stamp::Part& p, const Span& c)
{
    return {c.y, std::max(At.Left + p.First, c.x0), std::min(At.Left + p.Last, c.x1)};
}

// LayStamps within one band of rows, for the places In (indices into
// Order, rising) that reach into it.
void LayBand(std::uint32_t* Pixels, int Stride, const ChartLayout::Rect& Band, std::span<const Stamp> Stamps,
             std::span<const StampAt> Order, std::span<const std::uint32_t> In, BandWork& Work)
{
    OpaqueMask& Mask = Work.Mask;
    Mask.Reset(Band);

    // From the last place to the first: the opaque pixels that no later
    // stamp covers, written, and which partly covered parts have a pixel
    // that no later stamp covers. A place whose whole square lies on opaque
    // pixels within the band is passed over at once, and so are the rows
    // above the first of its square's rows of tiles that are not all known
    // to be opaque, and a run that lies on opaque pixels; that is most of
    // them inside a crowd.
    Work.Showing.clear();
    for (std::size_t k = In.size(); k-- > 0;) {
        const StampAt& At = Order[In[k]];
        const Stamp& s = Stamps[At.Image];
        const int From = Mask.OpaqueTo({At.Left, At.Top, s.Side, s.Side});
        const int To = std::min(At.Top + s.Side - 1, Band.Bottom());
        if (From > To)
            continue;
        const auto First = std::partition_point(s.Rows.begin(), s.Rows.end(),
                                                [&](const Stamp::Row& Line) { return At.Top + Line.Row < From; });
        for (auto Line = First; Line != s.Rows.end() && At.Top + Line->Row <= To; ++Line) {
            // A row whose runs all lie on opaque pixels is hidden: one test
            // of the span from its first run to its last finds it.
            const Span h = Cut(At, {Line->Row, Line->First, Line->Last}, Band);
            if (h.x0 > h.x1 || Mask.Opaque(h.x0, h.x1, h.y))
                continue;
            std::uint32_t* Row = Pixels + std::ptrdiff_t(h.y) * Stride;
            for (std::size_t r = Line->Runs; r < Line->Runs + Line->Count; ++r) {
                const Span c = Cut(At, s.Runs[r], Band);
                if (c.x0 > c.x1 || (Line->Count > 1 && Mask.Opaque(c.x0, c.x1, c.y)))
                    continue;
                for (std::size_t i = s.PartsOf[r]; i < s.PartsOf[r + 1]; ++i) {
                    const Span p = PartOf(At, s.Parts[i], c);
                    if (p.x0 > p.x1)
                        continue;
                    if (s.Parts[i].Solid) {
                        Mask.Set(p.x0, p.x1, p.y, std::uint32_t(k), WordsAt(s, At, Line->Row, p.x0), Row + p.x0);
                    } else if (!Mask.Opaque(p.x0, p.x1, p.y)) {
                        Work.Showing.push_back({std::uint32_t(k), std::uint32_t(r), std::uint32_t(i)});
                    }
                }
            }
        }
    }

    // From the first to the last: each pixel of the partly covered parts
    // that show, unless a later stamp is opaque there.
    for (std::size_t j = Work.Showing.size(); j-- > 0;) {
        const auto [k, r, i] = Work.Showing[j];
        const StampAt& At = Order[In[k]];
        const Stamp& s = Stamps[At.Image];
        const Span p = PartOf(At, s.Parts[i], Cut(At, s.Runs[r], Band));
        const std::uint32_t* Words = WordsAt(s, At, s.Runs[r].Row, p.x0);
        std::uint32_t* Row = Pixels + std::ptrdiff_t(p.y) * Stride + p.x0;
        const std::uint32_t* Owner = Mask.Owners(p.x0, p.y);
        for (std::size_t x = 0; x <= std::size_t(p.x1 - p.x0); ++x)
            if (Owner[x] <= k + 1)
                Row[x] = Over(Words[x], Row[x]);
    }
}

} // namespace

Stamp MakeStamp(int Side, std::vector<std::uint32_t> Words)
{
    Stamp s;
    s.Side = Side;
    s.Words = std::move(Words);
    s.Runs = RunsOf(Side, s.Words, [](std::uint32_t w) { return (w >> 24) != 0; });
    s.PartsOf.push_back(0);
    for (std::size_t r = 0; r < s.Runs.size(); ++r) {
        const Stamp::Run& Run = s.Runs[r];
        if (s.Rows.empty() || s.Rows.back().Row != Run.Row)
            s.Rows.push_back({Run.Row, Run.First, Run.Last, r, 0});
        s.Rows.back().Last = Run.Last;
        ++s.Rows.back().Count;
        const std::uint32_t* Row = s.Words.data() + std::size_t(Run.Row) * std::size_t(Side);
        const auto Solid = [&](int x) { return (Row[x] >> 24) == 0xFF; };
        for (int x = Run.First; x <= Run.Last;) {
            int Last = x;
            while (Last < Run.Last && Solid(Last + 1) == Solid(x))
                ++Last;
            s.Parts.push_back({x, Last, Solid(x)});
            x = Last + 1;
        }
        s.PartsOf.push_back(s.Parts.size());
    }
    return s;
}

void LayStamps(std::uint32_t* Pixels, int Stride, const ChartLayout::Rect& Clip, std::span<const Stamp> Stamps,
               std::span<const StampAt> Order)
{
    if (!Pixels || Clip.Empty() || Order.empty())
        return;
    int Left = Clip.Right() + 1, Top = Clip.Bottom() + 1, Right = Clip.Left - 1, Bottom = Clip.Top - 1;
    for (const StampAt& At : Order) {
        const int Side = Stamps[At.Image].Side;
        Left = std::min(Left, At.Left);
        Top = std::min(Top, At.Top);
        Right = std::max(Right, At.Left + Side - 1);
        Bottom = std::max(Bottom, At.Top + Side - 1);
    }
    Left = std::max(Left, Clip.Left);
    Top = std::max(Top, Clip.Top);
    Right = std::min(Right, Clip.Right());
    Bottom = std::min(Bottom, Clip.Bottom());
    if (Left > Right || Top > Bottom)
        return;
    // Bands of rows keep the masks small and in cache whatever the size, and
    // are laid on all cores, each band's rows by one thread. A crowd of a few
    // hundred rows makes several bands a thread, so that a thread that has
    // finished a light band takes another instead of waiting for a heavy
    // one; a stamp still spans few bands.
    constexpr int BandRows = 64;
    const int Bands = (Bottom - Top) / BandRows + 1;
    // Each band's places in order, found in one pass over them all: the
    // counts of the bands' places, then the places, band by band.
    const auto BandsOf = [&](const StampAt& At) {
        const int Side = Stamps[At.Image].Side;
        if (At.Top > Bottom || At.Top + Side <= Top || At.Left > Right || At.Left + Side <= Left)
            return std::pair{1, 0};
        return std::pair{(std::max(At.Top, Top) - Top) / BandRows,
                         (std::min(At.Top + Side - 1, Bottom) - Top) / BandRows};
    };
    std::vector<std::size_t> Starts(std::size_t(Bands) + 1, 0);
    for (const StampAt& At : Order) {
        const auto [b0, b1] = BandsOf(At);
        for (int b = b0; b <= b1; ++b)
            ++Starts[std::size_t(b) + 1];
    }
    std::partial_sum(Starts.begin(), Starts.end(), Starts.begin());
    std::vector<std::uint32_t> Places(Starts.back());
    {
        std::vector<std::size_t> End(Starts.begin(), Starts.end() - 1);
        for (std::size_t i = 0; i < Order.size(); ++i) {
            const auto [b0, b1] = BandsOf(Order[i]);
            for (int b = b0; b <= b1; ++b)
                Places[End[std::size_t(b)]++] = std::uint32_t(i);
        }
    }
    std::atomic<int> Next{0};
    RunOnThreads(0, [&] {
        BandWork Work;
        for (int b = Next++; b < Bands; b = Next++) {
            const int BandTop = Top + b * BandRows;
            const ChartLayout::Rect Band{Left, BandTop, Right - Left + 1, std::min(BandRows, Bottom - BandTop + 1)};
            const std::span<const std::uint32_t> In =
                std::span(Places).subspan(Starts[std::size_t(b)], Starts[std::size_t(b) + 1] - Starts[std::size_t(b)]);
            if (!In.empty())
                LayBand(Pixels, Stride, Band, Stamps, Order, In, Work);
        }
    });
}

} // namespace diagram
