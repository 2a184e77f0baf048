// The user's inputs through the built program: every reader's failure is one
// line naming the file, exit status 1 and no picture; a photograph goes
// through its embedded ICC profile, and one tagged with its display's own
// profile lies inside that display's gamut; --data lists the inputs in the
// order given.
#include "common/IccProfiles.h"
#include "common/PngBytes.h"
#include "common/ProgramRun.h"
#include "common/RedMoved.h"
#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A matrix/TRC profile: Display P3 (SMPTE EG 432-1 primaries, D65) with the
// sRGB curve, as photographs carry it.
std::vector<std::uint8_t> DisplayP3Profile()
{
    return IccProfiles::MatrixProfile(Displays::DisplayP3, "Test P3");
}

// A number after "NAME": in Json; NaN where there is none.
double Field(const std::string& Json, const std::string& Name, std::size_t From = 0)
{
    const std::string Key = "\"" + Name + "\": ";
    const std::size_t At = Json.find(Key, From);
    return At == std::string::npos ? std::nan("") : std::strtod(Json.c_str() + At + Key.size(), nullptr);
}

struct InputErrorCase {
    const char* Name;
    std::vector<std::string> Arguments;  // "DIR" is the test's folder
    const char* File;                    // written into DIR before the run ("" for none)
    std::function<std::string()> Bytes;
    std::vector<const char*> Says;       // each in the one line
};

void PrintTo(const InputErrorCase& c, std::ostream* Out) { *Out << c.Name; }

class InputRefused : public testing::TestWithParam<InputErrorCase> {};

TEST_P(InputRefused, ExitsWithOneOnOneLineAndWritesNoPicture)
{
    const InputErrorCase& c = GetParam();
    TemporaryFolder Folder;
    if (*c.File) {
        ASSERT_TRUE(WriteFile(Folder / c.File, c.Bytes()));
    }
    std::vector<std::string> Arguments = c.Arguments;
    for (std::string& Argument : Arguments)
        if (Argument.starts_with("DIR"))
            Argument.replace(0, 3, Folder.Path());
    Arguments.insert(Arguments.end(), {"--save", Folder / "out.png", "--data", Folder / "out.json"});
    const ProgramRun Run = RunOstrival(Arguments);
    EXPECT_EQ(Run.ExitCode, 1);
    const std::vector<std::string> Err = Lines(Run.Err);
    ASSERT_EQ(Err.size(), 1u) << Run.Err;
    EXPECT_TRUE(Err[0].starts_with("ostrival: " + Folder.Path() + "/")) << Err[0];
    for (const char* Part : c.Says)
        EXPECT_NE(Err[0].find(Part), std::string::npos) << "'" << Part << "' in " << Err[0];
    EXPECT_FALSE(ReadFile(Folder / "out.png"));
    EXPECT_FALSE(ReadFile(Folder / "out.json"));
}

std::string SmallPng()
{
    return Png(4, 3, std::vector<std::uint8_t>(36, 200));
}

INSTANTIATE_TEST_SUITE_P(
    Readers, InputRefused,
    testing::Values(
        InputErrorCase{"MissingFile", {"--points-in", "DIR/none.csv"}, "", {}, {"none.csv: No such file or directory"}},
        InputErrorCase{"PointNotANumber",
                       {"--points-in", "DIR/p.csv"},
                       "p.csv",
                       [] { return std::string("x,y\n0.3,0.3\n0.31,O.3\n"); },
                       {"p.csv: line 3:", "'O.3'", "not a number"}},
        InputErrorCase{"PointsWithoutColumns",
                       {"--points-in", "DIR/p.csv"},
                       "p.csv",
                       [] { return std::string("a,b\n1,2\n"); },
                       {"p.csv", "x,y"}},
        InputErrorCase{"WavelengthOutOfRange",
                       {"--spectrum", "DIR/s.csv"},
                       "s.csv",
                       [] { return std::string("wavelength_nm,lamp\n250,1\n500,1\n"); },
                       {"s.csv: line 2:", "250", "300..830"}},
        InputErrorCase{"TruncatedPng",
                       {"--image", "DIR/t.png"},
                       "t.png",
                       [] {
                           const std::string Whole = SmallPng();
                           return Whole.substr(0, Whole.size() - 20);
                       },
                       {"t.png:"}},
        InputErrorCase{"NotAPicture",
                       {"--image", "DIR/t.png"},
                       "t.png",
                       [] { return std::string("GIF89a..."); },
                       {"t.png:", "not a PNG, JPEG or TIFF file"}},
        InputErrorCase{"MoreThanMaxPixels",
                       {"--image", "DIR/big.png", "--max-pixels", "11"},
                       "big.png",
                       SmallPng,
                       {"big.png:", "4 × 3 pixels", "--max-pixels"}},
        InputErrorCase{"ProfileRefused",
                       {"--icc", "DIR/g.icc"},
                       "g.icc",
                       [] { return std::string(200, 'g'); },
                       {"g.icc:", "ICC profile"}},
        InputErrorCase{"LaterInputFails",
                       {"--points-in", "DIR/p.csv", "--spectrum", "DIR/none.csv"},
                       "p.csv",
                       [] { return std::string("x,y\n0.3,0.3\n"); },
                       {"none.csv: No such file or directory"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Pure red of a PNG tagged Display P3 is P3's red (0.680, 0.320) as the
// profile stores it, to 1/65536: outside sRGB's triangle, and inside P3's
// own (a few millionths of its largest linear component outside it, within
// the gamut test's tolerance of a profile's precision). The same pixels
// untagged are sRGB's red exactly, a corner of sRGB's triangle, inside it.
// Black pixels are left out and counted.
TEST(InputsProgram, APhotographGoesThroughItsEmbeddedProfile)
{
    TemporaryFolder Folder;
    std::vector<std::uint8_t> Rgb;
    for (int i = 0; i < 20; ++i)
        Rgb.insert(Rgb.end(), {255, 0, 0});
    for (int i = 0; i < 4; ++i)
        Rgb.insert(Rgb.end(), {0, 0, 0});
    ASSERT_TRUE(WriteFile(Folder / "p3.png", Png(6, 4, Rgb, DisplayP3Profile())));
    ASSERT_TRUE(WriteFile(Folder / "plain.png", Png(6, 4, Rgb)));

    struct Case {
        const char* File;
        const char* Display;
        double OutsideGamut;
    };
    for (const Case& c : {Case{"p3.png", "srgb", 1.0}, Case{"p3.png", "display-p3", 0.0},
                          Case{"plain.png", "srgb", 0.0}, Case{"plain.png", "display-p3", 0.0}}) {
        const std::string Data = Folder / "d.json";
        const ProgramRun Run = RunOstrival({"--display", c.Display, "--image", Folder / c.File, "--data", Data});
        ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
        const std::string Json = ReadFile(Data).value_or("");
        SCOPED_TRACE(std::string(c.File) + " on " + c.Display);
        EXPECT_EQ(Field(Json, "pixels"), 24);
        EXPECT_EQ(Field(Json, "excluded"), 4);
        EXPECT_EQ(Field(Json, "outside_gamut"), c.OutsideGamut);
    }
}

// A profile that Little CMS makes for a display, as photographs carry it.
struct OwnProfile {
    const char* Name;
    const char* Display;
    std::function<std::vector<std::uint8_t>()> Profile;
};

void PrintTo(const OwnProfile& c, std::ostream* Out) { *Out << c.Name; }

std::vector<std::uint8_t> LittleCmsSRGB(double Version)
{
    cmsHPROFILE Profile = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(Profile, Version);
    return IccProfiles::Saved(Profile);
}

class OwnProfilePhotograph : public testing::TestWithParam<OwnProfile> {};

// A photograph of the pure primaries, secondaries and white, tagged with
// its display's own profile, is all inside that display's gamut, whose
// primary --inspect finds inside too: the profile keeps the colorants to
// 1/65536, which leaves them up to 3e-5 of the largest linear component
// outside, within the gamut test's tolerance. With the profile's red moved
// 2e-3 in xy beyond the display's, red, magenta and yellow lie 1.3e-3 to
// 1.8e-3 outside, and count outside. Either photograph gives the same
// counts in every plane. (Only displays whose white is D65: a profile's
// white becomes D65, which moves the primaries of EBU's, DCI-P3's and
// NTSC's by more.)
TEST_P(OwnProfilePhotograph, IsInsideItsDisplaysGamut)
{
    const OwnProfile& c = GetParam();
    const DisplayColorimetry Display = *DisplayByName(c.Display);
    TemporaryFolder Folder;
    const std::vector<std::uint8_t> Rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255};
    ASSERT_TRUE(WriteFile(Folder / "own.png", Png(7, 1, Rgb, c.Profile())));
    ASSERT_TRUE(WriteFile(Folder / "wide.png",
                          Png(7, 1, Rgb, IccProfiles::MatrixProfile(WithRedMoved(Display, 2e-3), "Wider red"))));

    for (const auto& [File, Outside] : {std::pair("own.png", 0L), std::pair("wide.png", 3L)}) {
        std::string InXy;
        for (const char* Plane : {"xy", "uv", "upvp"}) {
            const std::string Data = Folder / "d.json";
            const ProgramRun Run =
                RunOstrival({"--display", c.Display, "--plane", Plane, "--image", Folder / File, "--data", Data});
            ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
            const std::string Json = ReadFile(Data).value_or("");
            SCOPED_TRACE(std::string(File) + " in " + Plane);
            EXPECT_EQ(Field(Json, "pixels"), 7);
            EXPECT_EQ(std::lround(7 * Field(Json, "outside_gamut")), Outside);
            const std::size_t At = Json.find("\"outside_gamut\": ");
            ASSERT_NE(At, std::string::npos);
            const std::string Counts = Json.substr(At, Json.find('}', At) - At);
            if (InXy.empty())
                InXy = Counts;
            EXPECT_EQ(InXy, Counts);
        }
    }

    char Red[64];
    std::snprintf(Red, sizeof Red, "%.17g,%.17g", Display.Red.x, Display.Red.y);
    const ProgramRun Inspect = RunOstrival({"--display", c.Display, "--inspect", Red});
    EXPECT_EQ(Inspect.ExitCode, 0) << Inspect.Err;
    EXPECT_NE(Inspect.Out.find("\"in_gamut\": true"), std::string::npos) << Inspect.Out;
}

INSTANTIATE_TEST_SUITE_P(
    LittleCms, OwnProfilePhotograph,
    testing::Values(OwnProfile{"SRGBVersion4", "srgb", [] { return LittleCmsSRGB(4.3); }},
                    OwnProfile{"SRGBVersion2", "srgb", [] { return LittleCmsSRGB(2.1); }},
                    OwnProfile{"DisplayP3", "display-p3",
                               [] { return IccProfiles::MatrixProfile(Displays::DisplayP3, "P3"); }},
                    OwnProfile{"BT2020", "bt2020", [] { return IccProfiles::MatrixProfile(Displays::BT2020, "2020"); }},
                    OwnProfile{"AdobeRGB", "adobe-rgb",
                               [] { return IccProfiles::MatrixProfile(Displays::AdobeRGB, "Adobe RGB"); }},
                    OwnProfile{"SMPTEC", "smpte-c",
                               [] { return IccProfiles::MatrixProfile(Displays::SMPTEC, "SMPTE-C"); }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --data lists the inputs in the order given, each with its kind, file and
// points; a spectrum's point is labelled by its column, and an ICC profile
// carries its description, outline (a matrix/TRC profile: its primaries) and
// coverage of the display's gamut.
TEST(InputsProgram, DataListsTheInputsInTheOrderGiven)
{
    TemporaryFolder Folder;
    ASSERT_TRUE(WriteFile(Folder / "p.icc", [] {
        const std::vector<std::uint8_t> b = DisplayP3Profile();
        return std::string(b.begin(), b.end());
    }()));
    ASSERT_TRUE(WriteFile(Folder / "s.csv", "wavelength_nm,flat\n380,1\n780,1\n"));
    ASSERT_TRUE(WriteFile(Folder / "pts.csv", "x,y,label,group\n0.3127,0.329,D65,whites\n0.64,0.33,red,primaries\n"));
    ASSERT_TRUE(WriteFile(Folder / "i.png", SmallPng()));
    const std::string Data = Folder / "d.json";
    const ProgramRun Run = RunOstrival({"--icc", Folder / "p.icc", "--spectrum", Folder / "s.csv", "--points-in",
                                        Folder / "pts.csv", "--image", Folder / "i.png", "--data", Data});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
    const std::string Json = ReadFile(Data).value_or("");
    const std::size_t Layers = Json.find("\"layers\": [");
    ASSERT_NE(Layers, std::string::npos);
    std::size_t At = Layers;
    for (const char* Kind : {"icc", "spectrum", "points", "image"}) {
        const std::size_t Next = Json.find(std::string("{\"kind\": \"") + Kind + "\"", At);
        ASSERT_NE(Next, std::string::npos) << Kind << " after the one before";
        At = Next;
    }
    EXPECT_NE(Json.find("\"description\": \"Test P3\""), std::string::npos);
    // The outline's vertices are P3's primaries to 1e-4 (the profile keeps
    // its colorants to 16 fractional bits).
    const std::size_t Outline = Json.find("\"outline\": [", Layers);
    ASSERT_NE(Outline, std::string::npos);
    std::vector<double> Numbers;
    for (const char* p = Json.c_str() + Outline + 12; *p && !(p[0] == ']' && p[1] == ']'); ++p)
        if ((*p >= '0' && *p <= '9') && (p[-1] == '[' || p[-1] == ' '))
            Numbers.push_back(std::strtod(p, nullptr));
    ASSERT_EQ(Numbers.size(), 6u) << Json.substr(Outline, 300);
    for (const auto& [x, y] : {std::pair(0.680, 0.320), std::pair(0.265, 0.690), std::pair(0.150, 0.060)}) {
        bool Found = false;
        for (std::size_t i = 0; i < 6; i += 2)
            Found = Found || std::hypot(Numbers[i] - x, Numbers[i + 1] - y) < 1e-4;
        EXPECT_TRUE(Found) << x << ", " << y << " in " << Json.substr(Outline, 300);
    }
    EXPECT_NE(Json.find("{\"label\": \"flat\", \"x\": 0.33"), std::string::npos) << "equal energy, about E";
    EXPECT_NE(Json.find("{\"label\": \"red\", \"x\": 0.64, \"y\": 0.33"), std::string::npos);
    EXPECT_EQ(Field(Json, "pixels", Layers), 12);
    EXPECT_NEAR(Field(Json, "coverage_xy", Layers), 1.0, 1e-6) << "P3 holds the EBU display's triangle";
}

} // namespace
