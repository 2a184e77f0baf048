// The one writer every output of the program goes through: a file written
// whole or not at all, alone or together with the other outputs of a run.
//
// A regular file (or a new name) is written to a temporary file in the
// target's folder, which takes the target's name only at Commit (or
// CommitTogether), once every byte is on the disk; until then, and after any
// failure, the target stays as it was and no temporary is left behind. The
// temporary is unnamed (O_TMPFILE) where the file system allows; elsewhere it
// is a hidden ".ostrival-XXXXXX" that every signal ending the process by
// default (SIGINT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGXFSZ, ...) removes
// before the process ends. A new name is linked straight from the unnamed
// temporary; an existing file is replaced by renaming over it, which needs a
// name for the new file for the moment between the link and the rename
// (signals held back: only SIGKILL or a lost machine can leave it there).
//
// Written in place, as the bytes come, and never replaced:
//   - "-", /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N (or a link
//     leading to one of them): the process's own open descriptor, whatever it
//     leads to (a terminal, a pipe, a file opened for appending, which is
//     appended to, a deleted file);
//   - a target that is neither a regular file nor a folder (a device such as
//     /dev/null, a FIFO).
//
// Symbolic links are followed by the kernel, with its protections (such as
// fs.protected_symlinks in a shared sticky folder); the links stay.
//
// No Qt dependency.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <sys/types.h>

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Abandons an uncommitted write: the target stays untouched and no
    // temporary is left.
    ~OutputFile();

    // Starts the write of Path. Returns an empty text, or the reason in the
    // system's words without the path ("Permission denied", "Is a directory",
    // "No such file or directory", ...). A regular file this process may not
    // write, or one without any write permission bit, is refused with
    // "Permission denied".
    std::string Open(const std::string& Path);
    // Appends Count bytes, retrying interrupted and partial writes; false
    // (with Error() set) when they cannot be written.
    bool Write(const void* Bytes, std::size_t Count);
    // Puts the bytes on the disk and the file in place of the target. A
    // replaced file keeps its owner and group (as far as this process may set
    // them) and its permissions less setuid and setgid; a new one gets 0666
    // less the umask. Returns an empty text or the reason; on failure the
    // target is as it was.
    std::string Commit();

    // Whether the bytes go straight to the target as they are written (a
    // descriptor, a device, a FIFO): such a write cannot be taken back.
    bool InPlace() const { return FWay == Way::Direct || FWay == Way::Descriptor; }
    const std::string& Error() const { return FError; }

    // Makes later Opens use a named temporary, as on a file system without
    // O_TMPFILE, so that this way is tested too.
    static void UseNamedTemporaryForTesting(bool Use);

    friend std::size_t CommitTogether(std::span<OutputFile* const> Files, std::string& Error);

private:
    enum class Way { None, Unnamed, Named, Direct, Descriptor };
    // How a placed file is taken back when a later one of the same run fails.
    enum class Undo { None, RemoveName, SwapBack };

    std::string OpenDescriptor(int Descriptor);
    std::string OpenDirect(int Target, const std::string& Path);
    std::string StartTemporary(bool Exists, uid_t Owner, gid_t Group, mode_t Mode);
    std::string Fail(int Error);
    int Flush();
    int Place(bool Undoable);
    void TakeBack();
    void Abandon();

    Way FWay = Way::None;
    int FFile = -1;          // the temporary, the device, or the descriptor written in place
    int FFolder = -1;        // the target's folder
    std::string FName;       // the target's name in FFolder
    bool FExists = false;    // whether the target was there at Open
    std::string FTemporary;  // the named temporary's name in FFolder; after a swap, the old file's
    int FSlot = -1;          // where the named temporary is registered for the signal handler
    Undo FUndo = Undo::None;
    std::string FError;
};

// Puts every file in place, or none: each one's bytes on the disk first, then
// each file in place in turn; when one cannot be placed, those placed before
// it are taken back (a new name removed, a replaced file swapped back with
// renameat2's RENAME_EXCHANGE). Files written in place count as placed.
// Returns Files.size() on success; else the index of the file that failed,
// with Error its reason, every file abandoned.
std::size_t CommitTogether(std::span<OutputFile* const> Files, std::string& Error);

// Whether a and b name the same file, after following links; a name that does
// not exist yet compares by its resolved folder and name. "-", /dev/stdout,
// /dev/fd/N and the like are the open file of that descriptor.
bool SameOutputFile(const std::string& a, const std::string& b);

// Whether writing the output Output would write into the existing file Input
// (the same file through any path, link, /proc or /dev/fd name).
bool WritesInto(const std::string& Output, const std::string& Input);

// Removes every named temporary of the writes still open, for a process
// about to end at once (from a signal handler: it only calls unlinkat).
void RemoveNamedTemporaries() noexcept;
