/*
 * Checks the path from spectrum CSV text to chromaticity: ReadSpectrumFile turns the columns into
 * spectra with one power per whole nanometre, and SpectrumFileChromaticity weighs such a spectrum
 * with an observer. Illuminants written out as files must land on published values and on what
 * IlluminantChromaticity gives. Smaller tables pin down interpolation, column names and the exact
 * text of errors. Faults come in two stages, those found while reading and those that show only
 * once an observer is applied, and each stage has its own table.
 */
#include "inputs/SpectrumFile.h"

#include "base/StrToFloat.h"
#include "colour/Illuminants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The unnamed namespace keeps this function, and FaultCase below, apart from those of the same
// name in the points tests. The span only borrows the text.
std::span<const std::uint8_t> BytesOf(std::string_view Text)
{
    return {reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()};
}

// The illuminant's power from First to Last nm at Step nm, as a spectrum file.
std::string IlluminantFile(IlluminantId Illuminant, TWavelength First, TWavelength Last, TWavelength Step)
{
    std::string Text = "wavelength_nm,relative_power\n";
    // Last is included only if a whole number of steps leads to it: 300 to 830 by 5 gives 107
    // rows. Step must be above 0 or the loop does not end.
    for (TWavelength w = First; w <= Last; w += Step)
        Text += std::to_string(w) + "," + ShortestText(IlluminantPower(Illuminant, w)) + "\n";
    return Text;
}

// Published and FromOwn set two separate checks: one against the standard's figures, and a tighter
// one against the program's own result.
struct TabulatedCase {
    IlluminantId Illuminant;
    Chromaticity Published;
    double FromOwn;  // the largest distance from IlluminantChromaticity
};

class TabulatedIlluminants : public testing::TestWithParam<TabulatedCase> {};

TEST_P(TabulatedIlluminants, AtFiveNanometresLandOnTheirChromaticity)
{
    const TabulatedCase& c = GetParam();
    // The file text is a temporary that is gone after this statement, so the spectra must hold
    // their own names and powers.
    const std::vector<Spectrum> Spectra = ReadSpectrumFile("s.csv", BytesOf(IlluminantFile(c.Illuminant, 300, 830, 5)));
    ASSERT_EQ(1u, Spectra.size());
    EXPECT_EQ("relative_power", Spectra[0].Name);
    EXPECT_EQ(300u, Spectra[0].First);
    // 830 - 300 + 1 = 531: both ends count, and the 107 rows have been filled in to every
    // nanometre.
    EXPECT_EQ(531u, Spectra[0].PowerAt1nm.size());
    const Chromaticity xy = SpectrumFileChromaticity("s.csv", Spectra[0], ObserverId::CIE1931_2);
    // 1e-4 covers the five-decimal rounding of the published figures together with the 1.27e-5
    // that interpolation costs illuminant A.
    EXPECT_NEAR(c.Published.x, xy.x, 1e-4);
    EXPECT_NEAR(c.Published.y, xy.y, 1e-4);
    const Chromaticity Own = IlluminantChromaticity(c.Illuminant, ObserverId::CIE1931_2);
    EXPECT_NEAR(Own.x, xy.x, c.FromOwn);
    EXPECT_NEAR(Own.y, xy.y, c.FromOwn);
}

// The published values: CIE 15:2004 Table T.3, CIE 1931 2° observer (as
// tests/colour/IlluminantsTest.cpp). D65 is linear between its 5 nm rows
// already (its components are tabulated every 10 nm and interpolated
// linearly, colour/Daylight.h), so the file gives the same sums but for
// rounding. A's power curves upward across the whole range, and
// straight lines between its 5 nm rows lie above it: x comes out 1.27e-5
// low, y 0.82e-5 (the same sum done apart from this program).
INSTANTIATE_TEST_SUITE_P(SpectrumFile, TabulatedIlluminants,
                         testing::Values(TabulatedCase{IlluminantId::D65, {0.31272, 0.32903}, 1e-6},
                                         TabulatedCase{IlluminantId::A, {0.44757, 0.40745}, 1.5e-5}));

TEST(SpectrumFile, IlluminantCFromItsTableIsTheProgramsOwn)
{
    // C is defined by its 5 nm table, interpolated linearly as here: the same
    // power at every nanometre and the same sums, bit for bit.
    const std::string Text = IlluminantFile(IlluminantId::C, 300, 780, 5);
    // ShortestText must write enough digits for each power to read back as the same double, or the
    // exact comparisons below fail.
    const std::vector<Spectrum> Spectra = ReadSpectrumFile("c.csv", BytesOf(Text));
    ASSERT_EQ(1u, Spectra.size());
    ASSERT_EQ(481u, Spectra[0].PowerAt1nm.size());
    // Powers are compared before chromaticities, so a failure here points to reading or
    // interpolation and not to the observer sums. Index 0 is 300 nm, hence w - 300, and 780 nm is
    // index 480.
    for (TWavelength w = 300; w <= 780; ++w)
        ASSERT_EQ(IlluminantPower(IlluminantId::C, w), Spectra[0].PowerAt1nm[w - 300]) << w << " nm";
    for (const ObserverDescriptor& o : AllObservers()) {
        const Chromaticity xy = SpectrumFileChromaticity("c.csv", Spectra[0], o.Id);
        const Chromaticity Own = IlluminantChromaticity(IlluminantId::C, o.Id);
        // Exact equality holds only while both functions round alike; adding the same terms in
        // another order could already change the last bit.
        EXPECT_EQ(Own.x, xy.x) << o.Name;
        EXPECT_EQ(Own.y, xy.y) << o.Name;
    }
}

// First is the first whole nanometre at or after the first sample, and Power runs on from there in
// steps of 1 nm.
struct InterpolationCase {
    std::string_view Title;
    std::string_view Text;
    TWavelength First;
    std::vector<double> Power;
};

class SpectrumInterpolation : public testing::TestWithParam<InterpolationCase> {};

TEST_P(SpectrumInterpolation, IsLinearAtEveryWholeNanometreBetweenTheEnds)
{
    const std::vector<Spectrum> Spectra = ReadSpectrumFile("s.csv", BytesOf(GetParam().Text));
    ASSERT_EQ(1u, Spectra.size());
    EXPECT_EQ(GetParam().First, Spectra[0].First);
    // Compares lengths and exact values, so nothing may be added beyond the last sample either.
    EXPECT_EQ(GetParam().Power, Spectra[0].PowerAt1nm);
}

// FractionalEnds rises by 2 per nm from 1 at 400.5, which gives 2 at 401 and 4 at 402; 403 lies
// past the last sample and is left out. UnevenSpacing falls by 0.5 per nm between 402 and 406. A
// single sample on a whole nanometre is a valid spectrum, and a small negative power is kept, not
// raised to 0. The wavelength header is accepted in any case.
INSTANTIATE_TEST_SUITE_P(
    SpectrumFile, SpectrumInterpolation,
    testing::Values(
        InterpolationCase{"TwoWholeEnds", "nm,s\n400,0\n404,4\n", 400, {0, 1, 2, 3, 4}},
        InterpolationCase{"FractionalEnds", "wavelength,s\n400.5,1\n402.5,5\n", 401, {2, 4}},
        InterpolationCase{"UnevenSpacing", "Wavelength_NM,s\n400,0\n402,2\n406,0\n", 400, {0, 1, 2, 1.5, 1, 0.5, 0}},
        InterpolationCase{"OneWholeSample", "NM,s\n555,1\n", 555, {1}},
        InterpolationCase{"NoiseBelowZeroKept", "nm,s\n400,1\n401,-0.001\n402,1\n", 400, {1, -0.001, 1}},
        InterpolationCase{"WholeRange", "nm,s\n300,1\n830,1\n", 300, std::vector<double>(531, 1.0)}),
    [](const testing::TestParamInfo<InterpolationCase>& Info) { return std::string(Info.param.Title); });

// Spaces around an unquoted name are dropped, and a quoted name keeps its comma. Both columns
// share the wavelengths, and 501 nm is the middle of each pair: (1 + 3) / 2 = 2 and (4 + 0) / 2 =
// 2.
TEST(SpectrumFile, GivesOneSpectrumPerColumnNamedByItsHeader)
{
    const std::vector<Spectrum> Spectra =
        ReadSpectrumFile("two.csv", BytesOf("# lamp and sky\nwavelength_nm, lamp ,\"sky, north\"\n500,1,4\n502,3,0\n"));
    ASSERT_EQ(2u, Spectra.size());
    EXPECT_EQ("lamp", Spectra[0].Name);
    EXPECT_EQ("sky, north", Spectra[1].Name);
    EXPECT_EQ(500u, Spectra[0].First);
    EXPECT_EQ(500u, Spectra[1].First);
    EXPECT_EQ((std::vector<double>{1, 2, 3}), Spectra[0].PowerAt1nm);
    EXPECT_EQ((std::vector<double>{4, 2, 0}), Spectra[1].PowerAt1nm);
}

struct FaultCase {
    std::string_view Title;
    std::string_view Text;
    std::string_view Message;  // the whole of what()
};

class SpectrumFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SpectrumFaults, NameTheFileTheLineAndTheFault)
{
    try {
        ReadSpectrumFile("spd.csv", BytesOf(GetParam().Text));
        // FAIL returns from the test, which does no harm here because nothing follows the try
        // block.
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(GetParam().Message, std::string_view(e.what()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SpectrumFile, SpectrumFaults,
    testing::Values(
        FaultCase{"EmptyFile", "", "spd.csv: no spectra"},
        FaultCase{"OnlyWavelengths", "nm\n400\n", "spd.csv: line 1: no spectra: no column beside the wavelength"},
        FaultCase{"NoRows", "nm,a\n# later\n", "spd.csv: no spectra: no wavelength under the header"},
        FaultCase{"FirstColumnNotWavelength", "frequency,a\n400,1\n",
                  "spd.csv: line 1: the first column is 'frequency', not wavelength_nm, wavelength or nm"},
        FaultCase{"UnnamedColumn", "nm,a,,b\n400,1,2,3\n", "spd.csv: line 1: column 3 has no name"},
        FaultCase{"NameNotUtf8", "nm,\xE2\x82\n400,1\n", "spd.csv: line 1: the name of column 2 is not UTF-8"},
        FaultCase{"SameNameTwice", "nm,Lamp,sky,LAMP\n400,1,2,3\n", "spd.csv: line 1: two columns are named 'LAMP'"},
        FaultCase{"BelowRange", "nm,a\n250,1\n", "spd.csv: line 2: wavelength 250 is outside 300..830 nm"},
        FaultCase{"AboveRange", "nm,a\n400,1\n830.5,1\n", "spd.csv: line 3: wavelength 830.5 is outside 300..830 nm"},
        FaultCase{"Repeated", "nm,a\n400,1\n400.0,2\n", "spd.csv: line 3: wavelength 400.0 is there twice"},
        FaultCase{"Falling", "nm,a\n410,1\n\n400,2\n",
                  "spd.csv: line 4: wavelength 400 is below the one before (410); wavelengths must rise"},
        FaultCase{"NotANumber", "nm,a\n400,1\n410,n/a\n", "spd.csv: line 3: 'n/a' in column 'a' is not a number"},
        FaultCase{"MissingValue", "nm,a,b\n400,1\n", "spd.csv: line 2: 2 fields where the header has 3"},
        FaultCase{"AllZero", "nm,a,b\n400,1,0\n500,1,0\n", "spd.csv: spectrum 'b' has no power"},
        FaultCase{"SumBelowZero", "nm,a\n400,1\n500,-2\n", "spd.csv: spectrum 'a' has no power"},
        FaultCase{"NoWholeNanometre", "nm,a\n400.2,1\n400.8,1\n", "spd.csv: spectrum 'a' has no power"}),
    [](const testing::TestParamInfo<FaultCase>& Info) { return std::string(Info.param.Title); });

// Unlike FaultCase, these texts read without error; the fault depends on the observer.
struct ChromaticityFaultCase {
    std::string_view Title;
    std::string_view Text;
    ObserverId Observer;
    std::string_view Message;
};

class SpectrumChromaticityFaults : public testing::TestWithParam<ChromaticityFaultCase> {};

TEST_P(SpectrumChromaticityFaults, NameTheFileAndTheSpectrum)
{
    // Stands outside the try block on purpose: an InputError from reading would fail the test and
    // not pass for the one expected below.
    const std::vector<Spectrum> Spectra = ReadSpectrumFile("uv.csv", BytesOf(GetParam().Text));
    ASSERT_EQ(1u, Spectra.size());
    try {
        SpectrumFileChromaticity("uv.csv", Spectra[0], GetParam().Observer);
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(GetParam().Message, std::string_view(e.what()));
    }
}

// The first spectrum stops at 389 nm, one short of the observer's table. The second adds up to 1 -
// 0.08 = 0.92, so reading accepts it, and only the weighting by ybar turns Y negative. Its message
// quotes x and y to the last digit, so a change in the order of summing may alter this text.
INSTANTIATE_TEST_SUITE_P(
    SpectrumFile, SpectrumChromaticityFaults,
    testing::Values(
        ChromaticityFaultCase{"BeforeTheTable", "nm,ultraviolet\n300,1\n389,1\n", ObserverId::CIE2012_2,
                              "uv.csv: spectrum 'ultraviolet' has no power where cie2012-2 sees (390..830 nm)"},
        // y < 0: power at 450 nm less a little at 600 nm, whose ybar is far larger.
        ChromaticityFaultCase{"NegativeTakesYBelowZero", "nm,noisy\n450,1\n451,0\n599,0\n600,-0.08\n",
                              ObserverId::CIE1931_2,
                              "uv.csv: spectrum 'noisy' gives x, y = 0.12493795970737868, -0.006206515847005408, "
                              "which is not a chromaticity"}),
    [](const testing::TestParamInfo<ChromaticityFaultCase>& Info) { return std::string(Info.param.Title); });

// From 400 to 700 nm there are 301 values averaging 1.5e307, about 4.5e309 in all and beyond the
// largest double (about 1.8e308). The powers must therefore be scaled down before they are added,
// or x and y would not be finite numbers.
TEST(SpectrumFileChromaticity, DoesNotChangeWithTheScaleUpToTheLargestDouble)
{
    const std::vector<Spectrum> Small = ReadSpectrumFile("s.csv", BytesOf("nm,s\n400,1\n700,2\n"));
    const std::vector<Spectrum> Huge = ReadSpectrumFile("s.csv", BytesOf("nm,s\n400,1e307\n700,2e307\n"));
    const Chromaticity a = SpectrumFileChromaticity("s.csv", Small[0], ObserverId::CIE1931_2);
    const Chromaticity b = SpectrumFileChromaticity("s.csv", Huge[0], ObserverId::CIE1931_2);
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
}

} // namespace
