// A fresh folder for one test, removed with everything in it afterwards, and
// small file helpers the tests share.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        const char* Base = std::getenv("TMPDIR");
        std::string Template = std::string(Base && *Base ? Base : "/tmp") + "/ostrival-test-XXXXXX";
        if (mkdtemp(Template.data()))
            FPath = Template;
        else
            ADD_FAILURE() << "mkdtemp failed for " << Template;
    }
    ~TemporaryFolder()
    {
        if (FPath.empty())
            return;
        std::error_code Ignored;
        // Read-only entries inside do not stop the removal.
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, Ignored);
        std::filesystem::remove_all(FPath, Ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

// The names in a folder, hidden ones included, sorted.
inline std::vector<std::string> Entries(const std::string& Folder)
{
    std::vector<std::string> Names;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

// A file's bytes; nothing when it cannot be read.
inline std::optional<std::string> ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& Path, const std::string& Bytes)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Bytes;
    return bool(Out.flush());
}

// The file type bits of what Path names, links not followed; 0 if nothing.
inline mode_t FileType(const std::string& Path)
{
    struct stat Status;
    return lstat(Path.c_str(), &Status) == 0 ? Status.st_mode & S_IFMT : 0;
}
