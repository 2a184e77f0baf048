// The spectrum reader (inputs/SpectrumFile.h) and the chromaticity of what it
// reads, on any bytes.
//
// Input: a byte choosing the observer (modulo their count), then the file.
// Every input either reads, with spectra that keep the reader's promises, or
// raises one InputError of one line naming the file; so does the
// chromaticity of each spectrum read. Anything else aborts.

#include "FuzzChecks.h"
#include "colour/Observer.h"
#include "colour/Spectrum.h"
#include "inputs/Csv.h"
#include "inputs/InputError.h"
#include "inputs/SpectrumFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

namespace {

using FuzzChecks::Require;

constexpr std::string_view Name = "fuzz.csv";

bool OneLineNamingTheFile(std::string_view Message)
{
    return FuzzChecks::OneLineNaming(Message, Name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    const auto Observers = AllObservers();
    const ObserverId Observer = Observers[Data[0] % Observers.size()].Id;
    const std::span<const std::uint8_t> Bytes(Data + 1, Size - 1);

    std::vector<Spectrum> Spectra;
    try {
        Spectra = ReadSpectrumFile(Name, Bytes);
    } catch (const InputError& e) {
        Require(OneLineNamingTheFile(e.what()), "an error is one line that names the file");
        return 0;
    }
    Require(!Spectra.empty(), "a file read has spectra");
    for (const Spectrum& s : Spectra) {
        Require(!s.Name.empty() && IsUtf8(s.Name), "a spectrum's name is UTF-8 and not empty");
        Require(s.First >= 300 && s.First + s.PowerAt1nm.size() <= 831, "a spectrum lies within 300..830 nm");
        double Sum = 0;
        for (const double v : s.PowerAt1nm) {
            Require(std::isfinite(v), "the power is finite");
            Sum += v;
        }
        Require(Sum > 0, "a spectrum has power");
        try {
            const Chromaticity xy = SpectrumFileChromaticity(Name, s, Observer);
            Require(std::isfinite(xy.x) && std::isfinite(xy.y), "the chromaticity is finite");
            Require(xy.x >= 0 && xy.y > 0 && xy.x + xy.y <= 1 + 1e-9, "the chromaticity is one");
        } catch (const InputError& e) {
            Require(OneLineNamingTheFile(e.what()), "an error is one line that names the file");
        }
    }
    return 0;
}
