// The main window's desktop manners, added in code so that TForm1.ui keeps its
// layout: Ctrl+C copies the chart as a picture, Ctrl+S saves it through the
// platform's save dialog, and hovering over the plot shows what lies under the
// cursor. Also the application icon.
#pragma once

#include "colour/ChromaticityConverter.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QShortcut;
class QWidget;
class TForm1;

class DesktopActions : public QObject {
    Q_OBJECT

public:
    // Asks where to save the chart; an empty text cancels.
    using SaveDialog = std::function<QString(QWidget* Parent)>;

    // Owned by Form; creates the shortcuts and watches the chart and the
    // gamma box.
    explicit DesktopActions(TForm1& Form);

    // Puts the chart, as shown, on the clipboard as a picture.
    void CopyChart();
    // Asks for a file and writes the chart into it at the chart's size: the
    // window's pixels in a raster format, lines and text in SVG and PDF. A
    // failure is reported in an error box with its one-line reason, and
    // leaves no file behind.
    void SaveChart();

    // Replaces the save dialog (tests answer it themselves); an empty
    // function restores the platform's dialog.
    void SetSaveDialog(SaveDialog Dialog);

    // The platform's save dialog: "diagram.png" offered, PNG, BMP, PPM, JPEG,
    // SVG and PDF to choose from. A name without a suffix gets the chosen
    // type's.
    static QString AskForPath(QWidget* Parent);

    // What the tooltip says for a pixel of the chart: ToolTipFor the
    // chromaticity at the pixel's centre; empty outside the plot area.
    QString ToolTipAt(QPoint Pixel) const;

    // The tooltip's lines for a chromaticity: the chromaticity (three
    // decimals), whether it lies inside the spectral locus of the CIE 1931 2°
    // observer (InsideSpectralLocus, colour/LocusShape.h), whether the
    // window's display (EBUDisplay) can show it, and the colour the last
    // redraw gave the grid point whose cell holds it.
    QString ToolTipFor(double x, double y) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TForm1& FForm;
    // Whether the window's display reproduces a chromaticity: the test
    // "Gamut Only" applies, through the display's own conversion matrix.
    const ChromaticityConverter FGamut;
    SaveDialog FSaveDialog;
    QShortcut* FCopy;
    QShortcut* FSave;
};

// Sets the program's icon (from the built-in resources) on the application,
// so every window and message box carries it.
void InstallApplicationIcon();
