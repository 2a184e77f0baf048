// RasterFont against Qt itself: the metrics against QFontMetrics and the
// pixels against QPainter::drawText on the same RGB32 images, for the chart's
// label font ("MS Sans Serif", which the program maps to Liberation Sans) at
// every size the export can ask for.
#include "platform/FontRaster.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using FontRaster::IntRect;
using FontRaster::RasterFont;

namespace {

const std::string Family = "Liberation Sans";

QFont LabelFont(int PixelSize)
{
    QFont Font(QStringLiteral("MS Sans Serif"));
    Font.setPixelSize(PixelSize);
    return Font;
}

// One font object per size for the whole run, as the export keeps one.
RasterFont& Font(int PixelSize)
{
    static std::map<int, std::unique_ptr<RasterFont>> Fonts;
    auto& Slot = Fonts[PixelSize];
    if (!Slot) {
        std::string Error;
        Slot = RasterFont::Open(Family, PixelSize, &Error);
        if (!Slot) {
            ADD_FAILURE() << "Open(" << Family << ", " << PixelSize << "): " << Error;
            std::abort();
        }
    }
    return *Slot;
}

const std::string MinusSign = "\xE2\x88\x92";

// The axis labels at every step the chart uses, and what other locales and
// ranges print.
const std::vector<std::string> Texts = {
    "0",    "0.05", "0.1",  "0.15", "0.2",  "0.25", "0.3",  "0.35", "0.4",   "0.45",
    "0.5",  "0.55", "0.6",  "0.65", "0.7",  "0.75", "0.8",  "0.85", "0.9",   "1",
    "0.01", "0.11", "0.02", "0,05", "0,85", "-0.1", "-0,25", MinusSign + "0.3", "+0.4", "1234567890",
};

struct Scheme {
    QRgb Pen;
    QRgb Background;
};
// The chart's grey on black, and colours where each channel blends
// differently.
const Scheme Schemes[] = {
    {qRgb(128, 128, 128), qRgb(0, 0, 0)},
    {qRgb(18, 52, 86), qRgb(255, 255, 255)},
    {qRgb(255, 255, 255), qRgb(48, 128, 192)},
    {qRgb(250, 20, 140), qRgb(30, 200, 90)},
};

struct Difference {
    int Pixels = 0;
    int MaxChannel = 0;
};

Difference Compare(const QImage& A, const QImage& B)
{
    Difference D;
    for (int Y = 0; Y < A.height(); ++Y) {
        const QRgb* RowA = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
        const QRgb* RowB = reinterpret_cast<const QRgb*>(B.constScanLine(Y));
        for (int X = 0; X < A.width(); ++X) {
            if (RowA[X] == RowB[X])
                continue;
            ++D.Pixels;
            for (int Shift : {0, 8, 16, 24}) {
                const int Channel = std::abs(int((RowA[X] >> Shift) & 0xFF) - int((RowB[X] >> Shift) & 0xFF));
                D.MaxChannel = std::max(D.MaxChannel, Channel);
            }
        }
    }
    return D;
}

std::uint32_t* Bits(QImage& Image) { return reinterpret_cast<std::uint32_t*>(Image.bits()); }
std::ptrdiff_t Stride(const QImage& Image) { return Image.bytesPerLine() / 4; }

// A text placed as the chart places its labels: centred in a box around X
// (bottom axis), or against a right edge (left axis).
struct Label {
    std::string Text;
    QRect Box;
    unsigned Flags;
};

Label BottomLabel(int PixelSize, const std::string& Text, int X, int Top)
{
    const QFontMetrics Metrics(LabelFont(PixelSize));
    const int Tw = Metrics.horizontalAdvance(QString::fromStdString(Text));
    return {Text, QRect(X - Tw / 2 - 1, Top, Tw + 2, Metrics.height()), FontRaster::AlignCenter};
}

Label LeftLabel(int PixelSize, const std::string& Text, int Y, int RightEdge)
{
    const QFontMetrics Metrics(LabelFont(PixelSize));
    return {Text, QRect(0, Y - Metrics.height() / 2, RightEdge, Metrics.height()),
            FontRaster::AlignRight | FontRaster::AlignVCenter};
}

void DrawWithQt(QImage& Image, int PixelSize, const Label& L, QRgb Pen)
{
    QPainter Painter(&Image);
    Painter.setFont(LabelFont(PixelSize));
    Painter.setPen(QColor::fromRgb(Pen));
    Painter.drawText(L.Box, int(L.Flags), QString::fromStdString(L.Text));
}

void DrawWithFont(QImage& Image, int PixelSize, const Label& L, QRgb Pen)
{
    const IntRect Box{L.Box.x(), L.Box.y(), L.Box.width(), L.Box.height()};
    EXPECT_TRUE(Font(PixelSize).DrawText(Bits(Image), Image.width(), Image.height(), Stride(Image), Box, L.Flags,
                                         L.Text, Pen & 0xFFFFFF));
}

std::string Describe(const Label& L)
{
    return "\"" + L.Text + "\" in (" + std::to_string(L.Box.x()) + ", " + std::to_string(L.Box.y()) + ", " +
           std::to_string(L.Box.width()) + " x " + std::to_string(L.Box.height()) + ") flags " +
           std::to_string(L.Flags);
}

// Draws the labels one after another on two W x H images, with Qt and with
// RasterFont, and expects the same bytes. On a difference, names the first
// label that differs on its own. Returns how many pixels Qt drew.
int ExpectSamePixels(int PixelSize, int W, int H, const std::vector<Label>& Labels, const Scheme& Colours)
{
    QImage Expected(W, H, QImage::Format_RGB32);
    Expected.fill(Colours.Background);
    QImage Actual = Expected.copy();
    const QImage Blank = Expected.copy();
    for (const Label& L : Labels) {
        DrawWithQt(Expected, PixelSize, L, Colours.Pen);
        DrawWithFont(Actual, PixelSize, L, Colours.Pen);
    }
    const int Drawn = Compare(Blank, Expected).Pixels;
    const Difference D = Compare(Expected, Actual);
    if (D.Pixels == 0)
        return Drawn;
    std::string Culprit = "none alone";
    for (const Label& L : Labels) {
        QImage One(W, H, QImage::Format_RGB32);
        One.fill(Colours.Background);
        QImage Two = One.copy();
        DrawWithQt(One, PixelSize, L, Colours.Pen);
        DrawWithFont(Two, PixelSize, L, Colours.Pen);
        if (Compare(One, Two).Pixels != 0) {
            Culprit = Describe(L);
            break;
        }
    }
    ADD_FAILURE() << "pixel size " << PixelSize << ", pen " << std::hex << Colours.Pen << " on " << Colours.Background
                  << std::dec << ": " << D.Pixels << " pixels differ, by up to " << D.MaxChannel
                  << "; first differing label: " << Culprit;
    return Drawn;
}

// ---------------------------------------------------------------------------

TEST(RasterFontMetrics, EqualQFontMetricsAtEverySize)
{
    for (int P = 1; P <= 311; ++P) {
        SCOPED_TRACE("pixel size " + std::to_string(P));
        const RasterFont& F = Font(P);
        const QFontMetrics Metrics(LabelFont(P));
        const QFontMetricsF Exact(LabelFont(P));
        EXPECT_EQ(F.Ascent(), Metrics.ascent());
        EXPECT_EQ(F.Descent(), Metrics.descent());
        EXPECT_EQ(F.Height(), Metrics.height());
        EXPECT_EQ(F.HorizontalAdvance("0"), Metrics.horizontalAdvance(QLatin1Char('0')));
        for (const std::string& Text : Texts) {
            const QString Q = QString::fromStdString(Text);
            EXPECT_EQ(F.HorizontalAdvance(Text), Metrics.horizontalAdvance(Q)) << Text;
            EXPECT_EQ(double(F.TextWidth64(Text)), Exact.horizontalAdvance(Q) * 64) << Text;
        }
    }
}

// Every label text, at positions drawn at random (with a fixed seed) over and
// across the image's edges, in both of the chart's placements and in each
// colour scheme.
class RasterFontLabels : public ::testing::TestWithParam<int> {};

TEST_P(RasterFontLabels, DrawTheSamePixelsAsQt)
{
    const int P = GetParam();
    const int W = 4 * P + 30;
    const int H = 3 * P + 30;
    std::mt19937 Random{static_cast<unsigned>(P)};
    auto Between = [&](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random); };
    std::vector<Label> Bottom;
    std::vector<Label> Left;
    for (const std::string& Text : Texts) {
        Bottom.push_back(BottomLabel(P, Text, Between(-P, W + P), Between(-P, H)));
        // Right edges from left of the image (nothing shows) to past its right.
        Left.push_back(LeftLabel(P, Text, Between(-P, H + P), Between(-P / 2, W + P)));
    }
    for (const Scheme& Colours : Schemes) {
        EXPECT_GT(ExpectSamePixels(P, W, H, Bottom, Colours), 0);
        EXPECT_GT(ExpectSamePixels(P, W, H, Left, Colours), 0);
    }
}

std::vector<int> LabelSizes()
{
    std::vector<int> Sizes;
    for (int P = 1; P <= 120; ++P)
        Sizes.push_back(P);
    for (int P : {127, 150, 173, 199, 200, 233, 256, 280, 300, 311})
        Sizes.push_back(P);
    return Sizes;
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, RasterFontLabels, ::testing::ValuesIn(LabelSizes()));

// The chart's own layout: a column of left labels and a row of bottom labels
// in the window's font and at the export's 512 and 2048 px scales.
TEST(RasterFontLabelsInChart, DrawTheSamePixelsAsQt)
{
    for (const int P : {11, 19, 78}) {
        SCOPED_TRACE("pixel size " + std::to_string(P));
        const int Step = 3 * P;
        const int W = 18 * Step;
        const int H = 19 * P + 40;
        std::vector<Label> Labels;
        for (int I = 0; I < 18; ++I) {
            const std::string& Text = Texts[std::size_t(I)];
            Labels.push_back(BottomLabel(P, Text, 2 * P + I * Step, H - P - 5));
            Labels.push_back(LeftLabel(P, Text, H - P - 5 - I * P, 2 * P));
        }
        EXPECT_GT(ExpectSamePixels(P, W, H, Labels, Schemes[0]), 0);
    }
}

// The pen's start at each 1/64 of a pixel, on either side of the image's
// left edge, and the baseline between rows: the glyphs' sub-pixel offsets
// (bitmaps up to 64 px, outlines above) and the rounding of both.
TEST(RasterFontPen, FractionalStartsMatchQt)
{
    for (const int P : {1, 5, 11, 19, 37, 64, 65, 78, 150, 311}) {
        const int W = 3 * P + 10;
        const int H = 2 * P + 10;
        for (int K = 0; K < 64; ++K) {
            for (const double X : {3 + K / 64.0, -(K + 1) / 64.0 - P / 3}) {
                const double Baseline = P + (K * 7 % 64) / 64.0;
                const std::string Text = K % 2 ? "0.05" : "2.3" + MinusSign + "7";
                QImage Expected(W, H, QImage::Format_RGB32);
                Expected.fill(Schemes[1].Background);
                QImage Actual = Expected.copy();
                {
                    QPainter Painter(&Expected);
                    Painter.setFont(LabelFont(P));
                    Painter.setPen(QColor::fromRgb(Schemes[1].Pen));
                    Painter.drawText(QPointF(X, Baseline), QString::fromStdString(Text));
                }
                EXPECT_TRUE(Font(P).DrawTextAt(Bits(Actual), W, H, Stride(Actual), X, Baseline, Text,
                                               Schemes[1].Pen & 0xFFFFFF));
                const Difference D = Compare(Expected, Actual);
                EXPECT_EQ(D.Pixels, 0) << "pixel size " << P << ", pen at (" << X << ", " << Baseline
                                       << "): up to " << D.MaxChannel;
            }
        }
    }
}

// Each of the nine alignments, in boxes roomy enough and too small for the
// text either way (Qt clips to the box then).
TEST(RasterFontBoxes, EveryAlignmentAndClipMatchesQt)
{
    using namespace FontRaster;
    const unsigned Horizontal[] = {AlignLeft, AlignHCenter, AlignRight};
    const unsigned Vertical[] = {AlignTop, AlignVCenter, AlignBottom};
    for (const int P : {3, 11, 19, 64, 78, 200}) {
        const QFontMetrics Metrics(LabelFont(P));
        const int Tw = Metrics.horizontalAdvance(QStringLiteral("0.85"));
        const int Th = Metrics.height();
        const int W = 4 * Tw;
        const int H = 5 * Th;
        std::vector<Label> Labels;
        int I = 0;
        for (const int BoxWidth : {Tw + 7, Tw, Tw - 1, Tw / 2})
            for (const int BoxHeight : {Th + 5, Th, Th - 1, Th / 2}) {
                for (const unsigned Across : Horizontal)
                    for (const unsigned Down : Vertical) {
                        const int Left = (I * 37) % (W - Tw / 2) - Tw / 4;
                        const int Top = (I * 23) % (H - Th / 2) - Th / 4;
                        Labels.push_back({"0.85", QRect(Left, Top, BoxWidth, BoxHeight), Across | Down});
                        ++I;
                    }
            }
        for (const Label& L : Labels)
            ExpectSamePixels(P, W, H, {L}, Schemes[3]);
    }
}

// Rows with room after the last pixel: the labels over the image's edges
// match Qt's on the same memory, and the bytes past each row's end stay as
// they were.
TEST(RasterFontBoxes, PaddedRowsAndEdgesMatchQt)
{
    for (const int P : {11, 78}) {
        const int W = 5 * P;
        const int H = 3 * P;
        const int StridePixels = W + 7;
        std::vector<std::uint32_t> ExpectedBuffer(std::size_t(StridePixels) * H, 0x5A5A5A5Au);
        std::vector<std::uint32_t> ActualBuffer = ExpectedBuffer;
        QImage Expected(reinterpret_cast<uchar*>(ExpectedBuffer.data()), W, H, StridePixels * 4,
                        QImage::Format_RGB32);
        QImage Actual(reinterpret_cast<uchar*>(ActualBuffer.data()), W, H, StridePixels * 4, QImage::Format_RGB32);
        Expected.fill(Schemes[0].Background);
        Actual.fill(Schemes[0].Background);
        for (const Label& L :
             {BottomLabel(P, "0.05", 0, -P / 2), BottomLabel(P, "0.85", W, H - P / 2), BottomLabel(P, "0.45", W / 2, -P),
              LeftLabel(P, "0.7", H / 2, W + P), LeftLabel(P, "0.15", 0, P), LeftLabel(P, "0.2", H, W / 2)}) {
            DrawWithQt(Expected, P, L, Schemes[0].Pen);
            DrawWithFont(Actual, P, L, Schemes[0].Pen);
        }
        EXPECT_EQ(Compare(Expected, Actual).Pixels, 0) << "pixel size " << P;
        for (int Y = 0; Y < H; ++Y)
            for (int X = W; X < StridePixels; ++X)
                ASSERT_EQ(ActualBuffer[std::size_t(Y) * StridePixels + X], 0x5A5A5A5Au) << X << ", " << Y;
    }
}

TEST(RasterFontBoxes, FarOffTheImageDrawsNothing)
{
    for (const int P : {11, 78}) {
        std::vector<std::uint32_t> Pixels(100 * 50, 0xFF000000u);
        const auto Before = Pixels;
        for (const IntRect Box : {IntRect{1'000'000'000, 10, 50, P}, IntRect{-1'000'000'000, 10, 50, P},
                                  IntRect{10, 1'000'000'000, 50, P}, IntRect{10, -1'000'000'000, 50, P},
                                  IntRect{-2'000'000'000, -2'000'000'000, 2'000'000'000, 2'000'000'000}})
            EXPECT_TRUE(Font(P).DrawText(Pixels.data(), 100, 50, 100, Box, FontRaster::AlignCenter, "0.05", 0xFFFFFF));
        EXPECT_TRUE(Font(P).DrawTextAt(Pixels.data(), 100, 50, 100, -1e12, 20, "0.05", 0xFFFFFF));
        EXPECT_TRUE(Font(P).DrawTextAt(Pixels.data(), 100, 50, 100, 20, 1e300, "0.05", 0xFFFFFF));
        EXPECT_EQ(Pixels, Before);
    }
}

TEST(RasterFontText, RefusesWhatQtWouldShapeOrSpaceOtherwise)
{
    const RasterFont& F = Font(11);
    for (const std::string Text : {"0.5 ", " 1", "1e5", "a", "0\xD9\xAB" "5" /* U+066B */, "\xFF", "0.\xE2\x88", "\t"}) {
        EXPECT_FALSE(F.Covers(Text)) << Text;
        std::vector<std::uint32_t> Pixels(40 * 20, 0xFF000000u);
        EXPECT_FALSE(F.DrawText(Pixels.data(), 40, 20, 40, IntRect{0, 0, 40, 20}, FontRaster::AlignCenter, Text,
                                0xFFFFFF));
        EXPECT_EQ(std::count(Pixels.begin(), Pixels.end(), 0xFF000000u), 40 * 20) << Text;
    }
    for (const std::string& Text : Texts)
        EXPECT_TRUE(F.Covers(Text)) << Text;
    EXPECT_TRUE(F.Covers(""));
}

TEST(RasterFontOpen, ReportsWhatItCannotOpen)
{
    std::string Error;
    // fontconfig answers an unknown family with its default one, which Qt
    // would not have chosen.
    EXPECT_EQ(RasterFont::Open("Ostrival No Such Family", 11, &Error), nullptr);
    EXPECT_NE(Error.find("another family"), std::string::npos) << Error;
    Error.clear();
    EXPECT_EQ(RasterFont::Open(Family, 0, &Error), nullptr);
    EXPECT_FALSE(Error.empty());
    const auto Opened = RasterFont::Open("liberation  SANS", 11, &Error);
    ASSERT_NE(Opened, nullptr) << Error;
    EXPECT_EQ(Opened->PixelSize(), 11);
    EXPECT_NE(Opened->File().find("LiberationSans-Regular"), std::string::npos) << Opened->File();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's pixels are the offscreen platform's: a desktop platform may read
    // other font settings.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    // Qt's FreeType engine leaves the sub-pixel offset of the last glyph
    // bitmap it rendered, at any size, set on the face all sizes share, and
    // loads the outlines it fills (sizes over 64 px) with it: those then move
    // by up to a font unit depending on what was drawn before. Measuring a text
    // loads its glyphs with no offset, and without its glyph cache the engine
    // measures every text again before drawing it; that gives each drawing
    // the state of a process that draws labels at one size only, as the
    // export does. It changes nothing else in what Qt draws.
    qputenv("QT_NO_FT_CACHE", QByteArray("1"));
    QGuiApplication Application(argc, argv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    return RUN_ALL_TESTS();
}
