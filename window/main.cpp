// The program's front: reads the command line, answers --help and --version
// and refuses what it cannot run without Qt, runs what it can without Qt, and
// otherwise loads the Qt part (libostrival-qt.so) and hands the run to it.
// Loading Qt's libraries costs more than a small export takes, so they are
// loaded only when a run needs them.

#include "window/CommandLine.h"
#include "window/FastExport.h"
#include "window/QtEntry.h"
#include "window/Version.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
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

int RunQtPart(int& argc, char** argv, const CommandLine& Options)
{
    const std::string Path = QtLibraryPath();
    void* Library = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* Entry = Library ? dlsym(Library, QtMainName) : nullptr;
    if (!Entry) {
        const char* Reason = dlerror();
        std::fprintf(stderr, "ostrival: cannot load %s: %s\n", Path.c_str(), Reason ? Reason : "no entry");
        return 1;
    }
    // The library stays loaded until the process ends.
    return reinterpret_cast<QtMainFunction>(Entry)(argc, argv, Options);
}

} // namespace

int main(int argc, char** argv)
{
    std::string Error;
    const std::optional<CommandLine> Options = ParseCommandLine(CommandLineArguments(argc, argv), Error);
    if (!Options) {
        std::fprintf(stderr, "ostrival: %s\n\n%s", Error.c_str(), Usage().c_str());
        return 2;
    }
    if (Options->Version) {
        std::printf("ostrival %s\n", ProgramVersion);
        return 0;
    }
    if (Options->Help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (!Options->ValueError.empty()) {
        std::fprintf(stderr, "ostrival: %s\n", Options->ValueError.c_str());
        return 2;
    }
    if (const std::optional<int> Status = RunFastExport(*Options))
        return *Status;
    return RunQtPart(argc, argv, *Options);
}
