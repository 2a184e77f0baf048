#include "colour/Planes.h"

#include "base/Names.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 3> Names{"xy", "uv", "upvp"};

} // namespace

std::optional<PlaneId> PlaneByName(std::string_view Name) noexcept
{
    const auto i = NameIndex(Names, Name);
    return i ? std::optional(static_cast<PlaneId>(*i)) : std::nullopt;
}

std::span<const std::string_view> PlaneNames() noexcept
{
    return Names;
}

std::string_view PlaneName(PlaneId Plane) noexcept
{
    return Names[static_cast<std::size_t>(Plane)];
}

PlaneAxes PlaneAxisNames(PlaneId Plane) noexcept
{
    switch (Plane) {
    case PlaneId::UV:
        return {"u", "v"};
    case PlaneId::UPVP:
        return {"u\u2032", "v\u2032"};
    case PlaneId::XY:
        break;
    }
    return {"x", "y"};
}

std::string_view PlaneTitle(PlaneId Plane) noexcept
{
    switch (Plane) {
    case PlaneId::UV:
        return "CIE 1960 uv";
    case PlaneId::UPVP:
        return "CIE 1976 u\u2032v\u2032";
    case PlaneId::XY:
        break;
    }
    return "CIE 1931 xy";
}

// The spectral loci of the CIE 1931 2°, CIE 1964 10°, CIE 2012 2° and CIE 2012
// 10° observers (data/*.csv, every nanometre tabulated) reach at most
//   x 0.7347, y 0.8406;  u 0.6234, v 0.3923;  u' 0.6234, v' 0.5885
// (the largest x and u are the 1931 observer's at 767 nm) and at least 0.0013
// on every axis. A diagram's picture is square and its scales equal: xy shows
// 0..0.85 on both axes, as the window's chart; uv and u'v' show 0..0.7 on
// both, which holds every locus with at least 0.07 to spare.
PlaneView DefaultView(PlaneId Plane) noexcept
{
    switch (Plane) {
    case PlaneId::UV:
    case PlaneId::UPVP:
        return {0.0, 0.7, 0.0, 0.7};
    case PlaneId::XY:
        break;
    }
    return {0.0, 0.85, 0.0, 0.85};
}
