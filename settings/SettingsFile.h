// A settings file: TOML whose keys are the long options' names and whose
// values are what the options take.
//
//     # Figure 3
//     plane = "upvp"
//     gamut = ["srgb", "bt2020"]
//     planckian = [2000, 3000, 6500]
//     isotherms = true
//     title = "Loci"
//
// A switch is true (or false, as if absent); an option that takes a list
// takes an array, or its items between commas in one string; an option of
// an input takes a file name or an array of them; an option whose value
// may be left out takes true for its use without a value, alone or first
// in its array (gamut = [true, "srgb"]). Numbers are read as the command
// line reads them, from their text. The file is the subset of TOML that
// this needs: comments, bare or quoted keys, basic and literal strings,
// numbers, booleans and arrays (over several lines too); no tables.
#pragma once

#include "settings/Options.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// One key of a settings file: its option, the uses it stands for and the
// line it starts on.
struct FileSetting {
    const Option* Of;
    std::vector<std::optional<std::string>> Uses;
    long Line;
};

// The settings of a file's text, in the file's order. Throws InputError
// naming Path and the line for text that is not such a file, a key that is
// not a setting or that is given twice, and a value of a form the option
// does not take.
std::vector<FileSetting> ReadSettingsFile(std::string_view Path, std::string_view Text);

} // namespace settings
