// A user's input file, its bytes read-only: mapped when it is a regular file,
// read whole otherwise (a pipe, a FIFO, a device).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class InputFile {
public:
    // Opens Path; throws InputError ("PATH: No such file or directory", the
    // system's reason) when it cannot be read.
    static InputFile Open(const std::string& Path);

    InputFile(InputFile&& Other) noexcept;
    InputFile& operator=(InputFile&& Other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    const std::string& Path() const { return FPath; }
    std::span<const std::uint8_t> Bytes() const { return {FData, FSize}; }

private:
    InputFile() = default;
    std::string FPath;
    const std::uint8_t* FData = nullptr;
    std::size_t FSize = 0;
    bool FMapped = false;  // FData is a mapping (else a block of new[])
};
