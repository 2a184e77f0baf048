// Things drawn onto views of a picture on several threads give the picture
// that drawing every thing in turn onto the whole gives, byte for byte:
// things that overlap (in an order that shows, as their colours are half
// transparent), chains of overlaps, things across the picture's edges.
#include "diagram/InkViews.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct Thing {
    double X, Y;  // the text's origin
    double Red, Green, Blue;
    const char* Text;
};

constexpr double Size = 15, Halo = 5;

// A thing: its text over a half-transparent halo, and a half-transparent
// ring around its origin.
void DrawThing(cairo_t* c, const Thing& t)
{
    cairo_select_font_face(c, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(c, Size);
    cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(c, t.X, t.Y);
    cairo_text_path(c, t.Text);
    cairo_set_source_rgba(c, t.Blue, t.Red, t.Green, 0.6);
    cairo_set_line_width(c, Halo);
    cairo_stroke(c);
    cairo_move_to(c, t.X, t.Y);
    cairo_set_source_rgba(c, t.Red, t.Green, t.Blue, 0.8);
    cairo_show_text(c, t.Text);
    cairo_arc(c, t.X, t.Y, 6.3, 0, 6.283185307179586);
    cairo_set_line_width(c, 2.5);
    cairo_stroke(c);
}

// Every pixel the thing may touch: its text's extents, the halo, the ring
// and a pixel of antialiasing.
diagram::PixelRect InkOf(cairo_t* Measure, const Thing& t)
{
    cairo_select_font_face(Measure, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(Measure, Size);
    cairo_text_extents_t e;
    cairo_text_extents(Measure, t.Text, &e);
    const double m = Halo / 2 + 2;
    return {std::min(t.X + e.x_bearing, t.X - 8) - m, std::min(t.Y + e.y_bearing, t.Y - 8) - m,
            std::max(t.X + e.x_bearing + e.width, t.X + 8) + m, std::max(t.Y + e.y_bearing + e.height, t.Y + 8) + m};
}

TEST(InkViews, DrawTheSamePictureAsDrawingEveryThingInTurn)
{
    constexpr int Width = 240, Height = 180;
    std::minstd_rand Random(11);
    const auto Uniform = [&](double Low, double High) {
        return Low + (High - Low) * double(Random() - Random.min()) / double(Random.max() - Random.min());
    };
    std::vector<Thing> Things;
    const char* Texts[] = {"p12", "Wg8", "ä°x", "0.31"};
    for (int i = 0; i < 70; ++i)  // crowded: many meet, some in chains, some across the edges
        Things.push_back({Uniform(-20, Width + 5), Uniform(-5, Height + 15), Uniform(0, 1), Uniform(0, 1),
                          Uniform(0, 1), Texts[i % 4]});
    for (int i = 0; i < 6; ++i)  // a row in which each meets the next
        Things.push_back({20.0 + 22 * i, 100.0, 1.0 - 0.15 * i, 0.2, 0.15 * i, Texts[i % 4]});

    std::vector<std::uint32_t> Background(std::size_t(Width) * Height);
    for (std::uint32_t& p : Background)
        p = std::uint32_t(Random());
    const auto Picture = [&](std::vector<std::uint32_t>& Pixels) {
        Pixels = Background;
        return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Pixels.data()),
                                                   CAIRO_FORMAT_RGB24, Width, Height, Width * 4);
    };

    std::vector<std::uint32_t> Expected;
    cairo_surface_t* Whole = Picture(Expected);
    cairo_t* c = cairo_create(Whole);
    std::vector<diagram::PixelRect> Inks;
    for (const Thing& t : Things) {
        cairo_save(c);
        Inks.push_back(InkOf(c, t));
        DrawThing(c, t);
        cairo_restore(c);
    }
    cairo_surface_flush(Whole);
    cairo_destroy(c);
    cairo_surface_destroy(Whole);
    ASSERT_NE(Expected, Background);

    for (const int Threads : {1, 2, 4}) {
        std::vector<std::uint32_t> Got;
        cairo_surface_t* Target = Picture(Got);
        diagram::DrawInViews(
            Target, Inks, [&](cairo_t* v, std::size_t i) { DrawThing(v, Things[i]); }, Threads);
        cairo_surface_destroy(Target);
        int Wrong = 0;
        for (std::size_t i = 0; i < Got.size(); ++i)
            if ((Got[i] & 0xFFFFFF) != (Expected[i] & 0xFFFFFF) && ++Wrong <= 3)
                ADD_FAILURE() << Threads << " threads: pixel (" << i % Width << ", " << i / Width << ") " << std::hex
                              << Got[i] << " not " << Expected[i];
        EXPECT_EQ(0, Wrong) << Threads << " threads";
    }
}

} // namespace
