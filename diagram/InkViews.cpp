/*
 * Splits the drawing of many things into groups that share no pixels, so that threads can write to
 * one picture without locks. Each ink is rounded out to whole pixels, and groups whose boxes meet
 * are merged until all are apart. Each thread then takes the next group from a shared counter and
 * draws its things in turn through a cairo surface laid over that part of the target's memory.
 */
#include "diagram/InkViews.h"

#include "base/Parallel.h"
#include "diagram/CairoHandles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace diagram {

namespace {

// Things drawn onto one view, and the pixels it covers (right and bottom
// exclusive).
struct Group {
    int Left, Top, Right, Bottom;
    std::vector<std::size_t> Things;
};

// The groups of things whose inks meet, merged until no two groups' pixels
// meet.
std::vector<Group> Groups(std::span<const PixelRect> Inks, int Width, int Height)
{
    std::vector<Group> All;
    for (std::size_t i = 0; i < Inks.size(); ++i) {
        const PixelRect& r = Inks[i];
        // Clamps before the conversion, so a far-off edge cannot overflow int. Floor and ceil
        // round outward: an ink from 2.3 to 5.1 covers columns 2 up to, not including, 6.
        const auto Pixel = [](double v, int High) { return int(std::clamp(v, 0.0, double(High))); };
        const int Left = Pixel(std::floor(r.Left), Width), Top = Pixel(std::floor(r.Top), Height);
        const int Right = Pixel(std::ceil(r.Right), Width), Bottom = Pixel(std::ceil(r.Bottom), Height);
        if (Left < Right && Top < Bottom)
            All.push_back({Left, Top, Right, Bottom, {i}});
    }
    // A merged box may meet a group already passed over, hence another pass. Take A with columns
    // 0-4, rows 0-4, B with 2-8, 6-9 and C with 3-6, 3-7: A misses B, then merges with C into 0-6,
    // 0-7, which now meets B.
    for (bool Merged = true; Merged;) {
        Merged = false;
        std::sort(All.begin(), All.end(), [](const Group& a, const Group& b) { return a.Left < b.Left; });
        for (std::size_t a = 0; a < All.size(); ++a)
            for (std::size_t b = a + 1; b < All.size() && All[b].Left < All[a].Right;) {
                Group &g = All[a], &h = All[b];
                if (h.Top < g.Bottom && g.Top < h.Bottom) {
                    g.Left = std::min(g.Left, h.Left);
                    g.Top = std::min(g.Top, h.Top);
                    g.Right = std::max(g.Right, h.Right);
                    g.Bottom = std::max(g.Bottom, h.Bottom);
                    g.Things.insert(g.Things.end(), h.Things.begin(), h.Things.end());
                    // The next group moves into place b, so b stays put; the loop's test then uses
                    // the widened right edge.
                    All.erase(All.begin() + std::ptrdiff_t(b));
                    Merged = true;
                } else {
                    ++b;
                }
            }
    }
    // Merging appends numbers out of order; sorting restores the order in which overlapping things
    // must be painted.
    for (Group& g : All)
        std::sort(g.Things.begin(), g.Things.end());
    return All;
}

} // namespace

void DrawInViews(cairo_surface_t* Target, std::span<const PixelRect> Inks,
                 const std::function<void(cairo_t*, std::size_t)>& Draw, int Threads)
{
    cairo_surface_flush(Target);
    unsigned char* const Pixels = cairo_image_surface_get_data(Target);
    if (!Pixels)
        return;
    const int Stride = cairo_image_surface_get_stride(Target);
    const cairo_format_t Format = cairo_image_surface_get_format(Target);
    const int Bytes = Format == CAIRO_FORMAT_ARGB32 || Format == CAIRO_FORMAT_RGB24 ? 4 : 0;
    if (Bytes == 0)
        return;  // the pictures here are words of 32 bits
    const std::vector<Group> All =
        Groups(Inks, cairo_image_surface_get_width(Target), cairo_image_surface_get_height(Target));

    if (All.empty())
        return;
    const int Cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> Next{0};
    RunOnThreads(int(std::min<std::size_t>(All.size(), std::size_t(Threads <= 0 ? Cores : Threads))), [&] {
        for (std::size_t k = Next++; k < All.size(); k = Next++) {
            const Group& g = All[k];
            // The view keeps the target's stride, so each of its rows lands in the matching row of
            // the whole picture.
            const Surface View(cairo_image_surface_create_for_data(
                Pixels + std::ptrdiff_t(g.Top) * Stride + std::ptrdiff_t(g.Left) * Bytes, Format, g.Right - g.Left,
                g.Bottom - g.Top, Stride));
            const Context c(cairo_create(View.get()));
            for (const std::size_t i : g.Things) {
                cairo_save(c.get());
                // Lets Draw use the target's coordinates: with g.Left = 100, x = 103 falls in the
                // view's column 3.
                cairo_translate(c.get(), -g.Left, -g.Top);
                Draw(c.get(), i);
                cairo_restore(c.get());
            }
            cairo_surface_flush(View.get());
        }
    });
    // The views wrote to the memory without Target's knowledge, so cairo must be told before it
    // uses the surface again.
    cairo_surface_mark_dirty(Target);
}

} // namespace diagram
