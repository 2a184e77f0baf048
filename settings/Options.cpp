/*
 * Holds the table of command options and the checks that span several of them. Each row joins a
 * name and its help to a function that applies a value to a draft of the settings and, for many
 * rows, one that turns the settings back into uses of the option. An apply function judges one
 * value by itself, reports a bad one through D.Refuse and usually still stores something in its
 * place. Conflicts and missing partners can be seen only when every option has been applied, so
 * FinishSettings must run last. The lookups by name and by input kind scan the same table.
 */
#include "settings/Options.h"

#include "base/Names.h"
#include "base/OutputFile.h"
#include "base/Quoting.h"
#include "base/StrToFloat.h"
#include "base/Utf8.h"
#include "colour/Displays.h"
#include "colour/Planckian.h"
#include "diagram/PictureFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace settings {

namespace {

using Uses = std::vector<std::optional<std::string>>;
using Kind = diagram::InputSummary::Kind;

// A fixed set of six ASCII characters, so the result does not depend on the locale as std::isspace
// does, and a char with a negative value is harmless.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A whole number as QString::toLongLong reads one: ASCII white space around
// it, an optional sign, decimal digits (leading zeros allowed) and nothing
// else.
std::optional<long long> WholeNumber(std::string_view Text)
{
    while (!Text.empty() && IsSpace(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsSpace(Text.back()))
        Text.remove_suffix(1);
    bool Negative = false;
    // The sign is taken off by hand because from_chars does not accept a leading '+'.
    if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
        Negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    // One sign only: from_chars would take the second '-' of "--5".
    if (Text.empty() || Text.front() < '0' || Text.front() > '9')
        return std::nullopt;
    long long Magnitude = 0;
    // Both tests are needed: "12px" reads 12 but stops at the 'p', so ptr is short of the end,
    // while a number too large for long long sets ec. As the magnitude is read without its sign,
    // the lowest long long, whose magnitude does not fit, is refused too.
    const auto Read = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude);
    if (Read.ec != std::errc() || Read.ptr != Text.data() + Text.size())
        return std::nullopt;
    return Negative ? -Magnitude : Magnitude;
}

// The items of a list separated by commas ("" gives one empty item).
std::vector<std::string_view> Items(std::string_view Text)
{
    // The items are views into the caller's text, which must outlive them. "a,,b" gives "a", ""
    // and "b"; what follows the last comma is added after the loop, so the result has at least one
    // item.
    std::vector<std::string_view> Result;
    for (std::size_t Comma; (Comma = Text.find(',')) != std::string_view::npos; Text.remove_prefix(Comma + 1))
        Result.push_back(Text.substr(0, Comma));
    Result.push_back(Text);
    return Result;
}

// Count numbers separated by commas, each in the program's one reading of a
// number with "." as the decimal point, finite as a double.
std::optional<std::vector<double>> NumberList(std::string_view Text, std::size_t Count)
{
    std::vector<double> Numbers;
    for (const std::string_view Item : Items(Text)) {
        // The range is tested on the long double, before the cast, because a value such as 1e400
        // may fit there and not in a double. The test is written as a negated "inside" so that a
        // NaN, for which both comparisons are false, is refused as well.
        long double Value = 0;
        if (!TryTextToFloat(Item, ".", Value) ||
            !(Value >= -std::numeric_limits<double>::max() && Value <= std::numeric_limits<double>::max()))
            return std::nullopt;
        Numbers.push_back(static_cast<double>(Value));
    }
    // Too many items fail as too few do: "0.3,0.3," splits into three items, so it cannot pass for
    // a pair.
    if (Numbers.size() != Count)
        return std::nullopt;
    return Numbers;
}

// The way back from NumberList: the comma goes before every number but the first, so the text can
// be split by Items again.
std::string Joined(const std::vector<double>& Numbers)
{
    std::string Text;
    for (const double Number : Numbers)
        Text.append(Text.empty() ? "" : ",").append(ShortestText(Number));
    return Text;
}

// The same for names, used to write the gamuts and illuminants back as one list.
std::string Joined(std::span<const std::string_view> Names)
{
    std::string Text;
    for (const std::string_view Name : Names)
        Text.append(Text.empty() ? "" : ",").append(Name);
    return Text;
}

// "--plane XY: unknown plane (accepted: xy, uv, upvp)"
std::string UnknownName(std::string_view Option, std::string_view Value, std::string_view What,
                        std::span<const std::string_view> Names)
{
    return std::string(Option) + " " + Printable(Value) + ": unknown " + std::string(What) + " (accepted: " +
           NameList(Names) + ")";
}

// The canonical spelling of Name among Names, or nullopt.
std::optional<std::string> Canonical(std::span<const std::string_view> Names, std::string_view Name)
{
    // The result is the table's own spelling, not the user's, so that the settings hold one form
    // of a name however it was typed.
    const std::optional<std::size_t> i = NameIndex(Names, Name);
    return i ? std::optional<std::string>(Names[*i]) : std::nullopt;
}

// The two names of a choice between two (a switch's off and on).
constexpr std::string_view StyleNames[] = {"dark", "light"};
// Only index 0 leaves the mean colours off. The two names after it mean the same, and the message
// for an unknown style offers just the first two of the three.
constexpr std::string_view ImageStyleNames[] = {"density", "colour", "color"};
// Not a fill rule, so it has a flag of its own and is added to the rule names by hand in the
// message of --fill.
constexpr std::string_view NoFillName = "none";

// A use without text stands for the option given alone. A switch that is off gives an empty list,
// that is, no use at all.
Uses Switch(bool On)
{
    return On ? Uses{std::nullopt} : Uses{};
}

// Presence decides, not content: a title set to "" still gives one use, with an empty text.
Uses Text(const std::optional<std::string>& Value)
{
    return Value ? Uses{*Value} : Uses{};
}

// The name function must be noexcept and take the id by value, as the pointer's type says. The two
// functions below give tables of names that shape.
template <class T>
Uses Name(const std::optional<T>& Value, std::string_view (*NameOf)(T) noexcept)
{
    return Value ? Uses{std::string(NameOf(*Value))} : Uses{};
}

// The id is used directly as an index, so ObserverNames must keep the order of ObserverId.
std::string_view ObserverNameOf(ObserverId Id) noexcept
{
    return ObserverNames()[static_cast<std::size_t>(Id)];
}

// The same holds for IlluminantNames and IlluminantId.
std::string_view IlluminantNameOf(IlluminantId Id) noexcept
{
    return IlluminantNames()[static_cast<std::size_t>(Id)];
}

// A file's name: given and not empty.
void FileName(Draft& D, std::string_view Option, std::optional<std::string>& Target, const std::string& Value)
{
    if (Value.empty())
        D.Refuse(std::string(Option) + ": the file name is empty");
    // Stored even when empty, so that the tests for an output in FinishSettings find one given and
    // do not add a second complaint to the refusal above.
    Target = Value;
}

// A row of the table holds a plain function, so the kind is fixed as a template argument. Value is
// read without a test: these rows take a value, and the caller must pass one.
template <Kind What>
void AddInput(Draft& D, const std::optional<std::string>& Value)
{
    if (Value->empty())
        D.Refuse(std::string(InputOption(What).Name) + ": the file name is empty");
    // All kinds share one list, which keeps the order in which the user mixed them. An empty name
    // is added too, so that checks for an input of this kind still see it.
    D.Values.Inputs.push_back({What, *Value});
}

template <PlaneId Plane>
void ApplyInspect(Draft& D, const std::optional<std::string>& Value);

// The point remembers the plane it was given in, and only that plane's option answers with a use;
// the other two give none, so the point is written back once.
template <PlaneId Plane>
Uses InspectUses(const Settings& S)
{
    if (!S.Inspect || S.Inspect->Plane != Plane)
        return {};
    return {Joined({S.Inspect->Point.h, S.Inspect->Point.v})};
}

constexpr std::string_view InspectNames[] = {"--inspect", "--inspect-uv", "--inspect-upvp"};  // by PlaneId

// The three --inspect options fill one setting, so the last one given replaces the others.
template <PlaneId Plane>
void ApplyInspect(Draft& D, const std::optional<std::string>& Value)
{
    const std::string Option(InspectNames[static_cast<std::size_t>(Plane)]);
    const PlaneAxes Axes = PlaneAxisNames(Plane);
    const auto Numbers = NumberList(*Value, 2);
    if (!Numbers) {
        D.Values.Inspect = InspectPoint{Plane, {0.0, 0.0}};
        D.Refuse(Option + " " + Printable(*Value) + ": give two numbers " + std::string(Axes.Horizontal) + "," +
                 std::string(Axes.Vertical));
        return;
    }
    const PlanePoint Point{(*Numbers)[0], (*Numbers)[1]};
    const Chromaticity xy = FromPlane(Plane, Point);
    // The point is tested in its own plane and again as the x, y it converts to, since the
    // conversion can fail to give a usable result. Only a point that passes both goes on to
    // ChromaticityFault, whose message quotes x and y.
    if (!IsRepresentable(Plane, Point) || !IsRepresentable(xy))
        D.Refuse(Option + " " + Printable(*Value) + ": not a chromaticity of the " + std::string(PlaneName(Plane)) +
                 " plane (" + std::string(Axes.Vertical) + " must be above 0 and the point inside the plane's domain)");
    else if (const char* Fault = ChromaticityFault(xy))
        // A point of the plane that no colour has: in the words of the
        // points reader, at its x, y.
        D.Refuse(Option + " " + Printable(*Value) + ": x, y = " + ShortestText(xy.x) + ", " + ShortestText(xy.y) +
                 " is not a chromaticity (" + Fault + ")");
    // Kept in the plane it was given in rather than as x, y, so that InspectUses returns the
    // user's own numbers without a conversion and its rounding.
    D.Values.Inspect = InspectPoint{Plane, Point};
}

using G = OptionGroup;

// Every option, in the order of --help. The lambdas are the settings the
// options fill and, back, the uses that give a setting's value.
const Option Table[] = {
    {"--gamma", "TEXT", Takes::Value, G::General,
     "the gamma box's text (default \"1\"); text that is not a\n"
     "number draws with gamma 1, as the window does",
     [](Draft& D, const std::optional<std::string>& V) { D.Values.Gamma = *V; },
     [](const Settings& S) { return Text(S.Gamma); }, {}},
    {"--gamut-only", "", Takes::Nothing, G::General,
     "tick \"Gamut Only\": leave out what the display cannot show",
     [](Draft& D, const std::optional<std::string>&) { D.Values.GamutOnly = true; },
     [](const Settings& S) { return Switch(S.GamutOnly); }, {}},
    {"--save", "FILE", Takes::Value, G::General,
     "write the chart as the window shows it; the extension\n"
     "names the format: .png, .ppm, .bmp, .jpg (or .jpeg), or\n"
     "the vector formats .svg and .pdf",
     [](Draft& D, const std::optional<std::string>& V) { FileName(D, "--save", D.Values.SavePath, *V); },
     [](const Settings& S) { return Text(S.SavePath); }, {}},
    {"--points", "FILE", Takes::Value, G::General,
     "write the plotted points as CSV: x,y,color (#RRGGBB);\n"
     "- writes them to standard output",
     [](Draft& D, const std::optional<std::string>& V) { FileName(D, "--points", D.Values.PointsPath, *V); },
     [](const Settings& S) { return Text(S.PointsPath); }, {}},
    {"--data", "FILE", Takes::Value, G::General,
     "write the numbers behind the diagram as JSON: plane,\n"
     "observer, display (primaries, white, matrix), locus at\n"
     "1 nm, planckian marks, isotherms, illuminants, gamuts",
     [](Draft& D, const std::optional<std::string>& V) { FileName(D, "--data", D.Values.DataPath, *V); },
     [](const Settings& S) { return Text(S.DataPath); }, {}},
    {"--settings", "FILE", Takes::Value, G::General,
     "read settings from a TOML file whose keys are the long\n"
     "option names (plane = \"upvp\", gamut = [\"srgb\", \"bt2020\"],\n"
     "isotherms = true); options given here win over the file's",
     nullptr, nullptr, {}},
    {"--write-settings", "FILE", Takes::Value, G::General,
     "write the settings of the other options to FILE as\n"
     "such a file, and nothing else",
     nullptr, nullptr, {}},
    {"--help", "", Takes::Nothing, G::General, "show this text", nullptr, nullptr, {}},
    {"--version", "", Takes::Nothing, G::General, "show the program's version", nullptr, nullptr, {}},

    {"--size", "N", Takes::Value, G::Picture,
     "N x N pixels, 16 to 8192 (default 290, the window's chart);\n"
     "labels, margins, ticks, lines and points scale with it",
     [](Draft& D, const std::optional<std::string>& V) {
         // The range is tested on the long long before the cast to int: 4294967586 would otherwise
         // wrap to 290 and look valid. Both limits are allowed. A Size of 0 means that none was
         // given, which no accepted value can be.
         const std::optional<long long> Size = WholeNumber(*V);
         if (Size && *Size >= diagram::MinimumPictureSize && *Size <= diagram::MaximumPictureSize)
             D.Values.Size = int(*Size);
         else
             D.Refuse("--size " + Printable(*V) + ": give a whole number of pixels from " +
                      std::to_string(diagram::MinimumPictureSize) + " to " +
                      std::to_string(diagram::MaximumPictureSize));
     },
     [](const Settings& S) { return S.Size ? Uses{std::to_string(S.Size)} : Uses{}; }, {}, FileForm::Number},
    {"--fine", "", Takes::Nothing, G::Picture,
     "fill every pixel inside the observer's spectral locus\n"
     "(360-830 nm, closed by the line of purples) with the\n"
     "colour of its own chromaticity, instead of the 0.005\n"
     "grid; gamma and --gamut-only apply as to the grid",
     [](Draft& D, const std::optional<std::string>&) { D.Values.Fine = true; },
     [](const Settings& S) { return Switch(S.Fine); }, {}},
    {"--outline", "", Takes::Nothing, G::Picture, "draw the spectral locus and the line of purples",
     [](Draft& D, const std::optional<std::string>&) { D.Values.Outline = true; },
     [](const Settings& S) { return Switch(S.Outline); }, {}},
    {"--labels", "", Takes::Nothing, G::Picture, "mark the locus every 10 nm from 460 nm to 620 nm",
     [](Draft& D, const std::optional<std::string>&) { D.Values.Labels = true; },
     [](const Settings& S) { return Switch(S.Labels); }, {}},
    {"--gamut", "[NAME,...]", Takes::OptionalValue, G::Picture,
     "alone: draw the display's triangle of primaries; with\n"
     "names: named displays' triangles with a legend",
     [](Draft& D, const std::optional<std::string>& V) {
         // One option fills two settings: alone it sets the switch for the display's own triangle,
         // with names it adds to the list. Further uses add more names and leave the switch as it
         // is.
         if (!V) {
             D.Values.Gamut = true;
             return;
         }
         for (const std::string_view Name : Items(*V)) {
             const std::optional<std::string> Known = Canonical(DisplayNames(), Name);
             if (!Known)
                 D.Refuse("--gamut " + Printable(*V) + ": unknown display '" + Printable(Name) + "' (accepted: " +
                          NameList(DisplayNames()) + ")");
             // An unknown name goes into the list as typed, so the list still shows that names
             // were given.
             D.Values.GamutNames.push_back(Known.value_or(std::string(Name)));
         }
     },
     [](const Settings& S) {
         // Up to two uses come back, since one use cannot say both things: the switch with srgb
         // and bt2020 gives --gamut alone and then --gamut srgb,bt2020.
         Uses Result = Switch(S.Gamut);
         if (!S.GamutNames.empty()) {
             std::vector<std::string_view> Names(S.GamutNames.begin(), S.GamutNames.end());
             Result.push_back(Joined(Names));
         }
         return Result;
     },
     {}, FileForm::Names},
    {"--white", "[X,Y]", Takes::OptionalValue, G::Picture,
     "alone: mark the display's white point; with X,Y: the\n"
     "display's white point (see below)",
     [](Draft& D, const std::optional<std::string>& V) {
         // Alone it marks the white point; with numbers it changes the display's white and does
         // not mark it. Here only the form of the numbers is checked. Whether they suit the
         // primaries is judged in FinishSettings, as those may come from a later option.
         if (!V)
             D.Values.White = true;
         else if (const auto Numbers = NumberList(*V, 2))
             D.Values.DisplayWhite = Chromaticity{(*Numbers)[0], (*Numbers)[1]};
         else
             D.Refuse("--white " + Printable(*V) + ": give the white point as x,y (e.g. 0.3127,0.3290)");
     },
     [](const Settings& S) {
         // As for --gamut, the mark and the changed white are separate uses, and both can be
         // present.
         Uses Result = Switch(S.White);
         if (S.DisplayWhite)
             Result.push_back(Joined({S.DisplayWhite->x, S.DisplayWhite->y}));
         return Result;
     },
     {}, FileForm::Numbers},
    {"--style", "NAME", Takes::Value, G::Picture, "dark (the window's, default) or light (a white page)",
     [](Draft& D, const std::optional<std::string>& V) {
         const std::optional<std::size_t> i = NameIndex(StyleNames, *V);
         if (!i)
             D.Refuse(UnknownName("--style", *V, "style", StyleNames));
         // An unknown name leaves i empty, which is not equal to 1, so the style falls back to
         // dark. "dark" after "light" also switches back.
         D.Values.Light = i == 1u;
     },
     [](const Settings& S) { return S.Light ? Uses{std::string(StyleNames[1])} : Uses{}; }, {}},
    {"--title", "TEXT", Takes::Value, G::Picture, "a title above the plot, wrapped onto at most three lines",
     [](Draft& D, const std::optional<std::string>& V) {
         // Printable serves as the test here: a text that it would change is refused, and the
         // title is stored exactly as given.
         if (!IsUtf8(*V) || Printable(*V) != *V)
             D.Refuse("--title " + Printable(*V) + ": the title must be UTF-8 text without control characters");
         D.Values.Title = *V;
     },
     [](const Settings& S) { return Text(S.Title); }, {}},
    {"--caption", "TEXT", Takes::Value, G::Picture,
     "the caption under the plot (default: the figure's plane and\n"
     "observer), or none",
     [](Draft& D, const std::optional<std::string>& V) {
         if (!IsUtf8(*V) || Printable(*V) != *V)
             D.Refuse("--caption " + Printable(*V) + ": the caption must be UTF-8 text without control characters");
         // "none" is stored as plain text like any other caption; it gets no special treatment at
         // this point.
         D.Values.Caption = *V;
     },
     [](const Settings& S) { return Text(S.Caption); }, {}},
    {"--plane", "NAME", Takes::Value, G::Picture,
     "xy (default, CIE 1931), uv (CIE 1960) or upvp (CIE 1976\n"
     "u'v'); every layer is drawn in it",
     [](Draft& D, const std::optional<std::string>& V) {
         // The lookup's result goes straight into the setting, so an unknown name would leave it
         // empty, as if the option had not been given. The default put in its place keeps it set.
         D.Values.Plane = PlaneByName(*V);
         if (!D.Values.Plane) {
             D.Values.Plane = PlaneId::XY;
             D.Refuse(UnknownName("--plane", *V, "plane", PlaneNames()));
         }
     },
     [](const Settings& S) { return Name(S.Plane, PlaneName); }, {}},
    {"--observer", "NAME", Takes::Value, G::Picture,
     "the locus, fine fill and loci, and --inspect's CCT, locus\n"
     "and wavelength, for cie1931-2 (default), cie1964-10,\n"
     "cie2012-2 or cie2012-10",
     [](Draft& D, const std::optional<std::string>& V) {
         // Overwrites an earlier --observer, even when the new name is unknown and the default
         // takes its place.
         D.Values.Observer = ObserverByName(*V);
         if (!D.Values.Observer) {
             D.Values.Observer = ObserverId::CIE1931_2;
             D.Refuse(UnknownName("--observer", *V, "observer", ObserverNames()));
         }
     },
     [](const Settings& S) { return Name(S.Observer, ObserverNameOf); }, {}},
    {"--fill", "RULE", Takes::Value, G::Picture,
     "clip (default: the largest component at full drive,\n"
     "negative ones 0), gamut-only (as --gamut-only),\n"
     "desaturate (toward the white until inside the gamut) or\n"
     "none (no fill: lines and marks only)",
     [](Draft& D, const std::optional<std::string>& V) {
         // Both fields are set on every use, so that the last one wins: "none" and then "clip"
         // clears NoFill, "clip" and then "none" clears the rule. An unknown name leaves no rule
         // and NoFill off.
         D.Values.NoFill = SameName(*V, NoFillName);
         D.Values.Rule = D.Values.NoFill ? std::nullopt : FillRuleByName(*V);
         if (!D.Values.NoFill && !D.Values.Rule) {
             std::vector<std::string_view> Names(FillRuleNames().begin(), FillRuleNames().end());
             Names.push_back(NoFillName);
             D.Refuse(UnknownName("--fill", *V, "fill", Names));
         }
     },
     [](const Settings& S) { return S.NoFill ? Uses{std::string(NoFillName)} : Name(S.Rule, FillRuleName); }, {}},
    {"--encoding", "NAME", Takes::Value, G::Picture,
     "gamma (the power 1/gamma, default) or srgb (the sRGB curve)",
     [](Draft& D, const std::optional<std::string>& V) {
         // Follows the same pattern as --plane: look up, then fall back to the default on an
         // unknown name, so that the setting is never left empty.
         D.Values.Encoding = EncodingByName(*V);
         if (!D.Values.Encoding) {
             D.Values.Encoding = EncodingKind::Gamma;
             D.Refuse(UnknownName("--encoding", *V, "encoding", EncodingNames()));
         }
     },
     [](const Settings& S) { return Name(S.Encoding, EncodingName); }, {}},
    {"--planckian", "[T,...]", Takes::OptionalValue, G::Picture,
     "the Planckian locus (1000 K to 100000 K) with marks at\n"
     "1500, 2000, 2500, 3000, 4000, 5000, 6500 and 10000 K or\n"
     "those given",
     [](Draft& D, const std::optional<std::string>& V) {
         // Without a value the default marks stay. A list replaces them and does not add to them,
         // so 2700,5000 leaves just two marks.
         std::vector<double> Marks(DefaultPlanckianMarks.begin(), DefaultPlanckianMarks.end());
         if (V) {
             Marks.clear();
             for (const std::string_view Item : Items(*V)) {
                 // Each item is read as a list of one number, so that it can be tested on its own;
                 // both ends of the range are allowed. The first bad item ends the loop, which
                 // gives one message for the whole value and not one for each bad item.
                 const auto T = NumberList(Item, 1);
                 if (!T || !((*T)[0] >= Planckian::MinTemperature && (*T)[0] <= Planckian::MaxTemperature)) {
                     D.Refuse("--planckian " + Printable(*V) +
                              ": give temperatures from 1000 to 100000 K, separated by commas (e.g. 2700,5000)");
                     break;
                 }
                 Marks.push_back((*T)[0]);
             }
         }
         // Set in every case: the presence of the list, not its length, tells that --planckian was
         // used. After a refusal it holds the marks before the bad item.
         D.Values.PlanckianMarks = Marks;
     },
     [](const Settings& S) {
         if (!S.PlanckianMarks)
             return Uses{};
         // The default marks are written as the option alone, or not at all when isotherms are on,
         // since FinishSettings then puts the same marks in by itself. The form of std::equal with
         // four iterators also compares the lengths, so a list that is only the beginning of the
         // defaults does not match.
         if (std::equal(S.PlanckianMarks->begin(), S.PlanckianMarks->end(), DefaultPlanckianMarks.begin(),
                        DefaultPlanckianMarks.end()))
             return S.Isotherms ? Uses{} : Uses{std::nullopt};  // --isotherms marks these
         return Uses{Joined(*S.PlanckianMarks)};
     },
     {}, FileForm::Numbers},
    {"--isotherms", "", Takes::Nothing, G::Picture, "lines of constant CCT through the marks, Duv -0.05..0.05",
     [](Draft& D, const std::optional<std::string>&) { D.Values.Isotherms = true; },
     [](const Settings& S) { return Switch(S.Isotherms); }, {}},
    {"--daylight", "", Takes::Nothing, G::Picture, "the CIE daylight locus, 4000 K to 25000 K",
     [](Draft& D, const std::optional<std::string>&) { D.Values.Daylight = true; },
     [](const Settings& S) { return Switch(S.Daylight); }, {}},
    {"--illuminants", "LIST", Takes::Value, G::Picture, "marks for A, C, D50, D55, D65, D75, E (e.g. A,D65)",
     [](Draft& D, const std::optional<std::string>& V) {
         // Uses add up and repeats are kept. An unknown name is reported and left out, while the
         // known names of the same list stay.
         for (const std::string_view Name : Items(*V)) {
             if (const std::optional<IlluminantId> Id = IlluminantByName(Name))
                 D.Values.Illuminants.push_back(*Id);
             else
                 D.Refuse("--illuminants " + Printable(*V) + ": unknown illuminant '" + Printable(Name) +
                          "' (accepted: " + NameList(IlluminantNames()) + ")");
         }
     },
     [](const Settings& S) {
         // However many uses filled the list, one use comes back: A and then D65 given separately
         // return as A,D65.
         std::vector<std::string_view> Names;
         for (const IlluminantId Id : S.Illuminants)
             Names.push_back(IlluminantNameOf(Id));
         return Names.empty() ? Uses{} : Uses{Joined(Names)};
     },
     {}, FileForm::Names},

    {"--points-in", "FILE", Takes::Value, G::Data,
     "points from CSV with a header: columns x,y (chromaticity),\n"
     "or X,Y,Z, or R,G,B; optional label and group (each group\n"
     "its own marker and legend entry)",
     AddInput<Kind::Points>, nullptr, Kind::Points},
    {"--rgb-space", "NAME", Takes::Value, G::Data,
     "the display whose linear R,G,B (0..1) the columns give\n"
     "(default srgb)",
     [](Draft& D, const std::optional<std::string>& V) {
         // After this the setting holds a name from DisplayNames or "srgb", never the user's raw
         // text. LoadInputs relies on that, as it looks the name up and uses the result without a
         // test.
         D.Values.RgbSpace = Canonical(DisplayNames(), *V);
         if (!D.Values.RgbSpace) {
             D.Values.RgbSpace = "srgb";
             D.Refuse(UnknownName("--rgb-space", *V, "display", DisplayNames()));
         }
     },
     [](const Settings& S) { return Text(S.RgbSpace); }, {}},
    {"--rgb-encoded", "", Takes::Nothing, G::Data, "R,G,B are 0..255 through the sRGB curve",
     [](Draft& D, const std::optional<std::string>&) { D.Values.RgbEncoded = true; },
     [](const Settings& S) { return Switch(S.RgbEncoded); }, {}},
    {"--spectrum", "FILE", Takes::Value, G::Data,
     "spectra from CSV: wavelength_nm, then one column of values\n"
     "a spectrum named by its header (300..830 nm, any steps,\n"
     "interpolated to 1 nm); each plotted under the observer",
     AddInput<Kind::Spectrum>, nullptr, Kind::Spectrum},
    {"--image", "FILE", Takes::Value, G::Data,
     "a photograph's pixels (PNG, JPEG, TIFF; 8 or 16 bits;\n"
     "through its ICC profile, else sRGB) counted per pixel of\n"
     "the plot, on a log scale with a colour bar; black pixels\n"
     "are left out",
     AddInput<Kind::Image>, nullptr, Kind::Image},
    {"--image-style", "NAME", Takes::Value, G::Data,
     "density (default) or colour: each plotted pixel in the\n"
     "mean colour of its pixels",
     [](Draft& D, const std::optional<std::string>& V) {
         const std::optional<std::size_t> i = NameIndex(ImageStyleNames, *V);
         if (!i)
             D.Refuse(UnknownName("--image-style", *V, "style", std::span(ImageStyleNames).first(2)));
         // Naming the default, density, sets false, which is the same as not giving the option;
         // the check in FinishSettings that an --image is present therefore does not apply to it.
         D.Values.ImageColours = i && *i != 0;
     },
     [](const Settings& S) { return S.ImageColours ? Uses{std::string(ImageStyleNames[1])} : Uses{}; }, {}},
    {"--max-pixels", "N", Takes::Value, G::Data, "refuse larger images before decoding (default 200000000)",
     [](Draft& D, const std::optional<std::string>& V) {
         // The test for a value above 0 comes before the cast to an unsigned type, where -1 would
         // turn into 18446744073709551615 and in effect lift the limit.
         const std::optional<long long> Limit = WholeNumber(*V);
         if (Limit && *Limit > 0)
             D.Values.MaxPixels = std::uint64_t(*Limit);
         else
             D.Refuse("--max-pixels " + Printable(*V) + ": give a whole number of pixels above 0");
     },
     [](const Settings& S) { return S.MaxPixels ? Uses{std::to_string(*S.MaxPixels)} : Uses{}; }, {}, FileForm::Number},
    {"--icc", "FILE", Takes::Value, G::Data,
     "an ICC profile's gamut outline, named by its description;\n"
     "with --coverage, its area and share of the display's gamut",
     AddInput<Kind::Icc>, nullptr, Kind::Icc},

    {"--display", "NAME", Takes::Value, G::Display,
     "ebu, srgb, display-p3, dci-p3, bt2020, adobe-rgb,\n"
     "ntsc-1953 or smpte-c (primaries and white as published)",
     [](Draft& D, const std::optional<std::string>& V) {
         // Stored in the table's spelling. A display given here conflicts with --primaries, but
         // the two may come in any order, so the conflict is left to FinishSettings.
         D.Values.DisplayName = Canonical(DisplayNames(), *V);
         if (!D.Values.DisplayName) {
             D.Values.DisplayName = "ebu";
             D.Refuse(UnknownName("--display", *V, "display", DisplayNames()));
         }
     },
     [](const Settings& S) { return Text(S.DisplayName); }, {}},
    {"--primaries", "LIST", Takes::Value, G::Display, "the display's primaries rx,ry,gx,gy,bx,by",
     [](Draft& D, const std::optional<std::string>& V) {
         if (const auto Numbers = NumberList(*V, 6)) {
             // Not initialised here, as the copy fills it completely: NumberList has returned
             // exactly six numbers or nothing.
             std::array<double, 6> p;
             std::copy(Numbers->begin(), Numbers->end(), p.begin());
             D.Values.Primaries = p;
         } else {
             D.Refuse("--primaries " + Printable(*V) +
                      ": give six numbers rx,ry,gx,gy,bx,by (e.g. 0.64,0.33,0.30,0.60,0.15,0.06)");
         }
     },
     [](const Settings& S) {
         // Copied from the array into a vector only because Joined takes one; the order
         // rx,ry,gx,gy,bx,by is unchanged.
         return S.Primaries ? Uses{Joined(std::vector<double>(S.Primaries->begin(), S.Primaries->end()))} : Uses{};
     },
     {}, FileForm::Numbers},

    {"--coverage", "", Takes::Nothing, G::Numbers,
     "for each --gamut NAME and --icc FILE: its area and the\n"
     "share of the display's gamut it covers, in xy and u'v',\n"
     "as CSV",
     [](Draft& D, const std::optional<std::string>&) { D.Values.Coverage = true; },
     [](const Settings& S) { return Switch(S.Coverage); }, {}},
    {"--inspect", "X,Y", Takes::Value, G::Numbers,
     "one chromaticity's numbers as one JSON object: x, y, u, v,\n"
     "up, vp, cct (K), duv, dominant_nm (negative: complementary),\n"
     "purity, in_locus, in_gamut, rgb (under the display, the\n"
     "gamma and --gamut-only)",
     ApplyInspect<PlaneId::XY>, InspectUses<PlaneId::XY>, {}, FileForm::Numbers},
    {"--inspect-uv", "U,V", Takes::Value, G::Numbers, "the same for a point of the uv plane",
     ApplyInspect<PlaneId::UV>, InspectUses<PlaneId::UV>, {}, FileForm::Numbers},
    {"--inspect-upvp", "U',V'", Takes::Value, G::Numbers, "the same for a point of the u'v' plane",
     ApplyInspect<PlaneId::UPVP>, InspectUses<PlaneId::UPVP>, {}, FileForm::Numbers},
};

} // namespace

// The span views the static table, so it and the pointers into it stay valid while the program
// runs.
std::span<const Option> Options()
{
    return Table;
}

// The name is compared exactly, with its leading dashes: "--gamma" is found, "gamma" is not. An
// unknown name gives nullptr, which the caller must test for.
const Option* OptionNamed(std::string_view Name)
{
    for (const Option& O : Table)
        if (O.Name == Name)
            return &O;
    return nullptr;
}

// Rows that read no input have an empty Input, which equals no kind, so they are passed over.
// AddInput takes the option's name from here for its message.
const Option& InputOption(diagram::InputSummary::Kind What)
{
    for (const Option& O : Table)
        if (O.Input == What)
            return O;
    return Table[0];  // every kind has its option
}

// Two kinds of trouble leave by two ways. Values that conflict or lack a partner go to D.Refuse,
// while a command that would write nothing is returned as a message, and only when Outputs is
// true. A returned message ends the checks, so those further down are not reached. The function
// also completes the settings, by adding the marks for isotherms.
std::string FinishSettings(Draft& D, bool Outputs)
{
    Settings& S = D.Values;
    if (S.DisplayName && S.Primaries)
        D.Refuse("--display and --primaries both give the primaries: use one");
    // The display is checked as a whole, since a white point can be judged only together with the
    // primaries. It is skipped when no part of it was given. The message names one option, the
    // primaries first, then the white, then the display's name.
    if (S.DisplayName || S.Primaries || S.DisplayWhite)
        if (const std::optional<std::string> Why = CheckDisplay(DisplayOf(S)))
            D.Refuse((S.Primaries ? "--primaries" : S.DisplayWhite ? "--white" : "--display") + std::string(": ") +
                     *Why);
    // This has to wait until all options are in, because --planckian may follow --isotherms. Marks
    // given by the user are kept.
    if (S.Isotherms && !S.PlanckianMarks)
        S.PlanckianMarks = std::vector<double>(DefaultPlanckianMarks.begin(), DefaultPlanckianMarks.end());
    if (S.Fine && S.NoFill)
        D.Refuse("--fine and --fill none: choose one");

    // The first test is needed because all_of is true for an empty list, which would make settings
    // without any input count as profiles only.
    const bool IccOnly = S.Has(Kind::Icc) && std::all_of(S.Inputs.begin(), S.Inputs.end(),
                                                         [](const Input& In) { return In.What == Kind::Icc; });
    // Profiles with --coverage alone need no picture or data file, as their result is numbers.
    // Adding --size 800, --fine or an input of another kind ends this exception.
    const bool ExportOnly = S.ExportOptions() && !(IccOnly && S.Coverage && S.Size == 0 && !S.Fine);
    if (Outputs && ExportOnly && !S.SavePath && !S.DataPath)
        return "--size, --fine, --plane, --style, --title, --caption, --outline, --labels, --gamut, --white, --planckian, "
               "--isotherms, --daylight, --illuminants, --points-in, --spectrum, --image and --icc need --save or "
               "--data";
    // Held back once anything has been refused, because the missing names may be a result of that
    // refusal and the message would mislead.
    if (Outputs && S.Coverage && S.GamutNames.empty() && !S.Has(Kind::Icc) && D.Refused.empty())
        return "--coverage needs --gamut NAME[,NAME...] or --icc FILE";
    // Without a points file these two would have no effect, so they are refused and not silently
    // ignored.
    if ((S.RgbSpace || S.RgbEncoded) && !S.Has(Kind::Points))
        D.Refuse("--rgb-space and --rgb-encoded are for the R,G,B columns of --points-in");
    if ((S.ImageColours || S.MaxPixels) && !S.Has(Kind::Image))
        D.Refuse("--image-style and --max-pixels are for --image");
    // A points file or one of the number options is enough here, unlike in the first of these
    // tests, which accepts only --save or --data. Settings that draw on the export options have
    // therefore been stopped earlier if they name just --points.
    if (Outputs && S.Headless() && !S.SavePath && !S.PointsPath && !S.DataPath && !S.NumberOptions())
        return "--gamma, --gamut-only, --fill, --encoding, --display, --primaries, --observer and --gamut need "
               "--save, --points, --data, --inspect or --coverage";

    // An empty name was refused when the option was read; without this test it would be reported
    // again as an unknown format.
    if (S.SavePath && !S.SavePath->empty() &&
        diagram::PictureFormatOf(*S.SavePath) == diagram::PictureFormat::Unknown)
        D.Refuse(diagram::UnknownPictureFormat(Printable(*S.SavePath)));
    // Two outputs to one file would leave only the one written last.
    if (S.SavePath && S.PointsPath && SameOutputFile(*S.SavePath, *S.PointsPath))
        D.Refuse(Printable(*S.SavePath) + ": --save and --points name the same file");
    // Goes through pointers to the two paths, so that the strings are not copied. With the test
    // above, all three pairs of save, points and data are compared.
    for (const auto& [Other, Name] : {std::pair(&S.SavePath, "--save"), std::pair(&S.PointsPath, "--points")})
        if (S.DataPath && *Other && SameOutputFile(**Other, *S.DataPath))
            D.Refuse(Printable(*S.DataPath) + ": " + Name + " and --data name the same file");
    // An empty text says only that no output is missing. The draft may still hold refusals, so a
    // caller has to look at both.
    return {};
}

} // namespace settings
