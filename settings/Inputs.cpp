/*
 * Turns the input files named in the settings into layers of the diagram, with one summary for
 * each input. The main loader walks the inputs in order, hands each file's bytes to the reader for
 * its kind, appends the result to the diagram's points, outlines or densities, and notes in the
 * summary what --data needs. Profiles may be read beforehand by the second entry point and passed
 * in; they are then matched by their position among the profile inputs alone. Photographs share
 * one grid, laid out when the first of them is met.
 */
#include "settings/Inputs.h"

#include "colour/Displays.h"
#include "inputs/DeviceColour.h"
#include "inputs/IccOutline.h"
#include "inputs/ImageCounts.h"
#include "inputs/ImageFile.h"
#include "inputs/InputFile.h"
#include "inputs/PointsFile.h"
#include "inputs/SpectrumFile.h"
#include "diagram/Renderer.h"

#include <optional>
#include <string>
#include <utility>

namespace settings {

namespace {

using Kind = diagram::InputSummary::Kind;

// A file's name in a legend: its last part.
std::string LegendName(const std::string& Path)
{
    const std::size_t Slash = Path.find_last_of('/');
    // A path that ends in a slash is kept whole, so that the legend is not left blank:
    // "photos/a.png" gives "a.png", but "photos/" stays "photos/".
    return Slash == std::string::npos || Slash + 1 == Path.size() ? Path : Path.substr(Slash + 1);
}

// The summary carries the outline itself, so a profile read early can become a layer later without
// opening its file again.
diagram::InputSummary ReadProfile(const std::string& Path)
{
    const InputFile File = InputFile::Open(Path);
    const DeviceColour Colour = DeviceColour::FromIcc(Path, File.Bytes());
    diagram::OutlineLayer Outline = IccOutline(Path, Colour);
    diagram::InputSummary Summary;
    Summary.What = Kind::Icc;
    Summary.File = Path;
    Summary.Description = Outline.Name;
    Summary.Outline = std::move(Outline.Outline);
    return Summary;
}

// A photograph's pixels counted on Grid, through its embedded profile or
// as sRGB.
diagram::InputSummary ReadImage(const Settings& Options, const std::string& Path, diagram::Diagram& What,
                                const diagram::CellGrid& Grid)
{
    const InputFile File = InputFile::Open(Path);
    const std::uint64_t Limit = Options.MaxPixels.value_or(DefaultMaxPixels);
    // The header first: a profile that cannot serve the image, or an image
    // over the limit, is refused before a row is decoded.
    const ImageInfo Info = ReadImageInfo(Path, File.Bytes());
    const DeviceColour Colour =
        Info.IccProfile.empty() ? DeviceColour::SRGB() : DeviceColour::FromIcc(Path, Info.IccProfile);
    Colour.CheckImage(Path, Info.Channels);
    std::vector<DisplayColorimetry> Named;
    for (const diagram::NamedGamut& g : What.Over.Gamuts)
        Named.push_back(g.Colorimetry);
    ImageCounter Counter(Colour, What.Plane, Grid, What.Display, Named, Options.ImageColours);
    DecodeImage(Path, File.Bytes(), Limit, {}, Counter.Sink(), Counter.Room());

    diagram::DensityLayer Layer;
    ImageTotals Totals;
    // Only after DecodeImage has passed the rows through the counter's sink are the layer and the
    // totals complete.
    Counter.Finish(Layer, Totals);
    Layer.Name = LegendName(Path);
    if (!Options.ImageColours)
        Layer.Colours.clear();
    What.Data.Densities.push_back(std::move(Layer));

    diagram::InputSummary Summary;
    Summary.What = Kind::Image;
    Summary.File = Path;
    Summary.Pixels = Totals.Pixels;
    Summary.Excluded = Totals.Excluded;
    // The shares are of the plotted pixels, not of the whole image: with 1000 pixels, 200 of them
    // excluded and 80 outside, the share is 80 / 800 = 0.1. An image whose pixels are all excluded
    // gives 0 instead of a division by zero.
    const std::uint64_t Plotted = Totals.Pixels - Totals.Excluded;
    const auto Share = [Plotted](std::uint64_t Count) { return Plotted ? double(Count) / double(Plotted) : 0.0; };
    Summary.OutsideGamut = Share(Totals.OutsideDisplay);
    for (const std::uint64_t Count : Totals.OutsideNamed)
        Summary.OutsideNamed.push_back(Share(Count));
    return Summary;
}

} // namespace

// Each layer is appended as soon as it is read, so an error thrown part way leaves the layers of
// the earlier inputs in What.
std::vector<diagram::InputSummary> LoadInputs(const Settings& Options, diagram::Diagram& What, int Size,
                                              std::span<const diagram::InputSummary> Profiles)
{
    std::vector<diagram::InputSummary> Summaries;
    std::size_t Profile = 0;  // the next of Profiles
    std::optional<diagram::CellGrid> Grid;
    // R,G,B columns are sRGB unless --rgb-space names another display.
    const PointsRgb Rgb{Options.RgbSpace ? *DisplayByName(*Options.RgbSpace) : Displays::SRGB, Options.RgbEncoded};
    for (const Input& In : Options.Inputs) {
        switch (In.What) {
        case Kind::Points:
        case Kind::Spectrum: {
            // A spectrum file's layer: a point for each spectrum, named by its column.
            const InputFile File = InputFile::Open(In.Path);
            diagram::PointLayer Layer;
            if (In.What == Kind::Points) {
                Layer = ReadPointsFile(In.Path, File.Bytes(), Rgb);
            } else {
                for (const Spectrum& Power : ReadSpectrumFile(In.Path, File.Bytes()))
                    Layer.Points.push_back({SpectrumFileChromaticity(In.Path, Power, What.Observer), Power.Name, 0});
            }
            Layer.Name = LegendName(In.Path);
            diagram::InputSummary Summary;
            Summary.What = In.What;
            Summary.File = In.Path;
            // The index of the layer about to be added, so it must be taken before the push_back
            // below.
            Summary.Layer = What.Data.Points.size();
            What.Data.Points.push_back(std::move(Layer));
            Summaries.push_back(std::move(Summary));
            break;
        }
        case Kind::Image:
            if (!Grid)
                Grid = diagram::GridOf(diagram::LayOut(What, Size, Size));
            Summaries.push_back(ReadImage(Options, In.Path, What, *Grid));
            break;
        case Kind::Icc: {
            // Profile advances only on ICC inputs: for points, icc, icc the two profiles are
            // Profiles[0] and Profiles[1]. Past the end of Profiles, or with none given, the file
            // is read here.
            diagram::InputSummary Summary = Profile < Profiles.size() ? Profiles[Profile] : ReadProfile(In.Path);
            ++Profile;
            What.Data.Outlines.push_back({Summary.Description, Summary.Outline});
            Summaries.push_back(std::move(Summary));
            break;
        }
        }
    }
    return Summaries;
}

std::vector<diagram::InputSummary> LoadProfiles(const Settings& Options)
{
    std::vector<diagram::InputSummary> Summaries;
    // The same order in which LoadInputs meets the profiles, which its matching by position relies
    // on.
    for (const Input& In : Options.Inputs)
        if (In.What == Kind::Icc)
            Summaries.push_back(ReadProfile(In.Path));
    return Summaries;
}

} // namespace settings
