// The one writer every output of the program goes through: a file written
// whole or not at all.
//
// A regular file (or a new name) is written to a temporary file in the
// target's folder, which takes the target's name only at Commit, once every
// byte is on the disk; until then, and after any failure, the target stays as
// it was and no temporary is left behind. The temporary is unnamed (O_TMPFILE)
// where the file system allows; elsewhere it is a hidden ".ostrival-XXXXXX"
// that a SIGINT, SIGTERM, SIGHUP or SIGQUIT removes before the process ends.
//
// A target that is neither a regular file nor a folder (a device such as
// /dev/null, a FIFO) is written directly, and "-" is standard output.
// Symbolic links are followed to the end of their chain; the links stay.
//
// No Qt dependency.
#pragma once

#include <cstddef>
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

    // Starts the write of Path ("-": standard output). Returns an empty text,
    // or the reason in the system's words without the path ("Permission
    // denied", "Is a directory", "No such file or directory", ...). A regular
    // file this process may not write, or one without any write permission
    // bit, is refused with "Permission denied".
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

    const std::string& Error() const { return FError; }

    // Makes later Opens use a named temporary, as on a file system without
    // O_TMPFILE, so that this way is tested too.
    static void UseNamedTemporaryForTesting(bool Use);

private:
    enum class Way { None, Unnamed, Named, Direct, StandardOutput };

    std::string OpenDirect(const std::string& Path);
    std::string StartTemporary(bool Exists, uid_t Owner, gid_t Group, mode_t Mode);
    std::string Fail(int Error);
    void Abandon();

    Way FWay = Way::None;
    int FFile = -1;          // the temporary, the device or standard output
    int FFolder = -1;        // the target's folder
    std::string FName;       // the target's name in FFolder
    std::string FTemporary;  // the named temporary's name in FFolder
    int FSlot = -1;          // where the named temporary is registered for the signal handler
    std::string FError;
};

// Whether a and b name the same file, after following links; a name that does
// not exist yet compares by its resolved folder and name. "-" is standard
// output.
bool SameOutputFile(const std::string& a, const std::string& b);
