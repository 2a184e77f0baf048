/*
 * Checks that writing through SafeFile replaces a file completely or leaves it untouched. A test
 * works in its own temporary folder, usually writes with Open, Write and Commit in that order, and
 * then inspects the content, permissions and number of entries in the folder. The entry count
 * reveals temporary files left behind.
 */
#include "platform/SafeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char Template[] = "/tmp/safefile-XXXXXX";
        ASSERT_NE(::mkdtemp(Template), nullptr);
        Folder = Template;
    }
    void TearDown() override { fs::remove_all(Folder); }

    std::string Read(const fs::path& Path) const
    {
        std::ifstream In(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
    void Put(const fs::path& Path, const std::string& Text) const { std::ofstream(Path, std::ios::binary) << Text; }
    // Counts direct entries only, including folders, without descending into them.
    std::size_t Entries() const { return std::size_t(std::distance(fs::directory_iterator(Folder), {})); }

    // Returns an empty string on success, otherwise the reason from the first step that failed.
    // Open and Commit return their error text, while Write returns a bool and leaves its text in
    // Error().
    static std::string WriteWhole(const std::string& Path, const std::string& Text)
    {
        SafeFile File;
        std::string Error = File.Open(Path);
        if (!Error.empty())
            return Error;
        if (!File.Write(Text.data(), Text.size()))
            return File.Error();
        return File.Commit();
    }

    fs::path Folder;
};

TEST_F(SafeFileTest, NewAndReplacedFilesGetTheirBytesAndRightPermissions)
{
    const fs::path Target = Folder / "picture.ppm";
    // The mask fixes the expected mode: 0666 without 022 is 0644. It applies to the whole process,
    // so it is restored straight after the write.
    const mode_t Old = ::umask(022);
    EXPECT_EQ(WriteWhole(Target, "first"), "");
    ::umask(Old);
    EXPECT_EQ(Read(Target), "first");
    EXPECT_EQ(fs::status(Target).permissions(), fs::perms(0644));

    // A replaced file keeps its own permissions.
    fs::permissions(Target, fs::perms(0600));
    EXPECT_EQ(WriteWhole(Target, "second, longer"), "");
    EXPECT_EQ(Read(Target), "second, longer");
    EXPECT_EQ(fs::status(Target).permissions(), fs::perms(0600));
    EXPECT_EQ(Entries(), 1u);  // no temporary file left
}

TEST_F(SafeFileTest, AnAbandonedWriteLeavesTheTargetAsItWas)
{
    const fs::path Target = Folder / "picture.ppm";
    Put(Target, "good picture");
    {
        SafeFile File;
        ASSERT_EQ(File.Open(Target), "");
        ASSERT_TRUE(File.Write("half a pic", 10));
        EXPECT_EQ(Entries(), 2u);  // the temporary file sits beside the target
    }
    EXPECT_EQ(Read(Target), "good picture");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(SafeFileTest, TargetsThatCannotBeWrittenGiveTheReasonAndLeaveNothing)
{
    EXPECT_EQ(WriteWhole((Folder / "missing" / "picture.ppm").string(), "x"), "No such file or directory");
    fs::create_directory(Folder / "folder.ppm");
    EXPECT_EQ(WriteWhole((Folder / "folder.ppm").string(), "x"), "Is a directory");
    EXPECT_TRUE(fs::is_directory(Folder / "folder.ppm"));
    // The one entry is the folder made above: neither a temporary file nor the missing parent
    // folder was created.
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(SafeFileTest, ALinkIsWrittenThrough)
{
    const fs::path Target = Folder / "real.ppm", Link = Folder / "link.ppm";
    Put(Target, "old");
    fs::create_symlink(Target, Link);
    EXPECT_EQ(WriteWhole(Link, "new"), "");
    // Renaming a temporary file over the link's own path would turn the link into a regular file
    // and leave the target with its old text.
    EXPECT_TRUE(fs::is_symlink(Link));
    EXPECT_EQ(Read(Target), "new");
}

} // namespace
