// A stand-in for the window's library: the entry the front looks for, which
// says that it ran and with how many arguments, so that a test can tell
// which file the front loaded without opening a window.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int OstrivalWindowMain(int argc, char** argv)
{
    std::printf("stand-in window: %d argument%s, %s\n", argc, argc == 1 ? "" : "s", argc > 0 ? argv[0] : "");
    return 42;
}
