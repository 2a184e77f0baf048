/*
 * Turns the program's arguments into a CommandLine record and supplies the help text. The
 * arguments are first copied and stripped of byte order marks, then read in one pass from left to
 * right, and then checked against each other once the whole line is known. Failures take two
 * routes: an unknown option, a missing value or an option without the output it needs ends the
 * parse with Error and no result, while a bad value is noted in ValueError and the parse goes on.
 * A caller therefore has to look at ValueError even when a result comes back. Text from the user
 * passes through Printable before it enters a message.
 */
#include "cli/CommandLine.h"

#include "base/Names.h"
#include "base/OutputFile.h"
#include "base/StrToFloat.h"
#include "base/Utf8.h"
#include "colour/Displays.h"
#include "colour/Planckian.h"
#include "diagram/PictureFile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

namespace {

// Compares with the six ASCII characters directly, so the answer does not depend on the locale and
// a negative char (a UTF-8 byte where char is signed) is simply not a space, whereas std::isspace
// must not be given one.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A whole number as QString::toInt reads one: ASCII white space around it, an
// optional sign, decimal digits (leading zeros allowed) and nothing else, in
// the range of int.
std::optional<int> WholeNumber(std::string_view Text)
{
    while (!Text.empty() && IsSpace(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsSpace(Text.back()))
        Text.remove_suffix(1);
    bool Negative = false;
    // The sign is taken off by hand because std::from_chars accepts a leading '-' but not a
    // leading '+'.
    if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
        Negative = Text.front() == '-';
        Text.remove_prefix(1);
    }
    // One sign only: from_chars would take the second '-' of "--5".
    if (Text.empty() || Text.front() < '0' || Text.front() > '9')
        return std::nullopt;
    // Wider than int, so that the magnitude of the smallest int fits: "-2147483648" is read as
    // 2147483648 and negated before the range test. Digits too many even for long long make
    // from_chars report an error, which is refused below.
    long long Magnitude = 0;
    // Reading stops at the first character that is no digit, so the end pointer is compared as
    // well: "12px" yields 12 without an error but leaves "px" unread, and is refused.
    const auto Read = std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude);
    if (Read.ec != std::errc() || Read.ptr != Text.data() + Text.size())
        return std::nullopt;
    const long long Value = Negative ? -Magnitude : Magnitude;
    if (Value < std::numeric_limits<int>::min() || Value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(Value);
}

// Count numbers separated by commas, each in the program's one reading of
// a number with "." as the decimal point, finite as a double.
// The items of a list separated by commas ("" gives one empty item).
std::vector<std::string_view> Items(std::string_view Text)
{
    // The views point into the caller's text, which has to outlive them. Empty items are kept:
    // "a,,b" gives "a", "" and "b", and "a," gives "a" and "", so a stray comma reaches the caller
    // as an item to judge.
    std::vector<std::string_view> Result;
    // The search runs before the body and the cut after it, so Comma still refers to the uncut
    // text when the item is taken.
    for (std::size_t Comma; (Comma = Text.find(',')) != std::string_view::npos; Text.remove_prefix(Comma + 1))
        Result.push_back(Text.substr(0, Comma));
    Result.push_back(Text);
    return Result;
}

// All or nothing: one unreadable item, or a number of items other than Count, gives no list. With
// Count 2, "0.3,0.3,0.4" is refused although its three items read well. Callers may therefore
// index the result up to Count - 1 without checking its size.
std::optional<std::vector<double>> NumberList(std::string_view Text, std::size_t Count)
{
    std::vector<double> Numbers;
    for (const std::string_view Item : Items(Text)) {
        long double Value = 0;
        // The range is tested before the cast to double, since long double can hold more on some
        // platforms: 1e400 may read well there and yet has no finite double. The test is written
        // as a negated "inside the range" so that a NaN, for which both comparisons are false, is
        // refused too.
        if (!TryTextToFloat(Item, ".", Value) ||
            !(Value >= -std::numeric_limits<double>::max() && Value <= std::numeric_limits<double>::max()))
            return std::nullopt;
        Numbers.push_back(static_cast<double>(Value));
    }
    if (Numbers.size() != Count)
        return std::nullopt;
    return Numbers;
}

// The temperatures marked on the Planckian locus unless others are given.
constexpr std::array<double, 8> DefaultPlanckianMarks = {1500, 2000, 2500, 3000, 4000, 5000, 6500, 10000};

// Names for a message: "a, b, c".
std::string NameList(std::span<const std::string_view> Names)
{
    // An empty Text marks the first name, which gets no separator before it.
    std::string Text;
    for (const std::string_view Name : Names)
        Text += (Text.empty() ? "" : ", ") + std::string(Name);
    return Text;
}

} // namespace

// Skips the program's own name in argv[0] and copies the rest, so the result does not depend on
// argv afterwards. One UTF-8 byte order mark at the front of an argument is dropped; left in
// place, it would keep an option such as "--save" from matching its name in ParseCommandLine.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv)
{
    static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    std::vector<std::string> Arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view Argument = argv[i];
        if (Argument.starts_with(ByteOrderMark))
            Argument.remove_prefix(ByteOrderMark.size());
        Arguments.emplace_back(Argument);
    }
    return Arguments;
}

// Returns nothing, with Error set, when the line cannot be understood as options; otherwise
// returns a result whose ValueError holds the first bad value, if there was one. Because reading
// goes on after a bad value, an unknown option later in the line takes precedence over it. When a
// single-valued option is repeated, the last one counts; --illuminants, the named gamuts and the
// input files accumulate.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& Arguments, std::string& Error)
{
    CommandLine Result;
    // Keeps the first complaint and ignores later ones, so the message names the leftmost bad
    // value, and the checks after the loop cannot replace it with a consequence of that value.
    const auto Refuse = [&Result](std::string Why) {
        if (Result.ValueError.empty())
            Result.ValueError = std::move(Why);
    };
    // These three are put together after the loop, so --white X,Y changes the white of --display
    // whichever of the two comes first.
    std::optional<std::string> DisplayName;
    std::optional<std::vector<double>> Primaries;
    std::optional<Chromaticity> WhitePoint;
    for (std::size_t i = 0; i < Arguments.size(); ++i) {
        const std::string& Argument = Arguments[i];
        // Takes the next argument whatever it looks like, so "--gamma -1" gives the text "-1".
        // Moving i here makes the loop step over the value. Argument stays bound to the option
        // itself, because it refers to the element and not to the index. The target's type is
        // generic so that plain and optional strings can both be filled.
        const auto Value = [&](auto& Target) {
            if (i + 1 >= Arguments.size()) {
                Error = Printable(Argument) + " needs a value";
                return false;
            }
            Target = Arguments[++i];
            return true;
        };
        // The next argument as the option's value unless it is an option.
        const auto OptionalValue = [&](std::string& Target) {
            // A leading "-" means that no value was given: in "--white --save a.png" the white
            // option is plain. For the same reason a list cannot start with a negative number;
            // "--white -0.1,0.3" is read as plain --white followed by an unknown option.
            if (i + 1 >= Arguments.size() || Arguments[i + 1].starts_with("-"))
                return false;
            Target = Arguments[++i];
            return true;
        };
        // Made anew for each argument, so a value cannot leak from one option into the next.
        std::string List;
        if (Argument == "--help" || Argument == "-h") {
            Result.Help = true;
        } else if (Argument == "--version") {
            Result.Version = true;
        } else if (Argument == "--gamut-only") {
            Result.GamutOnly = true;
        } else if (Argument == "--gamma") {
            std::string Text;
            if (!Value(Text))
                return std::nullopt;
            // Stored as typed and not judged here: text that is not a number is allowed and has
            // its own meaning when drawing.
            Result.Gamma = Text;
        } else if (Argument == "--save") {
            if (!Value(Result.SavePath))
                return std::nullopt;
        } else if (Argument == "--points") {
            if (!Value(Result.PointsPath))
                return std::nullopt;
        } else if (Argument == "--data") {
            if (!Value(Result.DataPath))
                return std::nullopt;
        } else if (Argument == "--size") {
            std::string Text;
            if (!Value(Text))
                return std::nullopt;
            const std::optional<int> Size = WholeNumber(Text);
            // Size is tested for a value before it is dereferenced, so "12.5" or "big" goes to the
            // message below. The limits themselves are accepted.
            if (Size && *Size >= diagram::MinimumPictureSize && *Size <= diagram::MaximumPictureSize)
                Result.Size = *Size;
            else if (Result.ValueError.empty())
                Result.ValueError = "--size " + Printable(Text) + ": give a whole number of pixels from " +
                                    std::to_string(diagram::MinimumPictureSize) + " to " +
                                    std::to_string(diagram::MaximumPictureSize);
        } else if (Argument == "--fine") {
            Result.Fine = true;
        } else if (Argument == "--outline") {
            Result.Outline = true;
        } else if (Argument == "--labels") {
            Result.Labels = true;
        } else if (Argument == "--gamut") {
            // Plain: the display's own triangle; with a list: named ones.
            if (OptionalValue(List)) {
                for (const std::string_view Name : Items(List)) {
                    // begin() and end() come from separate calls, so DisplayNames() has to hand
                    // out the same storage each time for the search to be valid.
                    const auto Known = std::find_if(DisplayNames().begin(), DisplayNames().end(),
                                                    [Name](std::string_view d) { return SameName(Name, d); });
                    if (Known == DisplayNames().end())
                        Refuse("--gamut " + Printable(List) + ": unknown display '" + Printable(Name) +
                               "' (accepted: " + NameList(DisplayNames()) + ")");
                    // A match is stored in the spelling of DisplayNames(), not the user's. An
                    // unknown name is stored as typed after being refused, so the list still shows
                    // that named gamuts were asked for.
                    Result.GamutNames.emplace_back(Known == DisplayNames().end() ? Name : *Known);
                }
            } else {
                // A separate flag from the named list: "--gamut --gamut srgb" sets this and adds a
                // name as well.
                Result.Gamut = true;
            }
        } else if (Argument == "--white") {
            // Plain: mark the display's white; with X,Y: the display's white.
            if (OptionalValue(List)) {
                // NumberList has made sure of exactly two numbers, so both can be indexed. The
                // plain form and the valued form fill different variables, and one line may use
                // both.
                if (const auto Numbers = NumberList(List, 2))
                    WhitePoint = Chromaticity{(*Numbers)[0], (*Numbers)[1]};
                else
                    Refuse("--white " + Printable(List) + ": give the white point as x,y (e.g. 0.3127,0.3290)");
            } else {
                Result.White = true;
            }
        } else if (Argument == "--display") {
            if (!Value(List))
                return std::nullopt;
            // The name is kept even when it is unknown; the lookup here serves the refusal, and
            // the one after the loop fetches the values, falling back to EBUDisplay.
            DisplayName = List;
            if (!DisplayByName(List))
                Refuse("--display " + Printable(List) + ": unknown display (accepted: " + NameList(DisplayNames()) +
                       ")");
        } else if (Argument == "--primaries") {
            if (!Value(List))
                return std::nullopt;
            if (const auto Numbers = NumberList(List, 6))
                Primaries = *Numbers;
            else
                Refuse("--primaries " + Printable(List) +
                       ": give six numbers rx,ry,gx,gy,bx,by (e.g. 0.64,0.33,0.30,0.60,0.15,0.06)");
        } else if (Argument == "--observer") {
            if (!Value(List))
                return std::nullopt;
            // The lookup's empty result must not stay in place, as it would look as if the option
            // had not been given. A known observer is put in its stead and the bad name is
            // recorded, so the rest of the parse sees a valid choice. --plane, --encoding, --fill
            // and --rgb-space are handled in the same way.
            Result.Observer = ObserverByName(List);
            if (!Result.Observer) {
                Result.Observer = ObserverId::CIE1931_2;
                Refuse("--observer " + Printable(List) + ": unknown observer (accepted: " +
                       NameList(ObserverNames()) + ")");
            }
        } else if (Argument == "--plane") {
            if (!Value(List))
                return std::nullopt;
            Result.Plane = PlaneByName(List);
            if (!Result.Plane) {
                Result.Plane = PlaneId::XY;
                Refuse("--plane " + Printable(List) + ": unknown plane (accepted: " + NameList(PlaneNames()) + ")");
            }
        } else if (Argument == "--style") {
            if (!Value(List))
                return std::nullopt;
            // False stands for dark as well as for an unknown name, so the second test tells the
            // two apart. Assigning rather than only setting lets a later "--style dark" undo an
            // earlier "--style light".
            Result.Light = SameName(List, "light");
            if (!Result.Light && !SameName(List, "dark"))
                Refuse("--style " + Printable(List) + ": unknown style (accepted: dark, light)");
        } else if (Argument == "--title") {
            if (!Value(List))
                return std::nullopt;
            // Printable changes a text exactly when it holds a byte below 0x20 or the byte 0x7F,
            // so comparing its result with the input finds control characters: a tab would come
            // back as the four characters \x09 and differ.
            if (!IsUtf8(List) || Printable(List) != List)
                Refuse("--title " + Printable(List) + ": the title must be UTF-8 text without control characters");
            Result.Title = List;
        } else if (Argument == "--fill") {
            if (!Value(List))
                return std::nullopt;
            // "none" is not one of the fill rules and has its own flag. It is assigned on each
            // --fill, so "--fill none --fill clip" ends with a fill.
            Result.NoFill = SameName(List, "none");
            if (!Result.NoFill) {
                Result.Rule = FillRuleByName(List);
                if (!Result.Rule) {
                    Result.Rule = FillRule::Clip;
                    Refuse("--fill " + Printable(List) + ": unknown fill (accepted: " + NameList(FillRuleNames()) +
                           ", none)");
                }
            }
        } else if (Argument == "--encoding") {
            if (!Value(List))
                return std::nullopt;
            Result.Encoding = EncodingByName(List);
            if (!Result.Encoding) {
                Result.Encoding = EncodingKind::Gamma;
                Refuse("--encoding " + Printable(List) + ": unknown encoding (accepted: " +
                       NameList(EncodingNames()) + ")");
            }
        } else if (Argument == "--planckian") {
            // The marks of the window's diagrams unless a list is given.
            std::vector<double> Marks(DefaultPlanckianMarks.begin(), DefaultPlanckianMarks.end());
            // Without a list the default marks stay; with one they are replaced, not extended:
            // "2700,5000" gives two marks.
            if (OptionalValue(List)) {
                Marks.clear();
                for (const std::string_view Item : Items(List)) {
                    const auto T = NumberList(Item, 1);
                    // T is tested before it is read. Both limits are accepted, and an item such as
                    // "900" or "warm" is refused with the whole list in the message. The limits in
                    // that message are typed out, so a change to MinTemperature or MaxTemperature
                    // has to be made there too.
                    if (!T || !((*T)[0] >= Planckian::MinTemperature && (*T)[0] <= Planckian::MaxTemperature)) {
                        Refuse("--planckian " + Printable(List) + ": give temperatures from 1000 to 100000 K, "
                               "separated by commas (e.g. 2700,5000)");
                        // One message is enough, as Refuse would drop the others; the marks read
                        // before the bad item are kept.
                        break;
                    }
                    Marks.push_back((*T)[0]);
                }
            }
            // Set even if Marks is empty, since having a value is what records that the option was
            // given; the --isotherms step after the loop relies on that.
            Result.PlanckianMarks = Marks;
        } else if (Argument == "--isotherms") {
            Result.Isotherms = true;
        } else if (Argument == "--daylight") {
            Result.Daylight = true;
        } else if (Argument == "--illuminants") {
            if (!Value(List))
                return std::nullopt;
            // Appends in the order given, with repeated names kept, and goes on past an unknown
            // one.
            for (const std::string_view Name : Items(List)) {
                if (const std::optional<IlluminantId> Id = IlluminantByName(Name))
                    Result.Illuminants.push_back(*Id);
                else
                    Refuse("--illuminants " + Printable(List) + ": unknown illuminant '" + Printable(Name) +
                           "' (accepted: " + NameList(IlluminantNames()) + ")");
            }
        } else if (Argument == "--points-in" || Argument == "--spectrum" || Argument == "--image" ||
                   Argument == "--icc") {
            using Kind = diagram::InputSummary::Kind;
            if (!Value(List))
                return std::nullopt;
            if (List.empty())
                Refuse(Argument + ": the file name is empty");
            // The four options share one branch and differ only in this kind, so a new sort of
            // input file needs a case here and in the condition above; Icc is what remains when
            // the others do not match.
            const Kind What = Argument == "--points-in" ? Kind::Points
                              : Argument == "--spectrum" ? Kind::Spectrum
                              : Argument == "--image"    ? Kind::Image
                                                         : Kind::Icc;
            // One list for all kinds keeps the order across different options, which is the order
            // of drawing. An entry is added even when its name was refused, so the later checks
            // still find an input of that kind.
            Result.Inputs.push_back({What, List});
        } else if (Argument == "--rgb-space") {
            if (!Value(List))
                return std::nullopt;
            Result.RgbSpace = DisplayByName(List);
            if (!Result.RgbSpace) {
                Result.RgbSpace = Displays::SRGB;
                Refuse("--rgb-space " + Printable(List) + ": unknown display (accepted: " + NameList(DisplayNames()) +
                       ")");
            }
        } else if (Argument == "--rgb-encoded") {
            Result.RgbEncoded = true;
        } else if (Argument == "--image-style") {
            if (!Value(List))
                return std::nullopt;
            // Both spellings are accepted, though the message offers one. As with --style, false
            // covers density and unknown names until the next test separates them.
            Result.ImageColours = SameName(List, "colour") || SameName(List, "color");
            if (!Result.ImageColours && !SameName(List, "density"))
                Refuse("--image-style " + Printable(List) + ": unknown style (accepted: density, colour)");
        } else if (Argument == "--max-pixels") {
            if (!Value(List))
                return std::nullopt;
            // Unlike --size, this allows no white space and no sign: from_chars for an unsigned
            // type rejects "-1", "+5" and " 7" alike. Text that is empty, has a tail as in "10M",
            // or exceeds 64 bits is refused, as is 0.
            std::uint64_t Limit = 0;
            const auto Read = std::from_chars(List.data(), List.data() + List.size(), Limit);
            if (Read.ec == std::errc() && Read.ptr == List.data() + List.size() && Limit > 0)
                Result.MaxPixels = Limit;
            else
                Refuse("--max-pixels " + Printable(List) + ": give a whole number of pixels above 0");
        } else if (Argument == "--coverage") {
            Result.Coverage = true;
        } else if (Argument == "--inspect" || Argument == "--inspect-uv" || Argument == "--inspect-upvp") {
            if (!Value(List))
                return std::nullopt;
            // The option's name picks the plane in which the two numbers are read; --plane has no
            // part in it.
            const PlaneId Plane = Argument == "--inspect"      ? PlaneId::XY
                                  : Argument == "--inspect-uv" ? PlaneId::UV
                                                               : PlaneId::UPVP;
            const PlaneAxes Axes = PlaneAxisNames(Plane);
            const auto Numbers = NumberList(List, 2);
            if (!Numbers) {
                Result.Inspect = CommandLine::InspectPoint{Plane, {0.0, 0.0}};  // refused below
                Refuse(Argument + " " + Printable(List) + ": give two numbers " + std::string(Axes.Horizontal) + "," +
                       std::string(Axes.Vertical));
            } else {
                const PlanePoint Point{(*Numbers)[0], (*Numbers)[1]};
                // The point and its x, y are both tested, because going between planes involves a
                // division that can fail for harmless-looking numbers. In CIE 1960, x = 3u / (2u -
                // 8v + 4), and u = 0, v = 0.5 makes the denominator 0.
                const Chromaticity xy = FromPlane(Plane, Point);
                if (!IsRepresentable(Plane, Point) || !IsRepresentable(xy))
                    Refuse(Argument + " " + Printable(List) + ": not a chromaticity of the " +
                           std::string(PlaneName(Plane)) + " plane (" + std::string(Axes.Vertical) +
                           " must be above 0 and the point inside the plane's domain)");
                else if (const char* Fault = ChromaticityFault(xy))
                    // A point of the plane that no colour has: in the words of
                    // the points reader, at its x, y.
                    Refuse(Argument + " " + Printable(List) + ": x, y = " + ShortestText(xy.x) + ", " +
                           ShortestText(xy.y) + " is not a chromaticity (" + Fault + ")");
                // Kept in the coordinates of its own plane, as typed, and not as the x, y derived
                // for the checks.
                Result.Inspect = CommandLine::InspectPoint{Plane, Point};
            }
        } else {
            // There are no positional arguments, so a bare file name ends here as well.
            Error = "unknown option '" + Printable(Argument) + "'";
            return std::nullopt;
        }
    }
    // The display: named or the window's, then its primaries and white as given.
    if (DisplayName && Primaries)
        Refuse("--display and --primaries both give the primaries: use one");
    // Display stays unset when none of the three options was given, which leaves the default to
    // the code that uses it.
    if (DisplayName || Primaries || WhitePoint) {
        // Starts from a complete display and overwrites parts of it: "--white 0.3127,0.329" alone
        // gives the primaries of EBUDisplay with that white. The fallback also covers an unknown
        // name, which has already been refused.
        DisplayColorimetry Display = DisplayName ? DisplayByName(*DisplayName).value_or(EBUDisplay) : EBUDisplay;
        if (Primaries) {
            const std::vector<double>& p = *Primaries;
            // The order is red, green, blue with x before y, as the option's text promises;
            // NumberList has guaranteed the six numbers.
            Display.Red = {p[0], p[1]};
            Display.Green = {p[2], p[3]};
            Display.Blue = {p[4], p[5]};
        }
        if (WhitePoint)
            Display.White = *WhitePoint;
        // The display is checked once it is whole, as primaries and white may come from different
        // options. The message blames --primaries first, then --white, then --display: with
        // "--display srgb --white X,Y" a fault is put down to --white.
        if (const std::optional<std::string> Why = CheckDisplay(Display))
            Refuse((Primaries ? "--primaries" : WhitePoint ? "--white" : "--display") + std::string(": ") + *Why);
        Result.Display = Display;
    }
    // Isotherms are drawn through the Planckian marks, so asking for them alone brings in the
    // default marks. Done after the loop so that a --planckian list given later in the line is
    // respected.
    if (Result.Isotherms && !Result.PlanckianMarks)
        Result.PlanckianMarks = std::vector<double>(DefaultPlanckianMarks.begin(), DefaultPlanckianMarks.end());
    if (Result.Fine && Result.NoFill)
        Refuse("--fine and --fill none: choose one");
    // Asks whether at least one input of the given kind was named, even if its file name was
    // refused.
    const auto Has = [&Result](diagram::InputSummary::Kind Kind) {
        return std::any_of(Result.Inputs.begin(), Result.Inputs.end(),
                           [Kind](const CommandLine::Input& In) { return In.What == Kind; });
    };
    // The first condition is needed because all_of is true for an empty list, which would make a
    // line without inputs count as ICC only.
    const bool IccOnly = Has(diagram::InputSummary::Kind::Icc) &&
                         std::all_of(Result.Inputs.begin(), Result.Inputs.end(), [](const CommandLine::Input& In) {
                             return In.What == diagram::InputSummary::Kind::Icc;
                         });
    // Export options need a file to go to, with one exception: ICC profiles given for --coverage
    // lead to printed numbers. So "--icc a.icc --coverage" passes alone, while adding --points-in,
    // --size or --fine brings back the need for --save or --data.
    const bool ExportOnly = Result.ExportOptions() && !(IccOnly && Result.Coverage && Result.Size == 0 && !Result.Fine);
    // --help and --version are exempt from the checks that end the parse here and below, so
    // "--help --size 600" still shows the help.
    if (!Result.Help && !Result.Version && ExportOnly && !Result.SavePath && !Result.DataPath) {
        Error = "--size, --fine, --plane, --style, --title, --outline, --labels, --gamut, --white, --planckian, "
                "--isotherms, --daylight, --illuminants, --points-in, --spectrum, --image and --icc need --save or "
                "--data";
        return std::nullopt;
    }
    // An earlier bad value silences this check, so that the user hears about that value first and
    // not about --coverage.
    if (!Result.Help && !Result.Version && Result.Coverage && Result.GamutNames.empty() &&
        !Has(diagram::InputSummary::Kind::Icc) && Result.ValueError.empty()) {
        Error = "--coverage needs --gamut NAME[,NAME...] or --icc FILE";
        return std::nullopt;
    }
    // Looks only for a --points-in on the line; whether that file has R,G,B columns cannot be
    // known here, since no input is opened.
    if ((Result.RgbSpace || Result.RgbEncoded) && !Has(diagram::InputSummary::Kind::Points))
        Refuse("--rgb-space and --rgb-encoded are for the R,G,B columns of --points-in");
    if ((Result.ImageColours || Result.MaxPixels) && !Has(diagram::InputSummary::Kind::Image))
        Refuse("--image-style and --max-pixels are for --image");
    // Comes after the export check so that options of a picture get the message that lists them;
    // what is left here are settings of the display and the fill with nothing to print or write.
    if (!Result.Help && !Result.Version && Result.Headless() && !Result.SavePath && !Result.PointsPath &&
        !Result.DataPath && !Result.NumberOptions()) {
        Error = "--gamma, --gamut-only, --fill, --encoding, --display, --primaries, --observer and --gamut need "
                "--save, --points, --data, --inspect or --coverage";
        return std::nullopt;
    }

    // What pictures do not draw yet.
    if (Result.SavePath && Result.SavePath->empty())
        Refuse("--save: the file name is empty");
    // The option itself accepts an empty string as its value, so emptiness is tested here, on the
    // last --points given.
    if (Result.PointsPath && Result.PointsPath->empty())
        Refuse("--points: the file name is empty");
    // The extension decides the format, so an unknown one is refused now, before any drawing is
    // done. An empty name has been refused above, and that message stands.
    if (Result.SavePath && diagram::PictureFormatOf(*Result.SavePath) == diagram::PictureFormat::Unknown)
        Refuse(diagram::UnknownPictureFormat(Printable(*Result.SavePath)));
    if (Result.DataPath && Result.DataPath->empty())
        Refuse("--data: the file name is empty");
    // Two outputs to one file would leave only one of them. SameOutputFile makes the decision, not
    // a comparison of the two texts.
    if (Result.SavePath && Result.PointsPath && SameOutputFile(*Result.SavePath, *Result.PointsPath))
        Refuse(Printable(*Result.SavePath) + ": --save and --points name the same file");
    // The pairs hold pointers to the optional paths, which avoids copying them: *Other asks
    // whether the path was given and **Other is the path itself. A new output option has to be
    // added to this list to be compared with --data.
    for (const auto& [Other, Name] : {std::pair(&Result.SavePath, "--save"), std::pair(&Result.PointsPath, "--points")})
        if (Result.DataPath && *Other && SameOutputFile(**Other, *Result.DataPath))
            Refuse(Printable(*Result.DataPath) + ": " + Name + " and --data name the same file");
    // Reached with ValueError set as well as without it.
    return Result;
}

// Makes text fit for a one-line message: control bytes become visible escapes, so a line feed
// turns into the four characters \x0A. Bytes from 0x80 up pass unchanged, which leaves UTF-8 text
// readable. A backslash is not escaped, so the result is for reading and cannot be turned back
// without doubt.
std::string Printable(std::string_view Text)
{
    std::string Result;
    Result.reserve(Text.size());
    for (const char c : Text) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass the "below
        // 0x20" test; the cast prevents that.
        const auto Byte = static_cast<unsigned char>(c);
        if (Byte < 0x20 || Byte == 0x7F) {
            // An escape takes four characters and the terminating zero, five of the eight.
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\x%02X", unsigned(Byte));
            Result += Escape;
        } else {
            Result += c;
        }
    }
    return Result;
}

std::string Usage()
{
    // One literal, joined from its pieces, in which limits, defaults and names are typed by hand.
    // Most refusals in ParseCommandLine build theirs from constants and name lists, so a change to
    // the picture sizes, DefaultPlanckianMarks or the display names has to be repeated here. A new
    // option needs its line here too, as nothing ties the text to the parser.
    return
        "Usage: ostrival [--gamma TEXT] [--gamut-only] [--save FILE] [--points FILE.csv]\n"
        "                [--size N] [--fine] [--outline] [--labels] [--gamut] [--white]\n"
        "                [--display NAME | --primaries LIST] [--white X,Y]\n"
        "                [--gamut NAME[,NAME...] --coverage]\n"
        "                [--inspect X,Y | --inspect-uv U,V | --inspect-upvp U,V]\n"
        "                [--observer NAME] [--plane NAME] [--fill RULE] [--encoding NAME]\n"
        "                [--style dark|light] [--title TEXT] [--data FILE.json]\n"
        "                [--planckian [T,...]] [--isotherms] [--daylight]\n"
        "                [--illuminants LIST]\n"
        "                [--points-in FILE.csv [--rgb-space NAME] [--rgb-encoded]]...\n"
        "                [--spectrum FILE.csv]... [--icc FILE.icc]...\n"
        "                [--image FILE [--image-style density|colour] [--max-pixels N]]...\n"
        "\n"
        "Without options, opens the window. With --save or --points, draws the diagram\n"
        "as one press of \"Redraw Diagram\" would, without a window, and writes it.\n"
        "With --coverage (or --inspect), prints numbers.\n"
        "\n"
        "  --gamma TEXT      the gamma box's text (default \"1\"); text that is not a\n"
        "                    number draws with gamma 1, as the window does\n"
        "  --gamut-only      tick \"Gamut Only\": leave out what the display cannot show\n"
        "  --save FILE       write the chart as the window shows it; the extension\n"
        "                    names the format: .png, .ppm, .bmp, .jpg (or .jpeg), or\n"
        "                    the vector formats .svg and .pdf\n"
        "  --points FILE     write the plotted points as CSV: x,y,color (#RRGGBB);\n"
        "                    - writes them to standard output\n"
        "  --data FILE       write the numbers behind the diagram as JSON: plane,\n"
        "                    observer, display (primaries, white, matrix), locus at\n"
        "                    1 nm, planckian marks, isotherms, illuminants, gamuts\n"
        "  --help            show this text\n"
        "  --version         show the program's version\n"
        "\n"
        "Picture export (with --save):\n"
        "  --size N          N x N pixels, 16 to 8192 (default 290, the window's chart);\n"
        "                    labels, margins, ticks, lines and points scale with it\n"
        "  --fine            fill every pixel inside the spectral locus (2-degree\n"
        "                    observer, 360-830 nm, closed by the line of purples) with\n"
        "                    the colour of its own chromaticity, instead of the 0.005\n"
        "                    grid; gamma and --gamut-only apply as to the grid\n"
        "  --outline         draw the spectral locus and the line of purples\n"
        "  --labels          mark the locus every 10 nm from 460 nm to 620 nm\n"
        "  --gamut           draw the display's triangle of primaries\n"
        "  --white           mark the display's white point\n"
        "  --style NAME      dark (the window's, default) or light (a white page)\n"
        "  --title TEXT      a title above the plot\n"
        "  --plane NAME      xy (default, CIE 1931), uv (CIE 1960) or upvp (CIE 1976\n"
        "                    u'v'); every layer is drawn in it\n"
        "  --observer NAME   the locus, fine fill and loci for cie1931-2 (default),\n"
        "                    cie1964-10, cie2012-2 or cie2012-10\n"
        "  --fill RULE       clip (default: the largest component at full drive,\n"
        "                    negative ones 0), gamut-only (as --gamut-only),\n"
        "                    desaturate (toward the white until inside the gamut) or\n"
        "                    none (no fill: lines and marks only)\n"
        "  --encoding NAME   gamma (the power 1/gamma, default) or srgb (the sRGB curve)\n"
        "  --planckian [T,...] the Planckian locus (1000 K to 100000 K) with marks at\n"
        "                    1500, 2000, 2500, 3000, 4000, 5000, 6500 and 10000 K or\n"
        "                    those given\n"
        "  --isotherms       lines of constant CCT through the marks, Duv -0.05..0.05\n"
        "  --daylight        the CIE daylight locus, 4000 K to 25000 K\n"
        "  --illuminants LIST  marks for A, C, D50, D55, D65, D75, E (e.g. A,D65)\n"
        "  --gamut NAME,...  named displays' triangles with a legend\n"
        "\n"
        "Your data, drawn over the diagram in the order given (each may be repeated;\n"
        "with --save or --data; --data lists each under \"layers\"):\n"
        "  --points-in FILE  points from CSV with a header: columns x,y (chromaticity),\n"
        "                    or X,Y,Z, or R,G,B; optional label and group (each group\n"
        "                    its own marker and legend entry)\n"
        "  --rgb-space NAME  the display whose linear R,G,B (0..1) the columns give\n"
        "                    (default srgb); --rgb-encoded: 0..255 through the sRGB curve\n"
        "  --spectrum FILE   spectra from CSV: wavelength_nm, then one column of values\n"
        "                    a spectrum named by its header (300..830 nm, any steps,\n"
        "                    interpolated to 1 nm); each plotted under the observer\n"
        "  --image FILE      a photograph's pixels (PNG, JPEG, TIFF; 8 or 16 bits;\n"
        "                    through its ICC profile, else sRGB) counted per pixel of\n"
        "                    the plot, on a log scale with a colour bar; black pixels\n"
        "                    are left out\n"
        "  --image-style colour  each plotted pixel in the mean colour of its pixels\n"
        "  --max-pixels N    refuse larger images before decoding (default 200000000)\n"
        "  --icc FILE        an ICC profile's gamut outline, named by its description;\n"
        "                    with --coverage, its area and share of the display's gamut\n"
        "\n"
        "The display (default ebu, the window's), for the fill, --gamut, --white and\n"
        "the numbers below:\n"
        "  --display NAME    ebu, srgb, display-p3, dci-p3, bt2020, adobe-rgb,\n"
        "                    ntsc-1953 or smpte-c (primaries and white as published)\n"
        "  --primaries LIST  the display's primaries rx,ry,gx,gy,bx,by\n"
        "  --white X,Y       the display's white point (with a value; plain --white\n"
        "                    marks the white on the picture)\n"
        "\n"
        "Numbers (printed on standard output):\n"
        "  --coverage        for each --gamut NAME: its area and the share of the\n"
        "                    display's gamut it covers, in xy and u'v', as CSV\n"
        "  --inspect X,Y     one chromaticity's numbers as one JSON object: x, y, u, v,\n"
        "                    up, vp, cct (K), duv, dominant_nm (negative: complementary),\n"
        "                    purity, in_locus, in_gamut, rgb (under the display, the\n"
        "                    gamma and --gamut-only); --inspect-uv U,V and\n"
        "                    --inspect-upvp U',V' take the point in those planes\n"
        "  --observer NAME   as above, for --inspect's CCT, locus and wavelength\n"
        "\n"
        "Examples:\n"
        "  ostrival --gamma 2.2 --gamut-only --save diagram.png\n"
        "  ostrival --gamma 2.2 --points points.csv\n"
        "  ostrival --size 2048 --fine --gamma 2.2 --save big.ppm\n"
        "  ostrival --size 600 --fine --gamma 2.2 --outline --labels --gamut --white --save export.png\n"
        "  ostrival --size 1024 --fine --outline --labels --save diagram.svg\n"
        "  ostrival --display srgb --fine --gamut --white --save srgb.png\n"
        "  ostrival --primaries 0.68,0.32,0.265,0.69,0.15,0.06 --white 0.3127,0.329 --fine --save p3.png\n"
        "  ostrival --display bt2020 --gamut srgb,dci-p3 --coverage\n"
        "  ostrival --display srgb --observer cie1964-10 --inspect 0.3127,0.3290\n"
        "  ostrival --size 2048 --plane upvp --fine --planckian --isotherms --daylight \\\n"
        "           --illuminants A,D65 --gamut srgb,bt2020 --labels --style light \\\n"
        "           --title \"Loci\" --save loci.png --data loci.json\n"
        "  ostrival --plane uv --observer cie2012-10 --fill desaturate --encoding srgb \\\n"
        "           --fine --outline --save uv.png\n"
        "  ostrival --points-in measured.csv --spectrum lamps.csv --outline --save data.png\n"
        "  ostrival --points-in patches.csv --rgb-space display-p3 --rgb-encoded --save p.svg\n"
        "  ostrival --image photo.jpg --size 1024 --outline --gamut --save spread.png\n"
        "  ostrival --image photo.tif --image-style colour --gamut srgb --data photo.json\n"
        "  ostrival --display srgb --icc printer.icc --icc display.icc --coverage\n"
        "\n"
        "A run writes all its files or, when anything fails, none: existing files\n"
        "stay as they were. No output may name an input. Standard output, /dev/fd/N,\n"
        "devices and FIFOs are written in place.\n"
        "\n"
        "Exit status: 0 on success, 1 when the diagram cannot be drawn or written or\n"
        "an input file cannot be read (one line: the file, the line or byte, why),\n"
        "2 for options or values that are not understood (then nothing is written).\n";
}
