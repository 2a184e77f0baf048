// What the tests of the vector files share: a diagram drawn into a string,
// and other programs run on the files (a test is skipped where the program
// is not installed).
#pragma once

#include "common/ProgramRun.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

inline std::string DrawToText(const diagram::Diagram& What, int Size, diagram::VectorFormat Format)
{
    std::string Bytes;
    const bool Drawn = diagram::DrawVector(What, Size, Format, [&Bytes](const void* Data, std::size_t Count) {
        Bytes.append(static_cast<const char*>(Data), Count);
        return true;
    });
    EXPECT_TRUE(Drawn);
    return Bytes;
}

// Runs a tool; skips the test when it is not installed.
#define RUN_TOOL(Run, Package, ...)                                                                                    \
    const ProgramRun Run = RunProgram(__VA_ARGS__);                                                                    \
    if (Run.ExitCode == 127)                                                                                           \
        GTEST_SKIP() << Run.Err << "(install the Debian package " Package ")";                                        \
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err
