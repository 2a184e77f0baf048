// Runs a program as a child process (posix_spawn, no Qt) with no standard
// input, and collects its exit status and what it printed. A running program
// can also be watched and sent a signal before it is waited for.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

struct ProgramRun {
    int ExitCode = -1;  // -1 unless the program exited
    int Signal = 0;     // the signal that ended it; 0 if it exited
    std::string Out;    // empty when standard output went to a file
    std::string Err;
};

struct ProgramOptions {
    std::string WorkingFolder;             // the test's own when empty
    std::vector<std::string> Environment;  // NAME=VALUE, set over the test's own environment
    std::string OutputFile;                // standard output goes there instead of into Out
};

// A program started and not yet waited for. Spawning failures (no such
// program) show as exit status 127, as from a shell.
class RunningProgram {
public:
    RunningProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                   const ProgramOptions& Options = {})
    {
        std::vector<std::string> Environment;
        for (char** Variable = environ; *Variable; ++Variable) {
            const std::string_view Name = std::string_view(*Variable).substr(0, std::string_view(*Variable).find('='));
            bool Replaced = false;
            for (const std::string& Own : Options.Environment)
                Replaced = Replaced || Own.compare(0, Name.size() + 1, std::string(Name) + "=") == 0;
            if (!Replaced)
                Environment.emplace_back(*Variable);
        }
        Environment.insert(Environment.end(), Options.Environment.begin(), Options.Environment.end());
        std::vector<char*> Envp;
        for (std::string& Variable : Environment)
            Envp.push_back(Variable.data());
        Envp.push_back(nullptr);

        std::vector<std::string> Argv{Program};
        Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
        std::vector<char*> ArgvPointers;
        for (std::string& Argument : Argv)
            ArgvPointers.push_back(Argument.data());
        ArgvPointers.push_back(nullptr);

        int OutPipe[2] = {-1, -1}, ErrPipe[2] = {-1, -1};
        if (pipe2(ErrPipe, O_CLOEXEC) != 0 || (Options.OutputFile.empty() && pipe2(OutPipe, O_CLOEXEC) != 0)) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
        if (Options.OutputFile.empty())
            posix_spawn_file_actions_adddup2(&Actions, OutPipe[1], 1);
        else
            posix_spawn_file_actions_addopen(&Actions, 1, Options.OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        posix_spawn_file_actions_adddup2(&Actions, ErrPipe[1], 2);
        if (!Options.WorkingFolder.empty())
            posix_spawn_file_actions_addchdir_np(&Actions, Options.WorkingFolder.c_str());
        const int Error = posix_spawnp(&FPid, Program.c_str(), &Actions, nullptr, ArgvPointers.data(), Envp.data());
        posix_spawn_file_actions_destroy(&Actions);
        if (OutPipe[1] >= 0)
            close(OutPipe[1]);
        close(ErrPipe[1]);
        FOut = OutPipe[0];
        FErr = ErrPipe[0];
        if (Error != 0) {
            FPid = -1;
            FResult.ExitCode = 127;
            FResult.Err = Program + ": " + std::strerror(Error) + "\n";
        }
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    ~RunningProgram()
    {
        if (FPid > 0) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        CloseOutputs();
    }

    // Whether the program has ended (it is then reaped; Wait still reports it).
    bool Finished()
    {
        if (FPid <= 0)
            return true;
        int Status = 0;
        if (waitpid(FPid, &Status, WNOHANG) != FPid)
            return false;
        Reaped(Status);
        return true;
    }

    // The process, until it has been reaped; -1 after.
    pid_t Pid() const { return FPid; }

    void Signal(int Number)
    {
        if (FPid > 0)
            kill(FPid, Number);
    }

    // Collects the output until both streams close, then the exit status. A
    // program still running after Seconds is killed and the test fails.
    ProgramRun Wait(int Seconds = 300)
    {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
        while (FOut >= 0 || FErr >= 0) {
            pollfd Streams[2];
            nfds_t Count = 0;
            for (const int Fd : {FOut, FErr})
                if (Fd >= 0)
                    Streams[Count++] = {Fd, POLLIN, 0};
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
            if (Left.count() <= 0) {
                ADD_FAILURE() << "the program did not finish within " << Seconds << " s";
                Signal(SIGKILL);
                CloseOutputs();
                break;
            }
            if (poll(Streams, Count, int(Left.count())) < 0 && errno != EINTR)
                break;
            for (nfds_t i = 0; i < Count; ++i)
                if (Streams[i].revents)
                    Drain(Streams[i].fd == FOut ? FOut : FErr, Streams[i].fd == FOut ? FResult.Out : FResult.Err);
        }
        if (FPid > 0) {
            int Status = 0;
            while (waitpid(FPid, &Status, 0) < 0 && errno == EINTR) {
            }
            Reaped(Status);
        }
        return FResult;
    }

private:
    void Drain(int& Fd, std::string& Into)
    {
        char Buffer[65536];
        const ssize_t Read = read(Fd, Buffer, sizeof Buffer);
        if (Read > 0) {
            Into.append(Buffer, std::size_t(Read));
        } else if (Read == 0 || errno != EINTR) {
            close(Fd);
            Fd = -1;
        }
    }

    void Reaped(int Status)
    {
        FPid = -1;
        if (WIFEXITED(Status))
            FResult.ExitCode = WEXITSTATUS(Status);
        else if (WIFSIGNALED(Status))
            FResult.Signal = WTERMSIG(Status);
    }

    void CloseOutputs()
    {
        for (int* Fd : {&FOut, &FErr})
            if (*Fd >= 0) {
                close(*Fd);
                *Fd = -1;
            }
    }

    pid_t FPid = -1;
    int FOut = -1;
    int FErr = -1;
    ProgramRun FResult;
};

// Runs Program (found on PATH unless it holds a '/') to its end.
inline ProgramRun RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                             const ProgramOptions& Options = {})
{
    return RunningProgram(Program, Arguments, Options).Wait();
}

// The lines of a program's output, without their line ends.
inline std::vector<std::string> Lines(std::string_view Text)
{
    std::vector<std::string> Result;
    while (!Text.empty()) {
        const std::size_t End = Text.find('\n');
        Result.emplace_back(Text.substr(0, End));
        Text.remove_prefix(End == std::string_view::npos ? Text.size() : End + 1);
    }
    return Result;
}

#ifdef OSTRIVAL_PROGRAM
// Runs the built program.
inline ProgramRun RunOstrival(const std::vector<std::string>& Arguments, const ProgramOptions& Options = {})
{
    return RunProgram(OSTRIVAL_PROGRAM, Arguments, Options);
}
#endif
