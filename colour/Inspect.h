// The numbers --inspect prints for one chromaticity: its coordinates in every
// plane, its CCT and Duv, dominant wavelength and purity, whether the
// observer's locus and the display's gamut hold it, and the colour drawn
// for it.
#pragma once

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "colour/LocusShape.h"
#include "colour/Observer.h"
#include "colour/Planckian.h"
#include "colour/Planes.h"

#include <cstdint>
#include <optional>

struct ChromaticityReport {
    Chromaticity xy;
    PlanePoint uv;    // CIE 1960 UCS
    PlanePoint upvp;  // CIE 1976 UCS
    // The observer's exact Planckian CCT and Duv; nothing outside 1000..100000 K.
    std::optional<CctDuv> cct;
    // Dominant wavelength in nm against the display's white, negative for a
    // complementary wavelength; empty at the white itself (or if the white
    // lies outside the observer's locus).
    std::optional<double> DominantNm;
    // Excitation purity against the display's white: 0 at the white, 1 on
    // the locus or the line of purples, above 1 beyond; NaN if the white lies
    // outside the observer's locus.
    double Purity;
    // Inside the observer's closed spectral locus or on it, by
    // InsideSpectralLocus (colour/LocusShape.h): a point within
    // OnLocusTolerance of its boundary (a spectral colour, the line of
    // purples) counts as inside.
    bool InLocus;
    // The display shows it: inside its gamut triangle by the one gamut test
    // (DisplayEncoding::InGamut, colour/ChromaticityConverter.h), with its
    // tolerance of an ICC profile's precision; a display's primaries, its
    // white and the points of its sides are inside.
    bool InGamut;
    // 0xRRGGBB: the converter's colour for it (black where its rule draws none).
    std::uint32_t Rgb;
};

// The report of a point that IsRepresentable. Converter must convert for
// Display (made from ConversionMatrixFor(Display)); it gives InGamut and Rgb,
// Display's white the dominant wavelength and purity. Raises EOverflow where
// 1 / y is too large for a double, as the converter does.
ChromaticityReport Inspect(Chromaticity Point, ObserverId Observer, const DisplayColorimetry& Display,
                           const ChromaticityConverter& Converter);
