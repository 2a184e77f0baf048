// What the readers' fuzz targets check of every input: a promise kept, and
// a refusal that is one line naming the file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace FuzzChecks {

// Ends the run, which libFuzzer reports as a crash, unless Condition holds.
inline void Require(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "broken promise: %s\n", What);
        std::abort();
    }
}

// "NAME: ..." on one line.
inline bool OneLineNaming(std::string_view Message, std::string_view Name)
{
    return Message.size() > Name.size() + 1 && Message.substr(0, Name.size()) == Name &&
           Message.substr(Name.size(), 2) == ": " && Message.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace FuzzChecks
