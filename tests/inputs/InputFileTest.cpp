// A user's input file: the bytes of a regular file, an empty one, a pipe
// read to its end, and the system's reason when it cannot be read; a
// stream's bytes kept up to its limit, and read again from what is kept.
#include "inputs/InputFile.h"

#include "common/TemporaryFolder.h"
#include "inputs/InputError.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

std::string Text(const InputFile& File)
{
    const std::span<const std::uint8_t> b = File.Bytes();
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
    EXPECT_TRUE(InputFile::Open(Folder / "empty").Bytes().All().empty());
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
    // Read as it is asked for: while the writer writes.
    EXPECT_EQ(Text(File), Bytes);
    Writer.join();
    close(Ends[0]);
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
    EXPECT_TRUE(A.Bytes().All().empty());
    InputFile C(std::move(B));
    EXPECT_EQ(Text(C), "first");
    EXPECT_TRUE(B.Bytes().All().empty());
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


// Runs Read on a pipe that a thread fills with Bytes and then closes.
void WithPipe(const std::string& Bytes, const std::function<void(const std::string& Path)>& Read)
{
    int Ends[2];
    ASSERT_EQ(pipe(Ends), 0);
    std::thread Writer([&] {
        for (std::size_t Done = 0; Done < Bytes.size();) {
            const ssize_t n = write(Ends[1], Bytes.data() + Done, Bytes.size() - Done);
            if (n <= 0)
                break;
            Done += std::size_t(n);
        }
        close(Ends[1]);
    });
    Read("/proc/self/fd/" + std::to_string(Ends[0]));
    // Whatever was not read lets the writer finish.
    char Rest[4096];
    while (read(Ends[0], Rest, sizeof Rest) > 0) {
    }
    Writer.join();
    close(Ends[0]);
}

TEST(InputFile, OnlyWhatIsNotARegularFileIsAStream)
{
    TemporaryFolder Folder;
    ASSERT_TRUE(WriteFile(Folder / "a", "first"));
    EXPECT_FALSE(InputFile::Open(Folder / "a").IsStream());
    const InputFile Null = InputFile::Open("/dev/null");
    EXPECT_TRUE(Null.IsStream());
    EXPECT_TRUE(Null.Bytes().All().empty());
}

struct HeldCase {
    const char* Label;
    std::size_t Size;      // bytes in the pipe
    std::size_t MostHeld;  // InputFile's limit
    bool Held;             // else refused at byte MostHeld
};

class StreamHeld : public testing::TestWithParam<HeldCase> {};

TEST_P(StreamHeld, WholeUpToItsLimitAndRefusedBeyond)
{
    const HeldCase& p = GetParam();
    const std::string Bytes = Pattern(p.Size);
    WithPipe(Bytes, [&](const std::string& Path) {
        const InputFile File = InputFile::Open(Path, p.MostHeld);
        if (p.Held) {
            EXPECT_EQ(Text(File), Bytes);
            return;
        }
        try {
            File.Bytes().All();
            ADD_FAILURE() << "held";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()),
                      Path + ": byte " + std::to_string(p.MostHeld) + ": more than " + std::to_string(p.MostHeld) +
                          " bytes from a pipe or device, which is held in memory to be read (a regular file is "
                          "read in place)");
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Pipes, StreamHeld,
                         testing::Values(HeldCase{"Empty", 0, 10, true}, HeldCase{"AtTheLimit", 1000, 1000, true},
                                         HeldCase{"OneBeyond", 1001, 1000, false},
                                         HeldCase{"ManyReadsAtTheLimit", 200'000, 200'000, true},
                                         HeldCase{"ManyReadsBeyond", 300'000, 200'000, false}),
                         [](const testing::TestParamInfo<HeldCase>& i) { return std::string(i.param.Label); });

// A reader of a stream's first bytes keeps them, so that the next reader can
// start again from the first byte; bytes read without keeping are gone.
TEST(InputFile, AStreamsKeptBytesAreReadAgainAndThoseLetPassAreNot)
{
    const std::string Bytes = Pattern(300'000);
    WithPipe(Bytes, [&](const std::string& Path) {
        const InputFile File = InputFile::Open(Path);
        InputStream& Stream = *File.Bytes().Stream();
        std::uint8_t Start[8];
        ASSERT_EQ(Stream.Read(0, Start, 8, true), 8u);
        EXPECT_EQ(std::string(Start, Start + 8), Bytes.substr(0, 8));
        const std::size_t Kept = Stream.KeptSize();
        ASSERT_GE(Kept, 8u);
        ASSERT_LT(Kept, Bytes.size());
        std::string Again(Bytes.size() + 10, '\0');
        std::size_t Got = 0;
        auto* const Into = reinterpret_cast<std::uint8_t*>(Again.data());
        for (std::size_t n; (n = Stream.Read(Got, Into + Got, 1000, false)) > 0;)
            Got += n;
        Again.resize(Got);
        EXPECT_EQ(Again, Bytes);
        EXPECT_EQ(Stream.KeptSize(), Kept);
        EXPECT_EQ(Stream.Read(0, Start, 8, false), 8u);
        EXPECT_THROW(Stream.Read(Kept, Start, 8, false), std::logic_error);
        EXPECT_THROW(Stream.All(), std::logic_error);
    });
}

}  // namespace
