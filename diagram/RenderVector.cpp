// The vector files: an SVG or PDF surface that hands its bytes to the
// caller's sink, finished with the reason when it fails.
#include "diagram/RendererInternals.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace diagram::RendererInternals {

// The surface keeps Stream's address as the closure for each write, so Stream must not move or die
// before the surface is finished. A failed creation still returns a surface, in an error state
// that a context made on it takes over.
Surface OpenVectorSurface(VectorFormat Format, int Size, VectorSink& Stream)
{
    const cairo_write_func_t Write = [](void* Closure, const unsigned char* Data, unsigned int Length) {
        auto* S = static_cast<VectorSink*>(Closure);
        // Refused is tested first, so Out is not called again after a refusal even if cairo goes
        // on writing.
        if (S->Refused || !(*S->Out)(Data, Length)) {
            S->Refused = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    };
    Surface Target(Format == VectorFormat::Svg ? cairo_svg_surface_create_for_stream(Write, &Stream, Size, Size)
                                               : cairo_pdf_surface_create_for_stream(Write, &Stream, Size, Size));
    // The metadata call is valid for PDF surfaces only; on an SVG one it would set an error.
    if (Format == VectorFormat::Pdf)
        cairo_pdf_surface_set_metadata(Target.get(), CAIRO_PDF_METADATA_CREATOR, "Ostrival");
    return Target;
}

std::string MarkersMemoryMessage(const Diagram& What, VectorFormat Format, int Size)
{
    std::size_t Markers = 0;
    for (const PointLayer& Layer : What.Data.Points)
        Markers += Layer.Points.size();
    // Without markers the picture's size is named instead: 1024 gives 4 MiB.
    if (Markers == 0)
        return MemoryMessage(Size, Size);
    char Text[160];
    std::snprintf(Text, sizeof Text, "not enough memory for the %zu markers of a %d \u00d7 %d %s picture (a vector "
                  "picture keeps every marker until it is written)", Markers, Size, Size,
                  Format == VectorFormat::Svg ? "SVG" : "PDF");
    return Text;
}

bool FinishVectorSurface(cairo_surface_t* Target, const VectorSink& Stream, const Diagram& What, VectorFormat Format,
                         int Size)
{
    // Finishing can still write through the sink, so Refused and the status are read only
    // afterwards.
    cairo_surface_finish(Target);
    const cairo_status_t Status = cairo_surface_status(Target);
    // Tested before the status, where a refusal can show as a write error and would be thrown
    // below.
    if (Stream.Refused)
        return false;
    if (Status == CAIRO_STATUS_NO_MEMORY)
        throw RenderError(MarkersMemoryMessage(What, Format, Size));
    if (Status != CAIRO_STATUS_SUCCESS)
        throw RenderError(cairo_status_to_string(Status));
    return true;
}

} // namespace diagram::RendererInternals
