// A file written whole or not at all, without Qt: the bytes go to a temporary
// file in the target's folder, which replaces the target only when all of
// them are on the disk. Until then the target, if any, stays as it was; a
// failed or abandoned write removes the temporary file.
#pragma once

#include <cstddef>
#include <string>

class SafeFile {
public:
    SafeFile() = default;
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;
    // Abandons an uncommitted write.
    ~SafeFile();

    // Starts the write of Path. Returns an empty text, or why it cannot be
    // written (the system's words for the error).
    std::string Open(const std::string& Path);
    // Appends Count bytes; false (with Error() set) when they cannot be.
    bool Write(const char* Bytes, std::size_t Count);
    // Puts the bytes on the disk and the file in place of the target, with
    // the target's permissions if it existed (otherwise those a new file
    // gets). Returns an empty text or why it failed; the target is then left
    // as it was.
    std::string Commit();

    const std::string& Error() const { return FError; }

private:
    void Abandon();

    std::string FTarget;
    std::string FTemporary;
    int FFile = -1;
    std::string FError;
};
