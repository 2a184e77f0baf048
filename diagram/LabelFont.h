#pragma once

// The face the chart's text is drawn in.

#include <memory>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace diagram {

struct ReleaseFace {
    void operator()(cairo_font_face_t* Face) const;
};
using FontFace = std::unique_ptr<cairo_font_face_t, ReleaseFace>;

// The face for a family. "Arial" (the chart's family) and "Liberation Sans"
// open the Liberation Sans file the build found (LABEL_FONT_FILE), the face
// that Debian's fontconfig gives for "Arial" (its metric-compatible alias):
// so the window and every command line draw the same glyphs on every
// machine, and none of them waits for fontconfig to read the system's whole
// configuration (some fifty files and the caches of every font, about 20 ms,
// as long as a small export takes). Any other family, or a machine without
// that file, goes through fontconfig as usual. Safe on any thread.
FontFace LabelFace(const std::string& Family);

// The same with the file given (empty: none), each call opening it anew.
FontFace OpenLabelFace(const std::string& Family, const std::string& File);

// Loads fontconfig's configuration of the system's fonts, which the families
// other than the chart's own resolve through and which Qt's widgets read: a
// caller that will need it soon may load it first on a thread of its own.
void LoadFontConfiguration();

} // namespace diagram
