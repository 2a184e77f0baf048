// cairo's surfaces and contexts held as owners: destroyed with the owner.
#pragma once

#include <cairo.h>

#include <memory>

namespace diagram {

struct DestroySurface {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct DestroyContext {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, DestroySurface>;
using Context = std::unique_ptr<cairo_t, DestroyContext>;

} // namespace diagram
