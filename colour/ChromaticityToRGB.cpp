#include "colour/ChromaticityToRGB.h"

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"

#include <optional>

double InverseGamma = 1.0;

// Made again only when the matrix, the exponent or the flag changed, so
// once per redraw and flag.
const ChromaticityConverter& ChromaticityToRGBConverter(bool GamutOnly)
{
    static std::optional<ChromaticityConverter> Converters[2];
    std::optional<ChromaticityConverter>& Converter = Converters[GamutOnly ? 1 : 0];
    if (!Converter || !Converter->Converts(XYZToRGB, InverseGamma))
        Converter.emplace(XYZToRGB, InverseGamma, GamutOnly);
    return *Converter;
}

void ChromaticityToRGB(double x, double y, int& Red, int& Green, int& Blue, bool GamutOnly)
{
    if (y == 0.0)
        throw EZeroDivide();
    ChromaticityToRGBConverter(GamutOnly).Convert(x, y, Red, Green, Blue);
}
