// The user's inputs of the settings read into the diagram's layers, each
// with what --data says of it, in the order given.
#pragma once

#include "settings/Settings.h"
#include "diagram/DiagramData.h"
#include "diagram/Diagram.h"

#include <span>
#include <vector>

namespace settings {

// Reads every input of Options into What.Data: points and spectra as point
// layers, ICC profiles as outlines, photographs counted on the cells of a
// Size x Size picture of What (whose labels' font must be loaded: see
// diagram::PrepareText). Profiles, when given, are the profiles LoadProfiles
// read already, which are not read again. Throws InputError, naming the
// file, for the first input that cannot be read.
std::vector<diagram::InputSummary> LoadInputs(const Settings& Options, diagram::Diagram& What, int Size,
                                              std::span<const diagram::InputSummary> Profiles = {});

// The ICC profiles' outlines alone (for --coverage without a picture), as
// summaries with the profile's description and outline. Throws InputError.
std::vector<diagram::InputSummary> LoadProfiles(const Settings& Options);

} // namespace settings
