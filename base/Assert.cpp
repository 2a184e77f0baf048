/*
 * Keeps one process-wide reporter pointer, which a failed assertion calls once per message before
 * ending the process.
 */
#include "Assert.h"

#include <cstdio>
#include <cstdlib>

namespace {

void ReportToStandardError(const std::string& Text)
{
    std::fputs(Text.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

AssertionReporter CurrentReporter = &ReportToStandardError;

} // namespace

AssertionReporter SetAssertionReporter(AssertionReporter Reporter)
{
    AssertionReporter Previous = CurrentReporter;
    // Never left null, so AssertionFailed can call it unchecked.
    CurrentReporter = Reporter ? Reporter : &ReportToStandardError;
    return Previous;
}

void AssertionFailed(const char* Expression, const char* File, unsigned Line)
{
    CurrentReporter(std::string("Assertion failed: ") + Expression + ", file " + File + ", line " +
                    std::to_string(Line));
    CurrentReporter("Abnormal program termination");
    // _Exit runs no atexit handlers or destructors and need not flush stdio, so all buffered
    // output is written out first.
    std::fflush(nullptr);
    std::_Exit(3);
}
