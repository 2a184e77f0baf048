// The main window as a user meets it: one TApplication per test, the form
// made by CreateForm and shown on the offscreen platform, every box the
// program would show recorded instead, and input given as real mouse clicks
// and key presses.
#pragma once

#include "colour/Messages.h"
#include "window/Application.h"
#include "window/Chart.h"
#include "window/Dialogs.h"
#include "diagram/Graphics.h"
#include "window/TForm1.h"

#include <QImage>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct ShownBox {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon;
};

struct PlottedPoint {
    double X;
    double Y;
    TColor Color;
    bool operator==(const PlottedPoint&) const = default;
};

inline std::ostream& operator<<(std::ostream& Out, const PlottedPoint& P)
{
    return Out << "(" << P.X << ", " << P.Y << ") colour 0x" << std::hex << P.Color << std::dec;
}

// The series as read through its public accessors, in index order.
inline std::vector<PlottedPoint> PointsOf(const TPointSeries& Series)
{
    std::vector<PlottedPoint> Points;
    Points.reserve(std::size_t(Series.Count()));
    for (int i = 0; i < Series.Count(); ++i)
        Points.push_back({Series.XValue(i), Series.YValue(i), Series.ValueColor(i)});
    return Points;
}

// The point plotted at grid chromaticity (x, y), if any.
inline std::optional<TColor> ColourAt(const std::vector<PlottedPoint>& Points, double x, double y)
{
    for (const PlottedPoint& P : Points)
        if (std::fabs(P.X - x) < 1e-9 && std::fabs(P.Y - y) < 1e-9)
            return P.Color;
    return std::nullopt;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Boxes().clear();
        App = std::make_unique<TApplication>(Argc, Argv);
        PreviousSink = SetMessageSink([](const QString& Caption, const QString& Text, QMessageBox::Icon Icon) {
            Boxes().push_back({Caption, Text, Icon});
        });
        // As the program does: the colour model's warning is a message box.
        PreviousHandler = SetShowMessageHandler([](const std::string& Text) { ShowMessage(QString::fromStdString(Text)); });
        App->Initialize();
        App->CreateForm(Form1);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    void TearDown() override
    {
        App.reset();
        SetShowMessageHandler(PreviousHandler);
        SetMessageSink(PreviousSink);
    }

    static std::vector<ShownBox>& Boxes()
    {
        static std::vector<ShownBox> Shown;
        return Shown;
    }

    // A left click in the middle of "Redraw Diagram", through the
    // application's notify like any mouse event.
    static void Press() { QTest::mouseClick(Form1->BitBtn1, Qt::LeftButton); }

    // Selects all of the gamma box and types Text over it.
    static void TypeGamma(const QString& Text)
    {
        Form1->Edit1->selectAll();
        QTest::keyClick(Form1->Edit1, Qt::Key_Backspace);
        QTest::keyClicks(Form1->Edit1, Text);
        ASSERT_EQ(Form1->Edit1->text(), Text);
    }

    // Clicks "Gamut Only" when it is not in the state wanted.
    static void SetGamutOnly(bool On)
    {
        if (Form1->CheckBox1->isChecked() != On)
            QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton, {}, QPoint(6, Form1->CheckBox1->height() / 2));
        ASSERT_EQ(Form1->CheckBox1->isChecked(), On);
    }

    // Types the gamma, sets the check box and presses; returns the series.
    static std::vector<PlottedPoint> Draw(const QString& Gamma, bool GamutOnly = false)
    {
        TypeGamma(Gamma);
        SetGamutOnly(GamutOnly);
        Press();
        return PointsOf(*Form1->Series1);
    }

    std::unique_ptr<TApplication> App;

private:
    static inline int Argc = 1;
    static inline char Arg0[] = "window_tests";
    static inline char* Argv[] = {Arg0, nullptr};
    MessageSink PreviousSink;
    MessageHandler PreviousHandler = nullptr;
};

// Whether two pictures have the same size and the same colour in every pixel
// (alpha aside); else where they first differ and in how many pixels.
inline ::testing::AssertionResult SamePixels(const QImage& Actual, const QImage& Expected)
{
    if (Actual.size() != Expected.size())
        return ::testing::AssertionFailure() << "size " << Actual.width() << " x " << Actual.height() << ", expected "
                                             << Expected.width() << " x " << Expected.height();
    const QImage A = Actual.convertToFormat(QImage::Format_RGB32), E = Expected.convertToFormat(QImage::Format_RGB32);
    int Count = 0;
    QPoint First;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            if ((A.pixel(x, y) & 0xFFFFFF) != (E.pixel(x, y) & 0xFFFFFF) && Count++ == 0)
                First = QPoint(x, y);
    if (Count == 0)
        return ::testing::AssertionSuccess();
    std::ostringstream Text;
    Text << Count << " pixels differ, the first at (" << First.x() << ", " << First.y() << "): 0x" << std::hex
         << (A.pixel(First) & 0xFFFFFF) << ", expected 0x" << (E.pixel(First) & 0xFFFFFF);
    return ::testing::AssertionFailure() << Text.str();
}

// Every pixel of the plot rectangle of Image has colour Rgb (0xRRGGBB).
inline bool PlotIsAll(const QImage& Image, const QRect& Plot, QRgb Rgb)
{
    for (int y = Plot.top(); y <= Plot.bottom(); ++y)
        for (int x = Plot.left(); x <= Plot.right(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFF) != Rgb)
                return false;
    return true;
}
