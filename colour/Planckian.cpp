#include "colour/Planckian.h"

#include "base/Assert.h"
#include "colour/Planes.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// The most rows of any observer's table: 360..830 nm.
constexpr std::size_t MaxRows = 471;
// The start table's spacing in z = 1 / T: 8 mired, 124 exact points, a
// quarter of the cost of making the table at 2 mired (a process that asks for
// one CCT pays for all of it); a search then takes one or two more exact
// points from the cubic between two of them.
constexpr double NodeStep = 8e-6;
constexpr double FirstZ = 1.0 / Planckian::MaxTemperature;
constexpr double LastZ = 1.0 / Planckian::MinTemperature;
// A search stops after a Newton correction below NewtonKelvin (the error
// after it is of the order of its square) or a bisection below BisectionKelvin.
constexpr double NewtonKelvin = 1e-2;
constexpr double BisectionKelvin = 1e-4;
constexpr int MaxIterations = 60;
// A nearest point that the start table puts beyond an end of the range by at
// most this share of the end's z is taken to be that end. The locus point of
// the end temperature itself lies there but for rounding: u and v good to a
// few ulps (1e-16) over derivatives by z of order 10 to 100 put it within
// about 1e-17 of the end's z (1e-5 at 100000 K, 1e-3 at 1000 K), 1e-12 of
// it at most; 1e-9, a millionth of the search's 0.01 K, keeps the range
// closed at both ends and refuses every point whose CCT lies measurably
// beyond it.
constexpr double EndTolerance = 1e-9;

// exp(x) - 1, to full precision also for small x.
inline double ExpMinusOne(double x)
{
    return x < 1.0 ? std::expm1(x) : std::exp(x) - 1.0;
}

// exp(x) - 1 for 0 <= x <= FastExpLimit, within about 3e-16 of the exact
// value relatively, in straight-line arithmetic that the compiler vectorises:
// x = n ln 2 + r with |r| <= ln 2 / 2, exp(r) - 1 by its Taylor series to r^13
// (the next term is below 5e-18), then exp(x) - 1 = 2^n (exp(r) - 1) + (2^n - 1).
constexpr double FastExpLimit = 700.0;

inline double FastExpMinusOne(double x)
{
    constexpr double Log2e = 1.4426950408889634;
    constexpr double Ln2High = 6.93147180369123816490e-01;  // ln 2 split so that n * Ln2High is exact
    constexpr double Ln2Low = 1.90821492927058770002e-10;
    constexpr double Shifter = 0x1.8p52;  // adding it rounds to an integer, kept in the low bits
    const double t = x * Log2e + Shifter;
    const double n = t - Shifter;
    const double r = (x - n * Ln2High) - n * Ln2Low;
    double p = 1.0 / 6227020800.0;  // 1 / 13!
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r * r + r;
    // 2^n from the integer n in the low bits of t: its biased exponent moved into place.
    const double Scale = std::bit_cast<double>((std::bit_cast<std::uint64_t>(t) + 1023u) << 52);
    return Scale * p + (Scale - 1.0);
}

// f = n / d and its first two derivatives from those of n and d.
struct Quotient {
    double f, df, ddf;
};

inline Quotient Divide(double n, double dn, double ddn, double d, double dd, double ddd)
{
    const double f = n / d;
    const double df = (dn - f * dd) / d;
    const double ddf = (ddn - 2.0 * df * dd - f * ddd) / d;
    return {f, df, ddf};
}

// The unit normal to the tangent (du, dv), turned to the side of larger v.
Ucs1960 NormalTo(double du, double dv)
{
    const double Length = std::hypot(du, dv);
    const Ucs1960 n{-dv / Length, du / Length};
    return n.v < 0.0 ? Ucs1960{-n.u, -n.v} : n;
}

} // namespace

// The plane's own conversions (colour/Planes.h), under the names of u and v.
Ucs1960 Ucs1960FromXy(Chromaticity Point)
{
    const PlanePoint p = ToUv(Point);
    return {p.h, p.v};
}

Chromaticity XyFromUcs1960(Ucs1960 Point)
{
    return FromUv({Point.u, Point.v});
}

PlanckianLocus::PlanckianLocus(ObserverId Observer) : FObserver(Observer), FNodeFirst(FirstZ), FNodeStep(NodeStep)
{
    const ObserverDescriptor& d = DescribeObserver(Observer);
    OSTRIVAL_ASSERT(static_cast<std::size_t>(d.RowCount()) <= MaxRows);
    for (TWavelength w = d.First; w <= d.Last; ++w) {
        const ColorMatchingTriple& t = d.Rows[w - d.First];
        const double Micrometres = w * 1e-3;
        FPower.push_back(1.0 / std::pow(Micrometres, 5));
        FExponent.push_back(Planckian::C2 / (w * 1e-9));
        FXBar.push_back(t.XBar);
        FYBar.push_back(t.YBar);
        FZBar.push_back(t.ZBar);
    }
    const auto Count = static_cast<std::size_t>(std::lround((LastZ - FirstZ) / NodeStep)) + 1;
    FNodes.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        const double z = i + 1 == Count ? LastZ : FirstZ + static_cast<double>(i) * NodeStep;
        const LocusPoint p = Evaluate(z);
        FNodes.push_back({p.u, p.v, p.du, p.dv});
    }
}

// With e = exp(k z) and q = e - 1, each row's radiance c1 lambda^-5 / q has
// the derivatives by z  -a k e / q^2  and  a k^2 e (e + 1) / q^3  (a = lambda^-5,
// k = c2 / lambda), written with e / q = 1 + 1 / q so that nothing overflows.
// The rows are worked out in one loop (vectorised) and summed in a second.
PlanckianLocus::LocusPoint PlanckianLocus::Evaluate(double z) const
{
    const std::size_t n = FPower.size();
    std::array<double, MaxRows> m, m1, m2;
    const double* Power = FPower.data();
    const double* Exponent = FExponent.data();
    const auto Row = [&](std::size_t i, double InverseQ) {
        const double k = Exponent[i];
        const double EOverQ = 1.0 + InverseQ;
        const double a = Power[i] * InverseQ;
        m[i] = a;
        m1[i] = -a * k * EOverQ;
        m2[i] = a * k * k * EOverQ * (1.0 + 2.0 * InverseQ);
    };
    if (Exponent[0] * z <= FastExpLimit) {  // the first row has the largest k
        for (std::size_t i = 0; i < n; ++i)
            Row(i, 1.0 / FastExpMinusOne(Exponent[i] * z));
    } else {
        for (std::size_t i = 0; i < n; ++i)
            Row(i, 1.0 / ExpMinusOne(Exponent[i] * z));
    }
    double X = 0, Y = 0, Z = 0, dX = 0, dY = 0, dZ = 0, ddX = 0, ddY = 0, ddZ = 0;
    for (std::size_t i = 0; i < n; ++i) {
        X += m[i] * FXBar[i];
        Y += m[i] * FYBar[i];
        Z += m[i] * FZBar[i];
        dX += m1[i] * FXBar[i];
        dY += m1[i] * FYBar[i];
        dZ += m1[i] * FZBar[i];
        ddX += m2[i] * FXBar[i];
        ddY += m2[i] * FYBar[i];
        ddZ += m2[i] * FZBar[i];
    }
    const double D = X + 15.0 * Y + 3.0 * Z;
    const double dD = dX + 15.0 * dY + 3.0 * dZ;
    const double ddD = ddX + 15.0 * ddY + 3.0 * ddZ;
    const Quotient u = Divide(4.0 * X, 4.0 * dX, 4.0 * ddX, D, dD, ddD);
    const Quotient v = Divide(6.0 * Y, 6.0 * dY, 6.0 * ddY, D, dD, ddD);
    return {u.f, v.f, u.df, v.df, u.ddf, v.ddf};
}

Ucs1960 PlanckianLocus::Uv(double Temperature) const
{
    OSTRIVAL_ASSERT(Temperature > 0.0);
    const double z = 1.0 / Temperature;
    const std::size_t n = FPower.size();
    std::array<double, MaxRows> m;
    if (FExponent[0] * z <= FastExpLimit) {
        for (std::size_t i = 0; i < n; ++i)
            m[i] = FPower[i] / FastExpMinusOne(FExponent[i] * z);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            m[i] = FPower[i] / ExpMinusOne(FExponent[i] * z);
    }
    double X = 0, Y = 0, Z = 0;
    for (std::size_t i = 0; i < n; ++i) {
        X += m[i] * FXBar[i];
        Y += m[i] * FYBar[i];
        Z += m[i] * FZBar[i];
    }
    const double D = X + 15.0 * Y + 3.0 * Z;
    return {4.0 * X / D, 6.0 * Y / D};
}

Chromaticity PlanckianLocus::Xy(double Temperature) const
{
    return XyFromUcs1960(Uv(Temperature));
}

Ucs1960 PlanckianLocus::Normal(double Temperature) const
{
    OSTRIVAL_ASSERT(Temperature > 0.0);
    const LocusPoint p = Evaluate(1.0 / Temperature);
    return NormalTo(p.du, p.dv);
}

Ucs1960 PlanckianLocus::UvAt(double Temperature, double Duv) const
{
    OSTRIVAL_ASSERT(Temperature > 0.0);
    const LocusPoint p = Evaluate(1.0 / Temperature);
    const Ucs1960 n = NormalTo(p.du, p.dv);
    return {p.u + Duv * n.u, p.v + Duv * n.v};
}

// The search works in z = 1 / T. g(z) = (u - u0) u' + (v - v0) v' is half the
// derivative of the squared distance; its root is the nearest point.
//  1. The nearest node of the start table and the sign of g there choose the
//     segment between two nodes that holds the root, or show that the root
//     lies beyond an end of the range.
//  2. A cubic Hermite curve through the segment's nodes gives the start.
//  3. Newton steps on the exact g, with g' from the analytic second
//     derivatives, kept inside the bracket of the neighbouring nodes (a step
//     that leaves it bisects instead), until a Newton step is below 0.01 K
//     or a bisection below 1e-4 K. The last step is taken along the
//     second-order Taylor curve of the locus.
std::optional<CctDuv> PlanckianLocus::CctAndDuv(Ucs1960 Point) const
{
    const double u0 = Point.u;
    const double v0 = Point.v;
    const std::size_t Last = FNodes.size() - 1;

    std::size_t j = 0;
    double Best = INFINITY;
    for (std::size_t i = 0; i <= Last; ++i) {
        const double du = FNodes[i].u - u0;
        const double dv = FNodes[i].v - v0;
        const double d2 = du * du + dv * dv;
        if (d2 < Best) {
            Best = d2;
            j = i;
        }
    }
    if (!(Best < INFINITY))
        return std::nullopt;  // NaN input
    const auto NodeZ = [&](std::size_t i) {
        return i == Last ? LastZ : FNodeFirst + static_cast<double>(i) * FNodeStep;
    };

    const Node& Nearest = FNodes[j];
    const double gNearest = (Nearest.u - u0) * Nearest.du + (Nearest.v - v0) * Nearest.dv;
    if ((j == 0 && gNearest > 0.0) || (j == Last && gNearest < 0.0)) {
        // Beyond the end by the Newton step from its node, -g / |p'|^2 in z.
        const double Beyond = std::fabs(gNearest) / (Nearest.du * Nearest.du + Nearest.dv * Nearest.dv);
        if (!(Beyond <= EndTolerance * NodeZ(j)))
            return std::nullopt;
        const double Distance = std::hypot(u0 - Nearest.u, v0 - Nearest.v);
        return CctDuv{j == 0 ? Planckian::MaxTemperature : Planckian::MinTemperature,
                      v0 < Nearest.v ? -Distance : Distance};
    }

    // Start: the nearest point of the Hermite cubic over the segment [a, a + 1].
    double z = NodeZ(j);
    if (gNearest != 0.0) {
        const std::size_t a = gNearest > 0.0 ? j - 1 : j;
        const Node& p0 = FNodes[a];
        const Node& p1 = FNodes[a + 1];
        const double h = NodeZ(a + 1) - NodeZ(a);
        // p(s) = c0 + c1 s + c2 s^2 + c3 s^3 for each coordinate, s in [0, 1].
        const double cu1 = h * p0.du, cv1 = h * p0.dv;
        const double cu2 = 3.0 * (p1.u - p0.u) - 2.0 * h * p0.du - h * p1.du;
        const double cv2 = 3.0 * (p1.v - p0.v) - 2.0 * h * p0.dv - h * p1.dv;
        const double cu3 = 2.0 * (p0.u - p1.u) + h * p0.du + h * p1.du;
        const double cv3 = 2.0 * (p0.v - p1.v) + h * p0.dv + h * p1.dv;
        double s = a == j ? 0.0 : 1.0;
        for (int Iteration = 0; Iteration < 8; ++Iteration) {
            const double pu = p0.u + s * (cu1 + s * (cu2 + s * cu3)) - u0;
            const double pv = p0.v + s * (cv1 + s * (cv2 + s * cv3)) - v0;
            const double du = cu1 + s * (2.0 * cu2 + s * 3.0 * cu3);
            const double dv = cv1 + s * (2.0 * cv2 + s * 3.0 * cv3);
            const double ddu = 2.0 * cu2 + 6.0 * s * cu3;
            const double ddv = 2.0 * cv2 + 6.0 * s * cv3;
            const double g = pu * du + pv * dv;
            const double gp = du * du + dv * dv + pu * ddu + pv * ddv;
            if (!(gp > 0.0))
                break;
            s = std::fmin(1.0, std::fmax(0.0, s - g / gp));
        }
        z = NodeZ(a) + s * h;
    }

    double Low = NodeZ(j == 0 ? 0 : j - 1);
    double High = NodeZ(j == Last ? Last : j + 1);
    for (int Iteration = 0; Iteration < MaxIterations; ++Iteration) {
        const LocusPoint p = Evaluate(z);
        const double du = p.u - u0;
        const double dv = p.v - v0;
        const double g = du * p.du + dv * p.dv;
        const double gp = p.du * p.du + p.dv * p.dv + du * p.ddu + dv * p.ddv;
        if (g > 0.0)
            High = z;
        else
            Low = z;
        double Next = z - g / gp;
        double Tolerance = NewtonKelvin * z * z;  // in z, from dz = -dT / T^2
        if (!(gp > 0.0) || !(Next >= Low && Next <= High)) {
            Next = 0.5 * (Low + High);
            Tolerance = BisectionKelvin * z * z;
        }
        const double Step = Next - z;
        if (std::fabs(Step) <= Tolerance || Iteration + 1 == MaxIterations) {
            const double u = p.u + Step * (p.du + 0.5 * Step * p.ddu);
            const double v = p.v + Step * (p.dv + 0.5 * Step * p.ddv);
            const double Distance = std::hypot(u0 - u, v0 - v);
            return CctDuv{1.0 / Next, v0 < v ? -Distance : Distance};
        }
        z = Next;
    }
    return std::nullopt;  // not reached
}

const PlanckianLocus& PlanckianLocusOf(ObserverId Observer)
{
    DescribeObserver(Observer);  // asserts that the observer is one of the four
    switch (Observer) {
    case ObserverId::CIE1931_2: {
        static const PlanckianLocus Locus(ObserverId::CIE1931_2);
        return Locus;
    }
    case ObserverId::CIE1964_10: {
        static const PlanckianLocus Locus(ObserverId::CIE1964_10);
        return Locus;
    }
    case ObserverId::CIE2012_2: {
        static const PlanckianLocus Locus(ObserverId::CIE2012_2);
        return Locus;
    }
    case ObserverId::CIE2012_10:
        break;
    }
    static const PlanckianLocus Locus(ObserverId::CIE2012_10);
    return Locus;
}
