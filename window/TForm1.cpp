#include "window/TForm1.h"

#include "colour/ChromaticityToRGB.h"
#include "colour/ConversionMatrix.h"
#include "platform/Chart.h"
#include "platform/FloatMath.h"
#include "platform/Graphics.h"
#include "platform/QtStrToFloat.h"
#include "window/Desktop.h"
#include "window/SpectralLocusMask.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    setupUi(this);
    new DesktopActions(*this);
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnDestroy = [this](TObject* Sender) { FormDestroy(Sender); };
    BindEvent(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
}

DesktopActions* TForm1::Desktop() const
{
    return findChild<DesktopActions*>(QString(), Qt::FindDirectChildrenOnly);
}

void TForm1::FormCreate(TObject*)
{
    MaskBitmap = new TBitmap;
    MaskBitmap->SetPixelFormat(pf24bit);
    MaskBitmap->SetWidth(SpectralLocusMask::Size);
    MaskBitmap->SetHeight(SpectralLocusMask::Size);
    SpectralLocusMask::Draw(*MaskBitmap);
    BuildConversionMatrix();
}

void TForm1::FormDestroy(TObject*)
{
    delete MaskBitmap;
    MaskBitmap = nullptr;
}

// The grid: 170 rows of y = i * 0.005 from 0 upward, each of 150 columns of
// x = j * 0.005. One grid step is 0.995 mask pixel, so every inside pixel of
// the mask is read by exactly one grid point. Row i = 0 (y = 0) lies wholly
// outside the mask, so the conversion never sees y = 0.
void TForm1::BitBtn1Click(TObject*)
{
    TPointSeries* Series = Chart1->Series(0);
    Series->Clear();

    long double Gamma = 1.0L;
    try {
        Gamma = StrToFloat(Edit1->text());
    } catch (const Exception&) {
        // Text that is not a number draws with gamma 1.
    }
    // Outside the protection above: a gamma of 0, or one whose reciprocal
    // (or itself) does not fit a double, ends the redraw with the chart empty.
    InverseGamma = CheckedDivide(1.0, CheckedToDouble(Gamma));

    const bool GamutOnly = CheckBox1->isChecked();
    for (int i = 0; i < 170; ++i) {
        for (int j = 0; j < 150; ++j) {
            const double x = j * 0.005;
            const double y = i * 0.005;
            if (!SpectralLocusMask::Inside(*MaskBitmap, x, y))
                continue;
            int r, g, b;
            ChromaticityToRGB(x, y, r, g, b, GamutOnly);
            const TColor Colour = static_cast<TColor>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
            if (Colour == 0)
                continue;  // black is never plotted; "Gamut Only" rejects as black
            Series->AddXY(x, y, QString(), Colour);
        }
    }
}
