// The program's front: reads the command line, answers --help and --version,
// and runs every command line itself, without Qt. Only the window needs Qt:
// without arguments the front loads the window's library (libostrival-qt.so)
// and hands it the run. Loading Qt's libraries costs more than a small export
// takes, so a command line never loads them.

#include "base/Parallel.h"
#include "cli/CommandLine.h"
#include "cli/Run.h"
#include "cli/Version.h"
#include "diagram/LabelFont.h"
#include "diagram/Renderer.h"
#include "window/WindowEntry.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

// The folder of the running program, from /proc/self/exe; empty if unknown.
std::string ProgramFolder()
{
    std::string Path(4096, '\0');
    const ssize_t Length = readlink("/proc/self/exe", Path.data(), Path.size());
    if (Length <= 0 || static_cast<std::size_t>(Length) >= Path.size())
        return {};
    Path.resize(static_cast<std::size_t>(Length));
    return Path.substr(0, Path.rfind('/'));
}

// The Qt part, found only beside the program: where an installation puts it
// (OSTRIVAL_QT_LIBRARY_INSTALLED, relative to the program's folder), else in
// the program's own folder, as in the build tree. Neither the current folder
// nor any environment variable is searched.
std::string QtLibraryPath()
{
    const std::string Folder = ProgramFolder();
    const std::string Installed = Folder + "/" OSTRIVAL_QT_LIBRARY_INSTALLED;
    struct stat Status;
    if (stat(Installed.c_str(), &Status) == 0)
        return Installed;
    return Folder + "/" OSTRIVAL_QT_LIBRARY_NAME;
}

int RunWindow(int argc, char** argv)
{
    // The chart's font opens, and fontconfig reads the system's fonts for
    // Qt's widgets, on the other core while Qt's libraries load.
    const BackgroundWork Text([] {
        diagram::PrepareText();
        diagram::LoadFontConfiguration();
    });
    const std::string Path = QtLibraryPath();
    void* Library = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* Entry = Library ? dlsym(Library, WindowMainName) : nullptr;
    if (!Entry) {
        const char* Reason = dlerror();
        std::fprintf(stderr, "ostrival: cannot load %s: %s\n", Path.c_str(), Reason ? Reason : "no entry");
        return 1;
    }
    // The library stays loaded until the process ends.
    return reinterpret_cast<WindowMainFunction>(Entry)(argc, argv);
}

int Run(int argc, char** argv)
{
    std::string Error;
    const std::optional<CommandLine> Options = ParseCommandLine(CommandLineArguments(argc, argv), Error);
    if (!Options) {
        std::fprintf(stderr, "ostrival: %s\n\n%s", Error.c_str(), Usage().c_str());
        return 2;
    }
    if (Options->Version)
        return PrintOut(std::string("ostrival ") + ProgramVersion + "\n") ? 0 : 1;
    if (Options->Help)
        return PrintOut(Usage()) ? 0 : 1;
    if (Options->Headless())
        return RunCommandLine(*Options);
    return RunWindow(argc, argv);
}

} // namespace

// Grows the main thread's stack to Bytes now. The stack grows as it is
// touched, and under an address-space limit (ulimit -v) a growth refused
// later, deep in an encoder, would end the process with SIGSEGV instead of
// the one-line message that a refused allocation gives.
[[gnu::noinline]] void GrowStack(std::size_t Bytes)
{
    auto* const Pages = static_cast<volatile char*>(__builtin_alloca(Bytes));
    for (std::size_t i = 0; i < Bytes; i += 4096)
        Pages[i] = 0;
}

int main(int argc, char** argv)
{
    GrowStack(std::size_t(512) << 10);
    // A file grown past the size limit (ulimit -f) fails its write with
    // EFBIG, reported as any failed write, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Every file of the run was abandoned on the way here.
        std::fputs("ostrival: not enough memory to finish the run\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ostrival: %s\n", e.what());
    }
    return 1;
}
