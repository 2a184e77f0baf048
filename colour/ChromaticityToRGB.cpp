#include "colour/ChromaticityToRGB.h"

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"

#include <optional>

double InverseGamma = 1.0;

namespace {

// The converter for the current XYZToRGB, InverseGamma and flag: made again
// only when one of them changed, so once per redraw and flag.
const ChromaticityConverter& ConverterFor(bool GamutOnly)
{
    static std::optional<ChromaticityConverter> Converters[2];
    std::optional<ChromaticityConverter>& Converter = Converters[GamutOnly ? 1 : 0];
    if (!Converter || !Converter->Converts(XYZToRGB, InverseGamma))
        Converter.emplace(XYZToRGB, InverseGamma, GamutOnly);
    return *Converter;
}

} // namespace

void ChromaticityToRGB(double x, double y, int& Red, int& Green, int& Blue, bool GamutOnly)
{
    if (y == 0.0)
        throw EZeroDivide();
    ConverterFor(GamutOnly).Convert(x, y, Red, Green, Blue);
}
