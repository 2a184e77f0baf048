#include "diagram/LabelFont.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace diagram {

void ReleaseFace::operator()(cairo_font_face_t* Face) const { cairo_font_face_destroy(Face); }

namespace {

// Families whose face is Liberation Sans.
bool IsLiberationSans(const std::string& Family)
{
    return Family == "Arial" || Family == "Liberation Sans";
}

// The face of a font file; null if the file cannot be read.
FontFace FileFace(const std::string& File)
{
    if (File.empty() || access(File.c_str(), R_OK) != 0)
        return nullptr;
    // A pattern naming a file opens that file: cairo matches nothing against
    // fontconfig's configuration for it. The renderer states the hinting and
    // the antialiasing in its own font options.
    FcPattern* Pattern = FcPatternCreate();
    if (!Pattern)
        return nullptr;
    FcPatternAddString(Pattern, FC_FILE, reinterpret_cast<const FcChar8*>(File.c_str()));
    FcPatternAddInteger(Pattern, FC_INDEX, 0);
    FontFace Face(cairo_ft_font_face_create_for_pattern(Pattern));
    FcPatternDestroy(Pattern);
    if (cairo_font_face_status(Face.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return Face;
}

FontFace SystemFace(const std::string& Family)
{
    return FontFace(
        cairo_toy_font_face_create(Family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL));
}

} // namespace

FontFace OpenLabelFace(const std::string& Family, const std::string& File)
{
    FontFace Face = IsLiberationSans(Family) ? FileFace(File) : nullptr;
    return Face ? std::move(Face) : SystemFace(Family);
}

FontFace LabelFace(const std::string& Family)
{
    // Opened once, kept for the process's life.
    static cairo_font_face_t* const Carried = FileFace(LABEL_FONT_FILE).release();
    if (Carried && IsLiberationSans(Family))
        return FontFace(cairo_font_face_reference(Carried));
    return SystemFace(Family);
}

void LoadFontConfiguration() { FcInit(); }

} // namespace diagram
