/*
 * Answers questions about a Settings whose optional fields may be absent: whether an input of a
 * kind is there, which display is described and which fill rule holds.
 */
#include "settings/Settings.h"

#include "colour/Displays.h"

#include <algorithm>

namespace settings {

bool Settings::Has(diagram::InputSummary::Kind Kind) const
{
    return std::any_of(Inputs.begin(), Inputs.end(), [Kind](const Input& In) { return In.What == Kind; });
}

DisplayColorimetry DisplayOf(const Settings& S)
{
    // An unknown name falls back to the EBU display.
    DisplayColorimetry Display = S.DisplayName ? DisplayByName(*S.DisplayName).value_or(EBUDisplay) : EBUDisplay;
    if (S.Primaries) {
        const std::array<double, 6>& p = *S.Primaries;
        Display.Red = {p[0], p[1]};
        Display.Green = {p[2], p[3]};
        Display.Blue = {p[4], p[5]};
    }
    // Replaces the white alone, leaving the primaries.
    if (S.DisplayWhite)
        Display.White = *S.DisplayWhite;
    return Display;
}

FillRule RuleOf(const Settings& S)
{
    return S.Rule.value_or(S.GamutOnly ? FillRule::GamutOnly : FillRule::Clip);
}

} // namespace settings
