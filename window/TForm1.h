// The main window: the chart, "Redraw Diagram", "Gamut Only" and the gamma box.
// Its layout and settings live in TForm1.ui; the handlers are here.
#pragma once

#include "platform/Forms.h"
#include "ui_TForm1.h"

class DesktopActions;
class TBitmap;

class TForm1 : public TForm, public Ui::TForm1 {
    Q_OBJECT

    // Published (from TForm1.ui, in this order): BitBtn1, Chart1, Series1,
    // Label1, CheckBox1, Label2, Edit1.

public:
    explicit TForm1(TComponent* Owner);

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);

    // The redraw: empties the chart, reads the gamma and "Gamut Only", and
    // plots every grid point inside the spectral locus in its display colour.
    void BitBtn1Click(TObject* Sender = nullptr);

    // The spectral-locus mask, for inspection; null before FormCreate and after
    // FormDestroy.
    const TBitmap* Mask() const { return MaskBitmap; }

    // Ctrl+C, Ctrl+S and the chart's tooltip: a child object of the form.
    DesktopActions* Desktop() const;

private:
    TBitmap* MaskBitmap = nullptr;
};

extern TForm1* Form1;
