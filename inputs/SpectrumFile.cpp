/*
 * Reads a CSV table into one spectrum for each column after the first, and works out the
 * chromaticity of such a spectrum. Reading checks the header first, then collects the rows into
 * one list of wavelengths and one list of values for each column, and only then resamples each
 * column to whole nanometres. Bad input ends in an InputError, so a caller gets the full set of
 * spectra or none.
 */
#include "inputs/SpectrumFile.h"

#include "base/Names.h"
#include "base/StrToFloat.h"
#include "inputs/Csv.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

namespace {

bool IsWavelengthName(std::string_view Name)
{
    return SameName(Name, "wavelength_nm") || SameName(Name, "wavelength") || SameName(Name, "nm");
}

// The spectra's names, each checked: not empty, UTF-8, no two alike (ASCII
// case ignored, as every name the user types is matched).
void CheckNames(const CsvReader& Csv)
{
    const std::vector<std::string>& Header = Csv.Header();
    std::unordered_set<std::string> Seen;
    // Starts at 1 because column 0 is the wavelength, whose name the caller has already checked.
    // Messages count columns from 1, hence i + 1.
    for (std::size_t i = 1; i < Header.size(); ++i) {
        const auto Fail = [&](const std::string& What) {
            throw InputError::AtLine(Csv.File(), Csv.HeaderLine(), What);
        };
        if (Header[i].empty())
            Fail("column " + std::to_string(i + 1) + " has no name");
        if (!IsUtf8(Header[i]))
            Fail("the name of column " + std::to_string(i + 1) + " is not UTF-8");
        // The lower-case key serves the comparison only, so "Lamp" and "lamp" clash while the
        // spectrum keeps its name as typed.
        std::string Key = Header[i];
        std::transform(Key.begin(), Key.end(), Key.begin(), AsciiLower);
        if (!Seen.insert(std::move(Key)).second)
            Fail("two columns are named " + Csv.ColumnName(i));
    }
}

// Samples (Wavelengths[i], Values[i]), rising, linearly interpolated at every
// whole nanometre from the first wavelength to the last.
Spectrum AtWholeNanometres(std::string Name, const std::vector<double>& Wavelengths, const std::vector<double>& Values)
{
    Spectrum Result;
    Result.Name = std::move(Name);
    // Rounding inwards keeps every result between two samples: samples from 400.5 to 403.2 nm give
    // 401, 402 and 403.
    const double First = std::ceil(Wavelengths.front());
    const double Last = std::floor(Wavelengths.back());
    Result.First = static_cast<TWavelength>(First);
    // Samples such as 400.2 and 400.8 have no whole nanometre between them (First 401, Last 400).
    // The empty result sums to 0, which ReadSpectrumFile rejects.
    if (Last < First)
        return Result;
    Result.PowerAt1nm.reserve(static_cast<std::size_t>(Last - First) + 1);
    std::size_t i = 0;
    for (double n = First; n <= Last; ++n) {
        // Moves i to the last sample at or below n. Both rise, so i never has to go back and one
        // pass over the samples is enough.
        while (i + 1 < Wavelengths.size() && Wavelengths[i + 1] <= n)
            ++i;
        // If i is the last sample, n equals its wavelength, so the other branch can rely on sample
        // i + 1. There, values 1 at 400 and 2 at 405 give t = 0.4 and 1.4 at n = 402.
        if (Wavelengths[i] == n) {
            Result.PowerAt1nm.push_back(Values[i]);
        } else {
            // (1 - t) a + t b gives a and b exactly at the ends.
            const double t = (n - Wavelengths[i]) / (Wavelengths[i + 1] - Wavelengths[i]);
            Result.PowerAt1nm.push_back((1.0 - t) * Values[i] + t * Values[i + 1]);
        }
    }
    return Result;
}

} // namespace

std::vector<Spectrum> ReadSpectrumFile(std::string_view Name, std::span<const std::uint8_t> Bytes)
{
    CsvReader Csv(Name, Bytes);
    if (!Csv.HasHeader())
        throw InputError::In(Name, "no spectra");
    const std::vector<std::string>& Header = Csv.Header();
    if (!IsWavelengthName(Header[0]))
        throw InputError::AtLine(Name, Csv.HeaderLine(),
                                 "the first column is " + Csv.ColumnName(0) + ", not wavelength_nm, wavelength or nm");
    if (Header.size() < 2)
        throw InputError::AtLine(Name, Csv.HeaderLine(), "no spectra: no column beside the wavelength");
    CheckNames(Csv);

    const std::size_t Count = Header.size() - 1;
    std::vector<double> Wavelengths;
    std::vector<std::vector<double>> Values(Count);
    while (Csv.Next()) {
        const double w = Csv.Number(0);
        const std::string_view Typed = Csv.Field(0);
        // Written as a negated test so that a NaN would fail it too.
        if (!(w >= SpectrumFileFirstWavelength && w <= SpectrumFileLastWavelength))
            throw Csv.Error("wavelength " + std::string(Typed) + " is outside " +
                            ShortestText(SpectrumFileFirstWavelength) + ".." +
                            ShortestText(SpectrumFileLastWavelength) + " nm");
        if (!Wavelengths.empty() && w == Wavelengths.back())
            throw Csv.Error("wavelength " + std::string(Typed) + " is there twice");
        if (!Wavelengths.empty() && w < Wavelengths.back())
            throw Csv.Error("wavelength " + std::string(Typed) + " is below the one before (" +
                            ShortestText(Wavelengths.back()) + "); wavelengths must rise");
        Wavelengths.push_back(w);
        // Adds one value to each column per row, which keeps every Values[k] as long as
        // Wavelengths.
        for (std::size_t k = 0; k < Count; ++k)
            Values[k].push_back(Csv.Number(k + 1));
    }
    if (Wavelengths.empty())
        throw InputError::In(Name, "no spectra: no wavelength under the header");

    std::vector<Spectrum> Spectra;
    Spectra.reserve(Count);
    for (std::size_t k = 0; k < Count; ++k) {
        Spectra.push_back(AtWholeNanometres(Header[k + 1], Wavelengths, Values[k]));
        // Tests the resampled values, since those are what the caller gets. Negative noise is
        // allowed as long as the sum stays above 0.
        double Sum = 0;
        for (const double v : Spectra.back().PowerAt1nm)
            Sum += v;
        if (!(Sum > 0))
            throw InputError::In(Name, "spectrum " + Csv.ColumnName(k + 1) + " has no power");
    }
    return Spectra;
}

Chromaticity SpectrumFileChromaticity(std::string_view File, const Spectrum& Power, ObserverId Observer)
{
    // The values are tried as they are first, so ordinary spectra pick up no rounding from a
    // division.
    std::optional<Chromaticity> xy = SpectrumChromaticity(Observer, Power.First, Power.PowerAt1nm);
    if (!xy) {
        // The sums may overflow for values near the largest double; the
        // chromaticity does not change with the scale.
        double Largest = 0;
        for (const double v : Power.PowerAt1nm)
            Largest = std::max(Largest, std::fabs(v));
        // Dividing by the largest magnitude brings the values into -1..1. A spectrum that truly
        // has no power for the observer fails again and reaches the error below.
        if (Largest > 1) {
            std::vector<double> Scaled(Power.PowerAt1nm);
            for (double& v : Scaled)
                v /= Largest;
            xy = SpectrumChromaticity(Observer, Power.First, Scaled);
        }
    }
    const std::string Named = "spectrum " + QuotedText(Power.Name);
    if (!xy) {
        const ObserverDescriptor& o = DescribeObserver(Observer);
        throw InputError::In(File, Named + " has no power where " + std::string(o.Name) + " sees (" +
                                       std::to_string(o.First) + ".." + std::to_string(o.Last) + " nm)");
    }
    // A spectrum with no power below 650 nm has Z = 0 and x + y = 1 up to a rounding.
    if (xy->x < 0 || xy->y <= 0 || xy->x + xy->y > 1 + 1e-9)
        throw InputError::In(File, Named + " gives x, y = " + ShortestText(xy->x) + ", " + ShortestText(xy->y) +
                                       ", which is not a chromaticity");
    return *xy;
}
