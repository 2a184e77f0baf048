// What one press of Redraw Diagram gives with the window's inputs (the EBU
// display, the 2-degree locus mask, the 0.005 grid), checked by the diagram
// core, the window and the command line alike: the number of points it plots,
// the gamma texts it cannot draw with and the texts it draws as gamma 1.
#pragma once

#include <cstddef>
#include <ostream>

namespace RedrawFacts {

// The points of one press, whatever the gamma: every white pixel of the
// locus mask once; with Gamut Only, those the display can show. They are the
// lines, heading not counted, of the points files the program wrote before
// the diagram had its own core (`ostrival --points points.csv`: 12920 lines,
// `ostrival --gamma 2.2 --gamut-only --points points22g.csv`: 4539 lines).
inline constexpr std::size_t DefaultPoints = 12919;
inline constexpr std::size_t GamutOnlyPoints = 4538;

// The lines of the default points CSV: the heading "x,y,color" and one per point.
inline constexpr std::size_t DefaultCsvLines = DefaultPoints + 1;

enum class GammaFault { ZeroDivide, Overflow, InvalidOp };

struct GammaErrorCase {
    const char* Gamma;    // the text typed into the gamma box
    GammaFault Fault;     // the exception: EZeroDivide, EOverflow, EInvalidOp
    const char* Message;  // as the box and standard error show it, full stop included
};

inline void PrintTo(const GammaErrorCase& c, std::ostream* Out) { *Out << '"' << c.Gamma << '"'; }

// The gamma texts that end a press with an error, nothing drawn. The README
// names "0", "1e400" and "-1" with these messages; the others are the same
// faults reached another way: -0 and 1e-400 (0 as a double) divide by zero,
// 1e-310 overflows 1 / gamma, -2.2 is negative.
inline constexpr GammaErrorCase GammaErrors[] = {
    {"0", GammaFault::ZeroDivide, "Floating point division by zero."},
    {"-0", GammaFault::ZeroDivide, "Floating point division by zero."},
    {"1e-400", GammaFault::ZeroDivide, "Floating point division by zero."},
    {"1e400", GammaFault::Overflow, "Floating point overflow."},
    {"1e-310", GammaFault::Overflow, "Floating point overflow."},
    {"-1", GammaFault::InvalidOp, "Invalid floating point operation."},
    {"-2.2", GammaFault::InvalidOp, "Invalid floating point operation."},
};

// Gamma texts that are not numbers under a '.' decimal separator (empty,
// letters, another separator, beyond the range of long double, trailing
// text): a press draws them as gamma 1.
inline constexpr const char* UnreadableGammas[] = {"", "abc", "1,5", "1e5000", "2.2x"};

} // namespace RedrawFacts
