// A user's input file: the bytes of a regular file, an empty one, a pipe
// read to its end, and the system's reason when it cannot be read.
#include "inputs/InputFile.h"

#include "common/TemporaryFolder.h"
#include "inputs/InputError.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>

namespace {

std::string Text(const InputFile& File)
{
    const auto b = File.Bytes();
    return std::string(b.begin(), b.end());
}

// A text of Size bytes that differs from its shifted self.
std::string Pattern(std::size_t Size)
{
    std::string s(Size, '\0');
    for (std::size_t i = 0; i < Size; ++i)
        s[i] = char(i * 131 % 251);
    return s;
}

TEST(InputFile, HoldsTheBytesOfARegularFile)
{
    TemporaryFolder Folder;
    const std::string Bytes = Pattern(100'003);
    ASSERT_TRUE(WriteFile(Folder / "photo.png", Bytes));
    const InputFile File = InputFile::Open(Folder / "photo.png");
    EXPECT_EQ(File.Path(), Folder / "photo.png");
    EXPECT_EQ(Text(File), Bytes);
}

TEST(InputFile, AnEmptyFileHasNoBytes)
{
    TemporaryFolder Folder;
    ASSERT_TRUE(WriteFile(Folder / "empty", ""));
    EXPECT_TRUE(InputFile::Open(Folder / "empty").Bytes().empty());
}

// More than a pipe holds at once, so the reading loops and grows its block.
TEST(InputFile, ReadsAPipeToItsEnd)
{
    int Ends[2];
    ASSERT_EQ(pipe(Ends), 0);
    const std::string Bytes = Pattern(1'000'001);
    std::thread Writer([&] {
        std::size_t Done = 0;
        while (Done < Bytes.size()) {
            const ssize_t n = write(Ends[1], Bytes.data() + Done, Bytes.size() - Done);
            if (n <= 0)
                break;
            Done += std::size_t(n);
        }
        close(Ends[1]);
    });
    const InputFile File = InputFile::Open("/proc/self/fd/" + std::to_string(Ends[0]));
    Writer.join();
    close(Ends[0]);
    EXPECT_EQ(Text(File), Bytes);
}

TEST(InputFile, MovingHandsTheBytesOver)
{
    TemporaryFolder Folder;
    ASSERT_TRUE(WriteFile(Folder / "a", "first"));
    ASSERT_TRUE(WriteFile(Folder / "b", "second"));
    InputFile A = InputFile::Open(Folder / "a");
    InputFile B = InputFile::Open(Folder / "b");
    B = std::move(A);
    EXPECT_EQ(Text(B), "first");
    EXPECT_TRUE(A.Bytes().empty());
    InputFile C(std::move(B));
    EXPECT_EQ(Text(C), "first");
    EXPECT_TRUE(B.Bytes().empty());
}

TEST(InputFile, AFileThatCannotBeReadIsThePathAndTheSystemsReason)
{
    TemporaryFolder Folder;
    const auto Message = [](const std::string& Path) -> std::string {
        try {
            InputFile::Open(Path);
        } catch (const InputError& e) {
            return e.what();
        }
        return "(opened)";
    };
    EXPECT_EQ(Message(Folder / "missing.jpg"), Folder / "missing.jpg: No such file or directory");
    EXPECT_EQ(Message(Folder.Path()), Folder.Path() + ": Is a directory");
    EXPECT_EQ(Message(Folder / "missing/x.png"), Folder / "missing/x.png: No such file or directory");
}

}  // namespace
