// An assertion that stays active in every build type.
//
// A failed OSTRIVAL_ASSERT reports
//     Assertion failed: <expression>, file <source path>, line <N>
// and then
//     Abnormal program termination
// through the current reporter (standard error unless the window installs a
// message box), and ends the process with exit code 3. Nothing returns to the
// caller.
//
// No Qt dependency.
#pragma once

#include <string>

using AssertionReporter = void (*)(const std::string& Text);

// Installs Reporter (nullptr restores standard error); returns the previous one.
AssertionReporter SetAssertionReporter(AssertionReporter Reporter);

[[noreturn]] void AssertionFailed(const char* Expression, const char* File, unsigned Line);

#define OSTRIVAL_ASSERT(Condition) \
    ((Condition) ? static_cast<void>(0) : ::AssertionFailed(#Condition, __FILE__, __LINE__))
