#include "window/FastExport.h"

std::optional<int> RunFastExport(const CommandLine&)
{
    return std::nullopt;
}
