// The Planckian locus of an observer, computed from Planck's law at every row
// of the observer's table, and the exact correlated colour temperature (CCT)
// and Duv of a chromaticity: the temperature of the nearest point of that
// locus in the CIE 1960 (u, v) plane and the signed distance to it.
//
// Planck's law M(lambda, T) = c1 lambda^-5 / (exp(c2 / (lambda T)) - 1) with
// c2 = 1.4388e-2 m K (CIE 15:2018); c1 cancels in every chromaticity. The
// sums X, Y, Z run over the observer's 1 nm rows.
#pragma once

#include "colour/ConversionMatrix.h"
#include "colour/Observer.h"

#include <optional>
#include <vector>

// A chromaticity in the CIE 1960 UCS plane: u = 4X / (X + 15Y + 3Z),
// v = 6Y / (X + 15Y + 3Z) (CIE 15:2018).
struct Ucs1960 {
    double u;
    double v;
};

Ucs1960 Ucs1960FromXy(Chromaticity Point);
Chromaticity XyFromUcs1960(Ucs1960 Point);

namespace Planckian {

constexpr double C2 = 1.4388e-2;  // m K, second radiation constant (CIE 15:2018)
// The range of temperatures of a CCT, in kelvin.
constexpr double MinTemperature = 1000.0;
constexpr double MaxTemperature = 100000.0;

} // namespace Planckian

struct CctDuv {
    double Temperature;  // K
    double Duv;          // positive above the locus (towards green), as Ohno (2014)
};

// What does not depend on the temperature, worked out once per observer: for
// each row lambda^-5 and c2 / lambda, and a table of exact locus points every
// 8 mired over 1000..100000 K from which a CCT search starts. Const member
// functions may run on any number of threads at once and never allocate.
class PlanckianLocus {
public:
    explicit PlanckianLocus(ObserverId Observer);

    ObserverId Observer() const { return FObserver; }

    // The locus point of a temperature (any T > 0; below about 30 K the sums
    // underflow and the result is NaN).
    Ucs1960 Uv(double Temperature) const;
    Chromaticity Xy(double Temperature) const;

    // The unit normal to the locus at a temperature in the 1960 plane,
    // pointing to positive Duv; the isotherm of T runs along it.
    Ucs1960 Normal(double Temperature) const;

    // The point at (T, Duv): Uv(T) + Duv * Normal(T).
    Ucs1960 UvAt(double Temperature, double Duv) const;

    // The CCT and Duv of a point: the nearest point of the exact locus, to
    // within 0.01 K and 1e-6 in Duv for 1000..100000 K and |Duv| <= 0.05.
    // The range is closed: a point whose nearest locus point is an end
    // (1000 K or 100000 K, within rounding) gets that end's temperature.
    // Nothing when the distance still falls past an end of 1000..100000 K, so
    // that the nearest point of the range is that end (or the point is NaN).
    std::optional<CctDuv> CctAndDuv(Ucs1960 Point) const;
    std::optional<CctDuv> CctAndDuv(Chromaticity Point) const { return CctAndDuv(Ucs1960FromXy(Point)); }

private:
    // The locus and its first and second derivatives by z = 1 / T.
    struct LocusPoint {
        double u, v, du, dv, ddu, ddv;
    };
    // A point of the start table: the locus and its first derivative by z.
    struct Node {
        double u, v, du, dv;
    };

    LocusPoint Evaluate(double z) const;

    ObserverId FObserver;
    // Per row: lambda^-5 (lambda in micrometres), c2 / lambda in kelvin, and the CMF.
    std::vector<double> FPower, FExponent, FXBar, FYBar, FZBar;
    std::vector<Node> FNodes;  // FNodes[i] at z = FNodeFirst + i * FNodeStep
    double FNodeFirst, FNodeStep;
};

// The locus of each observer, made on first use and shared.
const PlanckianLocus& PlanckianLocusOf(ObserverId Observer);
