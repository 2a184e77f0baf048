// Little CMS objects owned as unique_ptrs: a profile, a transform, a tone
// curve and a multilingual text, each freed by its own function. For the
// files that use Little CMS (the colour profile the pictures carry, the
// device colours of the user's files); lcms2.h must be on their include
// path.
#pragma once

#include <lcms2.h>

#include <memory>

namespace lcms {

struct ProfileCloser {
    void operator()(void* Profile) const noexcept { cmsCloseProfile(Profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* Transform) const noexcept { cmsDeleteTransform(Transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

struct CurveDeleter {
    void operator()(cmsToneCurve* Curve) const noexcept { cmsFreeToneCurve(Curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveDeleter>;

struct TextDeleter {
    void operator()(cmsMLU* Text) const noexcept { cmsMLUfree(Text); }
};
using Text = std::unique_ptr<cmsMLU, TextDeleter>;

} // namespace lcms
