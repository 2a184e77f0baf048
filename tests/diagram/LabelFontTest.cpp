// The chart's face: Liberation Sans opened from its file draws exactly what
// fontconfig's "Arial" draws, and whatever the file cannot stand for goes to
// fontconfig.
#include "diagram/LabelFont.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using diagram::FontFace;

// The caller owns the reference that cairo returns, and it is handed straight to the FontFace.
FontFace Toy(const char* Family)
{
    return FontFace(cairo_toy_font_face_create(Family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL));
}

// Text drawn with a face as the renderer draws it: hinted with whole-pixel
// advances for a raster, unhinted otherwise; the pixels and the advance.
struct Drawn {
    // The raster's bytes, row by row over the full stride.
    std::vector<unsigned char> Pixels;
    double Advance = 0;
};

// Only borrows the face, which the caller must keep alive during the call. Two results can be
// compared byte for byte because all else, from the size of the raster to the text's origin, is
// the same for equal arguments.
Drawn Draw(cairo_font_face_t* Face, const char* Text, double Pixels, bool Hinted)
{
    const int Width = 400, Height = 40;
    cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
    cairo_t* cr = cairo_create(Surface);
    // A new image surface starts out all zero, which shows as black here, so black text needs a
    // white ground.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_font_face(cr, Face);
    cairo_set_font_size(cr, Pixels);
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(Options, Hinted ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(Options, Hinted ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, Options);
    cairo_font_options_destroy(Options);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 2.25, 28.5);
    cairo_show_text(cr, Text);
    cairo_text_extents_t Extents;
    cairo_text_extents(cr, Text, &Extents);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(Surface);
    const unsigned char* Data = cairo_image_surface_get_data(Surface);
    Drawn Result;
    // Copies the pixels, since Data belongs to the surface and is gone once that is destroyed.
    Result.Pixels.assign(Data, Data + static_cast<std::size_t>(cairo_image_surface_get_stride(Surface)) * Height);
    Result.Advance = Extents.x_advance;
    cairo_destroy(cr);
    cairo_surface_destroy(Surface);
    return Result;
}

TEST(LabelFont, TheCarriedFaceDrawsWhatFontconfigsArialDraws)
{
    const FontFace Carried = diagram::LabelFace("Arial");
    // Stops the test here if the face came from fontconfig, as the comparisons below would then
    // only set fontconfig's Arial against itself.
    ASSERT_EQ(cairo_font_face_get_type(Carried.get()), CAIRO_FONT_TYPE_FT) << "opened from its file";
    const FontFace Arial = Toy("Arial");
    const FontFace Liberation = Toy("Liberation Sans");
    struct Case {
        const char* Text;
        double Pixels;
        bool Hinted;
    };
    // Between them the cases take in both hinting modes, whole and fractional sizes, characters
    // beyond ASCII and pairs that kerning may draw together.
    for (const Case& c : {Case{"0.05 0.8 520 x y", 11, true}, Case{"u\u2032 v\u2032 \u2265 6500 K", 11, false},
                          Case{"D65 Ægir (0.3127, 0.3290)", 23, true}, Case{"AVAW To 2700 K", 17.5, false}}) {
        const Drawn Expected = Draw(Arial.get(), c.Text, c.Pixels, c.Hinted);
        for (const char* Family : {"Arial", "Liberation Sans"}) {
            // The temporary face lives until the end of this full expression, so the pointer from
            // get() holds throughout Draw.
            const Drawn Got = Draw(diagram::LabelFace(Family).get(), c.Text, c.Pixels, c.Hinted);
            EXPECT_EQ(Got.Advance, Expected.Advance) << Family << ": " << c.Text;
            EXPECT_TRUE(Got.Pixels == Expected.Pixels) << Family << ": " << c.Text;
        }
        // Checks the ground the test stands on: fontconfig here must answer Arial with Liberation
        // Sans. If this fails too, look at the machine's fonts before the label face.
        EXPECT_TRUE(Draw(Liberation.get(), c.Text, c.Pixels, c.Hinted).Pixels == Expected.Pixels) << c.Text;
    }
}

TEST(LabelFont, WhatTheFileCannotStandForGoesToFontconfig)
{
    // Another family, or no readable file: fontconfig's own face.
    EXPECT_EQ(cairo_font_face_get_type(diagram::LabelFace("DejaVu Serif").get()), CAIRO_FONT_TYPE_TOY);
    for (const std::string& File : {std::string(), std::string("/nonexistent/LiberationSans-Regular.ttf")})
        EXPECT_EQ(cairo_font_face_get_type(diagram::OpenLabelFace("Arial", File).get()), CAIRO_FONT_TYPE_TOY) << File;
    const FontFace Serif = diagram::LabelFace("DejaVu Serif");
    const FontFace Arial = diagram::LabelFace("Arial");
    // The toy type alone does not tell which family was asked for; different pixels show that the
    // serif name was not answered with the Arial face.
    EXPECT_FALSE(Draw(Serif.get(), "Serif 123", 20, true).Pixels == Draw(Arial.get(), "Serif 123", 20, true).Pixels);
}

} // namespace
