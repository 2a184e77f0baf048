/*
 * Holds the observers in one constant table where an entry's position equals its ObserverId value,
 * so ids become indexes by a cast and names are matched by position. Row lookups go through
 * DescribeObserver, which asserts the id, and chromaticities are computed from those rows. The
 * loci of all observers are filled together on first use, then shared by reference.
 */
#include "colour/Observer.h"

#include "base/Assert.h"
#include "base/Names.h"

#include <array>
#include <vector>

namespace {

using namespace ColorMatchingFunctions;

// A new or moved entry needs the same change in ObserverId, and SpectralLocus repeats the size 4.
constexpr std::array<ObserverDescriptor, 4> Observers{{
    {ObserverId::CIE1931_2, "cie1931-2", "CIE 1931 2° standard observer", "CIE 1931 2° observer", FirstWavelength,
     LastWavelength, CIE1931_2deg},
    {ObserverId::CIE1964_10, "cie1964-10", "CIE 1964 10° standard observer", "CIE 1964 10° observer", FirstWavelength,
     LastWavelength, CIE1964_10deg},
    {ObserverId::CIE2012_2, "cie2012-2", "CIE 2012 2° observer (CIE 170-2)", "CIE 2012 2° observer",
     CIE2012FirstWavelength, LastWavelength, CIE2012_2deg},
    {ObserverId::CIE2012_10, "cie2012-10", "CIE 2012 10° observer (CIE 170-2)", "CIE 2012 10° observer",
     CIE2012FirstWavelength, LastWavelength, CIE2012_10deg},
}};

} // namespace

std::span<const ObserverDescriptor> AllObservers()
{
    return Observers;
}

const ObserverDescriptor& DescribeObserver(ObserverId Observer)
{
    const auto Index = static_cast<std::size_t>(Observer);
    // A negative id casts to a huge unsigned value, so this single comparison rejects it too.
    OSTRIVAL_ASSERT(Index < Observers.size());
    return Observers[Index];
}

std::optional<ObserverId> ObserverByName(std::string_view Name)
{
    const auto i = NameIndex(ObserverNames(), Name);
    return i ? std::optional(Observers[*i].Id) : std::nullopt;
}

std::span<const std::string_view> ObserverNames()
{
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array<std::string_view, Observers.size()> Names = [] {
        std::array<std::string_view, Observers.size()> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = Observers[i].Name;
        return n;
    }();
    return Names;
}

ColorMatchingTriple ObserverRow(ObserverId Observer, TWavelength Wavelength)
{
    const ObserverDescriptor& d = DescribeObserver(Observer);
    OSTRIVAL_ASSERT(Wavelength >= d.First && Wavelength <= d.Last);
    // Wavelength 555 is row 195 in a table starting at 360 nm, but row 165 in one starting at 390.
    return d.Rows[Wavelength - d.First];
}

Chromaticity ObserverSpectralChromaticity(ObserverId Observer, TWavelength Wavelength)
{
    const ColorMatchingTriple t = ObserverRow(Observer, Wavelength);
    // Regrouping this sum, or dividing by s directly, could change the last bit and break the
    // exact match with SpectralChromaticity.
    const double s = (t.XBar + t.YBar) + t.ZBar;
    const double r = 1.0 / s;
    return {t.XBar * r, t.YBar * r};
}

const std::vector<Chromaticity>& SpectralLocus(ObserverId Observer)
{
    static const std::array<std::vector<Chromaticity>, 4> Loci = [] {
        std::array<std::vector<Chromaticity>, 4> l;
        for (const ObserverDescriptor& d : AllObservers())
            for (TWavelength w = d.First; w <= d.Last; ++w)
                l[static_cast<std::size_t>(d.Id)].push_back(ObserverSpectralChromaticity(d.Id, w));
        return l;
    }();
    DescribeObserver(Observer);  // asserts that the observer is one of the four
    return Loci[static_cast<std::size_t>(Observer)];
}
