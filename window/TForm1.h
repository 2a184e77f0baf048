// The main window: the chart, "Redraw Diagram", "Gamut Only" and the gamma box.
// Its layout and settings live in TForm1.ui; the handlers are here.
#pragma once

#include "diagram/Diagram.h"
#include "window/Forms.h"
#include "ui_TForm1.h"

#include <vector>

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

    // The redraw: empties the chart, then plots what diagram::Redraw makes
    // of the gamma box and "Gamut Only". A floating-point error leaves the
    // handler, with the points made before it (none for a gamma that cannot
    // be drawn with) in the chart.
    void BitBtn1Click(TObject* Sender = nullptr);

    // The spectral-locus mask, for inspection; null before FormCreate and after
    // FormDestroy.
    const TBitmap* Mask() const { return MaskBitmap; }

    // Ctrl+C, Ctrl+S and the chart's tooltip: a child object of the form.
    DesktopActions* Desktop() const;

private:
    TBitmap* MaskBitmap = nullptr;
    // The last redraw's points, in the order the grid made them; kept so
    // that a redraw reuses their storage.
    std::vector<diagram::PlotPoint> FPoints;
};

extern TForm1* Form1;
