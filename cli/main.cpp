// The program's front: reads the command line, answers --help and --version,
// and runs every command line itself, without Qt. Only the window needs Qt:
// without arguments the front loads the window's library (libostrival-qt.so)
// and hands it the run. Loading Qt's libraries costs more than a small export
// takes, so a command line never loads them.

#include "base/OutputFile.h"
#include "base/Parallel.h"
#include "cli/Run.h"
#include "cli/Version.h"
#include "diagram/LabelFont.h"
#include "diagram/Renderer.h"
#include "settings/CommandLine.h"
#include "window/WindowEntry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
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

// Whether the address space is all but used up: under a limit (ulimit -v),
// less than 64 MiB of it is left; or 16 MiB cannot be mapped. Only system
// calls, so that a signal handler may ask.
bool AddressSpaceExhausted() noexcept
{
    constexpr std::size_t Probe = std::size_t(16) << 20;
    void* const At = mmap(nullptr, Probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (At == MAP_FAILED)
        return true;
    munmap(At, Probe);
    rlimit Limit;
    if (getrlimit(RLIMIT_AS, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return false;
    // VmSize from /proc/self/status, read with system calls alone.
    char Text[4096];
    const int File = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (File < 0)
        return false;
    const ssize_t Length = read(File, Text, sizeof Text - 1);
    close(File);
    if (Length <= 0)
        return false;
    Text[Length] = '\0';
    const char* Field = std::strstr(Text, "VmSize:");
    if (!Field)
        return false;
    unsigned long long KiB = 0;
    for (Field += 7; *Field == ' ' || *Field == '\t'; ++Field) {
    }
    for (; *Field >= '0' && *Field <= '9'; ++Field)
        KiB = KiB * 10 + unsigned(*Field - '0');
    return KiB * 1024 + (std::uint64_t(64) << 20) > Limit.rlim_cur;
}

// Not all the C libraries below the renderer (cairo, fontconfig) survive a
// refused allocation: some go on with a null pointer and fault. A fault
// while the address space is used up is therefore that refusal, and ends
// the run as any other: one line, exit status 1, no temporary left. Any
// other fault is left to end the process as it would have.
void FaultHandler(int Signal)
{
    if (AddressSpaceExhausted()) {
        RemoveNamedTemporaries();
        static const char Message[] = "ostrival: not enough memory to finish the run\n";
        [[maybe_unused]] const ssize_t Written = write(STDERR_FILENO, Message, sizeof Message - 1);
        _exit(1);
    }
    signal(Signal, SIG_DFL);
    raise(Signal);
}

// Takes SIGSEGV and SIGBUS on a stack of their own (the fault may be the
// stack's own growth being refused).
void HandleFaultsFromExhaustion()
{
#if defined(__SANITIZE_ADDRESS__)
    return;  // AddressSanitizer reports faults itself, and sets no limit to exhaust
#endif
    static char Stack[64 * 1024];
    stack_t Alternate = {};
    Alternate.ss_sp = Stack;
    Alternate.ss_size = sizeof Stack;
    if (sigaltstack(&Alternate, nullptr) != 0)
        return;
    struct sigaction Handler = {};
    Handler.sa_handler = FaultHandler;
    Handler.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&Handler.sa_mask);
    sigaction(SIGSEGV, &Handler, nullptr);
    sigaction(SIGBUS, &Handler, nullptr);
}

int Run(int argc, char** argv)
{
    std::string Error;
    const std::optional<settings::CommandLine> Options =
        settings::ParseCommandLine(settings::CommandLineArguments(argc, argv), Error);
    if (!Options) {
        std::fprintf(stderr, "ostrival: %s\n\n%s", Error.c_str(), settings::Usage().c_str());
        return 2;
    }
    if (Options->Version)
        return PrintOut(std::string("ostrival ") + ProgramVersion + "\n") ? 0 : 1;
    if (Options->Help)
        return PrintOut(settings::Usage()) ? 0 : 1;
    if (Options->Headless()) {
        // Only a run without a window draws under the memory it is given.
        GrowStack(std::size_t(512) << 10);
        HandleFaultsFromExhaustion();
        return RunCommandLine(*Options);
    }
    return RunWindow(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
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
