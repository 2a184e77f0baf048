/*
 * Adds copying, saving and a hover tooltip to the form from outside, through two window shortcuts
 * and an event filter on the chart and the gamma box. Copying takes the chart's rendered pixels,
 * while saving passes its diagram and width to the picture writer. For the tooltip, a pixel inside
 * the plot is turned into a chromaticity and then into text; an empty text means there is nothing
 * to show and hides the tooltip.
 */
#include "window/Desktop.h"

#include "colour/ConversionMatrix.h"
#include "colour/LocusShape.h"
#include "diagram/PictureFile.h"
#include "diagram/Redraw.h"
#include "window/Application.h"
#include "window/Chart.h"
#include "window/Dialogs.h"
#include "window/TForm1.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QShortcut>
#include <QToolTip>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace {

struct FileType {
    const char* Filter;
    const char* Suffix;
};

// The first entry is the one preselected in the save dialog, so it should agree with the
// "diagram.png" offered there. Suffixes carry no dot; AskForPath adds it.
constexpr FileType FileTypes[] = {
    {"PNG image (*.png)", "png"},
    {"BMP image (*.bmp)", "bmp"},
    {"PPM image (*.ppm)", "ppm"},
    {"JPEG image (*.jpg *.jpeg)", "jpg"},
    {"SVG drawing (*.svg)", "svg"},
    {"PDF document (*.pdf)", "pdf"},
};


// The colour of the plotted point nearest (x, y) within its grid cell, or
// none when no such point was drawn.
std::optional<TColor> DrawnColour(const TPointSeries& Series, double x, double y)
{
    std::optional<TColor> Found;
    double Nearest = 0;
    for (const diagram::PlotPoint& Point : Series.Points()) {
        const double Dx = std::abs(Point.X - x);
        const double Dy = std::abs(Point.Y - y);
        // A cell reaches half a step to each side of its point. With a step of 0.005, x = 0.3012
        // belongs to the point at 0.300 (0.0012 away) and not to the one at 0.305 (0.0038 away).
        if (Dx > diagram::GridStep / 2 || Dy > diagram::GridStep / 2)
            continue;
        const double Distance = Dx * Dx + Dy * Dy;
        // Squared distances are enough for comparing. On a tie the earlier point in the series
        // stays.
        if (!Found || Distance < Nearest) {
            Found = Point.Color;
            Nearest = Distance;
        }
    }
    return Found;
}

} // namespace

DesktopActions::DesktopActions(TForm1& Form)
    : QObject(&Form), FForm(Form), FGamut(ConversionMatrixFor(EBUDisplay), 1.0, true)
{
    FCopy = new QShortcut(QKeySequence::Copy, &Form);
    // Window context makes the keys work whichever child of the form has the focus; the chart
    // itself never takes it.
    FCopy->setContext(Qt::WindowShortcut);
    connect(FCopy, &QShortcut::activated, this, &DesktopActions::CopyChart);

    FSave = new QShortcut(QKeySequence::Save, &Form);
    FSave->setContext(Qt::WindowShortcut);
    connect(FSave, &QShortcut::activated, this, &DesktopActions::SaveChart);

    // Mouse tracking lets a shown tooltip follow the cursor.
    Form.Chart1->setMouseTracking(true);
    // Chart1 and Edit1 must already exist when this constructor runs.
    Form.Chart1->installEventFilter(this);
    Form.Edit1->installEventFilter(this);
}

void DesktopActions::CopyChart()
{
    QGuiApplication::clipboard()->setImage(FForm.Chart1->Render());
}

void DesktopActions::SaveChart()
{
    const QString Path = FSaveDialog ? FSaveDialog(&FForm) : AskForPath(&FForm);
    if (Path.isEmpty())
        return;
    const TChart& Chart = *FForm.Chart1;
    // The diagram's points are valid only until a series changes, so it is fetched after the
    // dialog has closed and used at once. encodeName gives the path in the platform's file-name
    // encoding, and decodeName below turns such bytes back into readable text.
    const std::string Error = diagram::SavePicture(Chart.Diagram(), Chart.width(), QFile::encodeName(Path).toStdString());
    if (!Error.empty())
        ShowModalBox(ApplicationTitle(), WithFullStop(QFile::decodeName(QByteArray::fromStdString(Error))),
                     QMessageBox::Critical);
}

void DesktopActions::SetSaveDialog(SaveDialog Dialog)
{
    FSaveDialog = std::move(Dialog);
}

QString DesktopActions::AskForPath(QWidget* Parent)
{
    QStringList Filters;
    for (const FileType& Type : FileTypes)
        Filters << QString::fromLatin1(Type.Filter);
    // Goes in as the preselected filter and comes back as the one the user chose.
    QString Selected = Filters.front();
    QString Path = QFileDialog::getSaveFileName(Parent, tr("Save Diagram"), QStringLiteral("diagram.png"),
                                                Filters.join(QStringLiteral(";;")), &Selected);
    // A typed suffix wins over the chosen filter: "diagram" with the BMP filter becomes
    // "diagram.bmp", but "diagram.png" stays as it is. A cancelled dialog gives an empty path,
    // which is returned unchanged.
    if (!Path.isEmpty() && QFileInfo(Path).suffix().isEmpty()) {
        for (const FileType& Type : FileTypes)
            if (Selected == QLatin1String(Type.Filter))
                Path += QLatin1Char('.') + QLatin1String(Type.Suffix);
    }
    return Path;
}

QString DesktopActions::ToolTipAt(QPoint Pixel) const
{
    TChart& Chart = *FForm.Chart1;
    if (!Chart.PlotRect().contains(Pixel))
        return {};
    const QPointF Value = Chart.PixelToValue(Pixel);
    return ToolTipFor(Value.x(), Value.y());
}

QString DesktopActions::ToolTipFor(double x, double y) const
{
    const bool Inside = InsideSpectralLocus({x, y}, ObserverId::CIE1931_2);
    const bool Shown = FGamut.InGamut(x, y);
    // Series(0) is dereferenced unchecked, so the chart must hold at least one series.
    const std::optional<TColor> Colour = DrawnColour(*FForm.Chart1->Series(0), x, y);

    QStringList Lines;
    // Only the text is rounded: 0.31272 reads 0.313, while the tests above use the full value.
    Lines << tr("x %1, y %2").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3);
    Lines << (Inside ? tr("inside the spectral locus") : tr("outside the spectral locus"));
    Lines << (Shown ? tr("the display can show it") : tr("the display cannot show it"));
    Lines << (Colour ? tr("drawn in %1").arg(QString::fromStdString(HexColour(*Colour))) : tr("not drawn"));
    return Lines.join(QLatin1Char('\n'));
}

bool DesktopActions::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FForm.Chart1) {
        if (Event->type() == QEvent::ToolTip) {
            const auto* Help = static_cast<QHelpEvent*>(Event);
            const QString Text = ToolTipAt(Help->pos());
            if (Text.isEmpty()) {
                QToolTip::hideText();
                Event->ignore();
            } else {
                QToolTip::showText(Help->globalPos(), Text, FForm.Chart1);
            }
            // Handled in both cases, so the chart's own tooltip handling does not run.
            return true;
        }
        // Only updates a tooltip that is already visible; the first showing is left to Qt's hover
        // delay. The move is still passed on below, because the chart needs it for zooming and
        // panning.
        if (Event->type() == QEvent::MouseMove && QToolTip::isVisible()) {
            const auto* Move = static_cast<QMouseEvent*>(Event);
            const QString Text = ToolTipAt(Move->position().toPoint());
            if (Text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(Move->globalPosition().toPoint(), Text, FForm.Chart1);
        }
        return false;
    }
    // The gamma box copies its own selection; with nothing selected, Ctrl+C
    // copies the chart.
    if (Watched == FForm.Edit1 && Event->type() == QEvent::ShortcutOverride) {
        // Qt sends ShortcutOverride to the focused widget before it tries shortcuts, and a line
        // edit accepts it for Copy, which would keep FCopy from firing. Ignoring the event and
        // returning true hides it from the edit, so the shortcut runs.
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->matches(QKeySequence::Copy) && !FForm.Edit1->hasSelectedText()) {
            Key->ignore();
            return true;
        }
    }
    return false;
}

// Needs the QApplication to exist already, since it creates a QPixmap. If the image cannot be
// read, the icon is merely empty and nothing is reported.
void InstallApplicationIcon()
{
    // The resources live in a static library: register them explicitly.
    Q_INIT_RESOURCE(ostrival);
    // Read as the PNG it is, by Qt's own reader: asked to detect the format,
    // Qt first loads every image-format plugin to ask each, which delays
    // the window's first showing by several milliseconds.
    QImageReader Reader(QStringLiteral(":/icons/ostrival.png"), "png");
    Reader.setAutoDetectImageFormat(false);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(Reader.read())));
}
