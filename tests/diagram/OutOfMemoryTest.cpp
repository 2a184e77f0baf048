// A picture too large for the memory the process may have: the renderer says
// so on one line, and a file that was to hold it is not made. Run in a child
// process whose address space is limited, so the test process keeps its own.
#include "DiagramFixture.h"

#include "common/TemporaryFolder.h"
#include "diagram/PictureFile.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitizer = true;
#else
constexpr bool AddressSanitizer = false;
#endif
#else
constexpr bool AddressSanitizer = false;
#endif

// The process's address space now, in bytes.
std::size_t AddressSpace()
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmSize:", 0) == 0)
            return std::stoul(Line.substr(7)) * 1024;
    return 0;
}

// Runs Work in a child whose address space may grow by Headroom bytes, and
// returns the text it gave back ("exit N" when it ended otherwise).
std::string InLimitedChild(std::size_t Headroom, const std::function<std::string()>& Work)
{
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return "no pipe";
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        const rlimit Limit{AddressSpace() + Headroom, RLIM_INFINITY};
        std::string Text = setrlimit(RLIMIT_AS, &Limit) == 0 ? Work() : "setrlimit failed";
        const char* Bytes = Text.data();
        std::size_t Left = Text.size();
        while (Left > 0) {
            const ssize_t Written = write(Pipe[1], Bytes, Left);
            if (Written <= 0)
                break;
            Bytes += Written;
            Left -= std::size_t(Written);
        }
        _exit(0);
    }
    close(Pipe[1]);
    std::string Text;
    char Buffer[512];
    for (ssize_t Read; (Read = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Text.append(Buffer, std::size_t(Read));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return "exit " + std::to_string(Status);
    return Text;
}

constexpr std::size_t Headroom = std::size_t(64) << 20;

class OutOfMemory : public testing::Test {
protected:
    void SetUp() override
    {
        if (AddressSanitizer)
            GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
        (void)LocusMask();  // made before the limit, as the program makes it before drawing
    }
};

TEST_F(OutOfMemory, DrawingIsARenderErrorThatNamesThePicture)
{
    diagram::Diagram What;
    const std::string Said = InLimitedChild(Headroom, [&What]() -> std::string {
        try {
            diagram::DrawRaster(What, 8192, 8192);
            return "drawn";
        } catch (const diagram::RenderError& e) {
            return e.what();
        }
    });
    EXPECT_EQ(Said, "not enough memory for a 8192 \u00d7 8192 picture (256 MiB)");
}

// The fill of a vector file needs memory too; the message names the picture
// that was asked for, not the fill's share of it.
TEST_F(OutOfMemory, AVectorFileNamesThePictureAskedFor)
{
    FineDiagram Fine("1", false);
    for (const diagram::VectorFormat Format : {diagram::VectorFormat::Svg, diagram::VectorFormat::Pdf}) {
        const std::string Said = InLimitedChild(Headroom, [&]() -> std::string {
            try {
                diagram::DrawVector(Fine.What, 8192, Format, [](const void*, std::size_t) { return true; });
                return "drawn";
            } catch (const diagram::RenderError& e) {
                return e.what();
            }
        });
        EXPECT_TRUE(Said.starts_with("not enough memory for a 8192 \u00d7 8192 picture (")) << Said;
    }
}

// A vector file keeps every marker until it is written: with many points
// they, not the picture (small here), take the memory, and the message
// names them.
TEST_F(OutOfMemory, AVectorFileNamesItsMarkers)
{
    diagram::Diagram What;
    What.Fill = diagram::FillKind::None;
    diagram::PointLayer Layer;
    Layer.Name = "crowd";
    for (int i = 0; i < 400000; ++i)
        Layer.Points.push_back({{0.2 + 0.3 * (i % 1000) / 1000, 0.2 + 0.3 * (i / 1000) / 400}, "", 0});
    What.Data.Points.push_back(std::move(Layer));
    const std::pair<diagram::VectorFormat, const char*> Formats[] = {{diagram::VectorFormat::Svg, "SVG"},
                                                                      {diagram::VectorFormat::Pdf, "PDF"}};
    for (const auto& [Format, Name] : Formats) {
        const std::string Said = InLimitedChild(Headroom, [&]() -> std::string {
            try {
                diagram::DrawVector(What, 290, Format, [](const void*, std::size_t) { return true; });
                return "drawn";
            } catch (const diagram::RenderError& e) {
                return e.what();
            }
        });
        EXPECT_EQ(Said, std::string("not enough memory for the 400000 markers of a 290 \u00d7 290 ") + Name +
                            " picture (a vector picture keeps every marker until it is written)");
    }
}

TEST_F(OutOfMemory, SavingLeavesNoFile)
{
    TemporaryFolder Folder;
    const std::string Path = Folder / "big.png";
    FineDiagram Fine("1", false);
    const std::string Said =
        InLimitedChild(Headroom, [&]() -> std::string { return diagram::SavePicture(Fine.What, 8192, Path); });
    EXPECT_EQ(Said, Path + ": not enough memory for a 8192 \u00d7 8192 picture (256 MiB)");
    EXPECT_TRUE(Entries(Folder.Path()).empty());

    // The same picture in a size that fits is written.
    EXPECT_EQ(InLimitedChild(Headroom, [&]() -> std::string { return diagram::SavePicture(Fine.What, 1024, Path); }), "");
    EXPECT_EQ(Entries(Folder.Path()), std::vector<std::string>{"big.png"});
}

} // namespace
