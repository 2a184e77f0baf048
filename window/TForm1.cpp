/*
 * Wires the main form's events and carries out the redraw. FormCreate() has to run before
 * BitBtn1Click(), which dereferences the mask bitmap built there; FormDestroy() frees it.
 */
#include "window/TForm1.h"

#include "colour/ConversionMatrix.h"
#include "diagram/Graphics.h"
#include "diagram/Redraw.h"
#include "diagram/SpectralLocusMask.h"
#include "window/Chart.h"
#include "window/Desktop.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner)
{
    setupUi(this);
    // Desktop() finds this object again by searching the form's direct children, so no pointer is
    // kept.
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
    // Makes Mask() report null again and a repeated delete harmless.
    MaskBitmap = nullptr;
}

void TForm1::BitBtn1Click(TObject*)
{
    TPointSeries* Series = Chart1->Series(0);
    Series->Clear();
    try {
        diagram::Redraw(*MaskBitmap, Edit1->text().toStdString(), CheckBox1->isChecked(), FPoints);
    } catch (...) {
        // Shows the points made before the failure, then lets the caller handle the exception.
        Series->Assign(FPoints);
        throw;
    }
    Series->Assign(FPoints);
}
