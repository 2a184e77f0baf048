// The main window's desktop manners, added in code so that TForm1.ui keeps its
// layout: Ctrl+C copies the chart as a picture, Ctrl+S saves it through the
// platform's save dialog, and hovering over the plot shows what lies under the
// cursor. Also the application icon.
#pragma once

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
    // Asks for a file and writes the chart, as shown, into it; a failure is
    // reported in an error box.
    void SaveChart();

    // Replaces the save dialog (tests answer it themselves); an empty
    // function restores the platform's dialog.
    void SetSaveDialog(SaveDialog Dialog);

    // The platform's save dialog: "diagram.png" offered, PNG, BMP, PPM and
    // JPEG to choose from. A name without a suffix gets the chosen type's.
    static QString AskForPath(QWidget* Parent);

    // What the tooltip says for a pixel of the chart: the chromaticity there
    // (three decimals), whether it lies inside the spectral locus (by the mask
    // the redraw reads), whether the display can show it, and the colour the
    // last redraw gave the grid point whose cell holds it. Empty outside the
    // plot area.
    QString ToolTipAt(QPoint Pixel) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TForm1& FForm;
    SaveDialog FSaveDialog;
    QShortcut* FCopy;
    QShortcut* FSave;
};

// Whether the display reproduces chromaticity (x, y): every linear component
// of its colour under the display's conversion matrix is non-negative. The
// same test "Gamut Only" applies; false for y <= 0. Reads XYZToRGB, which
// must be built, and nothing else of the conversion's state.
bool DisplayCanShow(double x, double y);

// Sets the program's icon (from the built-in resources) on the application,
// so every window and message box carries it.
void InstallApplicationIcon();
