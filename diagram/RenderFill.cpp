// The fill on a vector page: the plot area's pixels, drawn as a raster's
// fill is, placed as one image.
#include "diagram/ColourProfile.h"
#include "diagram/RendererInternals.h"

#include "diagram/PictureEncoders.h"

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace diagram::RendererInternals {

// Renders the fill into a pixel buffer the size of the plot area, then paints that buffer through
// cairo as one image at the plot's corner. The surface kept in Kept.Sources only refers to the
// pixels owned by FillMemory, so the caller must keep FillMemory alive for as long as cairo may
// read the surface. A fine fill is clipped to the path from LocusPath; other fills are painted
// unclipped. With no fill or an empty plot nothing changes, and failed memory or a failed surface
// throws RenderError.
void DrawVectorFill(cairo_t* cr, const Diagram& What, const Geometry& G, VectorFormat Format, int Size,
                    PixelMemory& FillMemory, TargetKeep& Kept)
{
    const ChartLayout::Rect& Plot = G.Plot();
    if (What.Fill != FillKind::None && !Plot.Empty()) {
        const bool Fine = What.Fill == FillKind::Fine;
        FillMemory = AllocatePixels(std::size_t(Plot.Width) * std::size_t(Plot.Height));
        std::uint32_t* const Memory = FillMemory.get();
        if (!Memory || !Kept.HoldCopyRoom(std::size_t(Plot.Width) * std::size_t(Plot.Height)))
            throw RenderError(MemoryMessage(Size, Size));
        // Zero is fully transparent in ARGB32, so pixels that DrawFill leaves alone let the page
        // show through.
        std::fill(Memory, Memory + std::size_t(Plot.Width) * std::size_t(Plot.Height), Fine ? 0xFF000000u : 0u);
        // The buffer starts at the plot's corner: with Plot.Left at 60, page x 60 is column 0. G
        // keeps the page position for the clip and the placement below.
        Geometry Local = G;
        Local.Axes.Plot.Left = 0;
        Local.Axes.Plot.Top = 0;
        DrawFill(What, Local, {Memory, Plot.Width, Plot.Height, Plot.Width});
        cairo_surface_t* const Image =
            Kept.Sources
                .emplace_back(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Memory),
                                                                  Fine ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                                  Plot.Width, Plot.Height, Plot.Width * 4))
                .get();
        if (cairo_surface_status(Image) != CAIRO_STATUS_SUCCESS)
            throw RenderError(MemoryMessage(Size, Size));
        if (Fine && Format == VectorFormat::Svg) {
            auto Png = std::make_unique<std::vector<unsigned char>>();
            const bool Encoded = WritePng({Memory, Plot.Width, Plot.Height, Plot.Width},
                                          [&Png](const void* Bytes, std::size_t Count) {
                                              const auto* b = static_cast<const unsigned char*>(Bytes);
                                              Png->insert(Png->end(), b, b + Count);
                                              return true;
                                          },
                                          0, ProfileOf(What));
            // Without it (it cannot fail for a picture that exists), cairo
            // encodes the image itself.
            if (Encoded && cairo_surface_set_mime_data(Image, CAIRO_MIME_TYPE_PNG, Png->data(), Png->size(),
                                                       [](void* Data) {
                                                           // Cairo runs this when it drops the data. The
                                                           // unique_ptr lets go only once attaching has
                                                           // succeeded, so a failure still frees the vector.
                                                           delete static_cast<std::vector<unsigned char>*>(Data);
                                                       },
                                                       Png.get()) == CAIRO_STATUS_SUCCESS)
                Png.release();
        }
        cairo_save(cr);
        if (Fine) {
            LocusPath(cr, What, G);
            cairo_clip(cr);
        }
        cairo_set_source_surface(cr, Image, Plot.Left, Plot.Top);
        // The filter belongs to the current source pattern, so it must be set after the source.
        cairo_pattern_set_filter(cairo_get_source(cr), Fine ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

} // namespace diagram::RendererInternals
