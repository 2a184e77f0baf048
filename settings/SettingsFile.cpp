/*
 * Turns the text of a settings file into uses of the options, and a Settings back into such text.
 * Reading is one forward pass: a key is looked up in the option table, its value is parsed into a
 * small tree, and the tree is flattened into the strings a command line would have given. Nothing
 * is applied to a Settings here. Writing walks the same table and asks the options for their uses.
 * A reading error is thrown with the path and line, while text that such a file cannot hold is
 * found by a separate check, which the writer does not make itself.
 */
#include "settings/SettingsFile.h"

#include "base/Quoting.h"
#include "base/Utf8.h"
#include "inputs/InputError.h"
#include "settings/CommandLine.h"

#include <cstdint>
#include <map>

namespace settings {

namespace {

// A value of the file: a string or a number (each as its text), a boolean,
// or an array of values.
struct Value {
    // What decides which member counts: Text for a string or number, Truth for a boolean, Items
    // for an array. The others keep their empty values.
    enum class Kind { String, Number, Boolean, Array } What;
    std::string Text;
    bool Truth = false;
    std::vector<Value> Items;
};

// 'key', for a message.
std::string Named(std::string_view Key)
{
    std::string Text(1, '\'');
    return Text.append(Printable(Key)).append(1, '\'');
}

// Reads the file's text once, front to back, counting lines.
class Reader {
public:
    // Both views are kept without a copy, so the path and the text must outlive the reader.
    Reader(std::string_view Path, std::string_view Text) : FPath(Path), FText(Text) {}

    std::vector<FileSetting> Settings()
    {
        std::vector<FileSetting> Result;
        std::map<std::string, long> Seen;
        for (;;) {
            SkipBlank(true);
            if (AtEnd())
                return Result;
            // Kept before the key is read, because an array may run over several lines and move
            // FLine on. Errors about the setting as a whole name this first line.
            const long Line = FLine;
            if (Peek() == '[')
                Fail("a table ([...]) is not a setting: give each setting as key = value");
            const std::string Key = ReadKey();
            SkipBlank(false);
            if (!Take('='))
                Fail(Named(Key) + " needs '=' and a value");
            SkipBlank(false);
            const Value V = ReadValue();
            SkipBlank(false);
            // Blanks and a comment are already passed, so a line end or the end of the text must
            // come next. "size = 3 fine = true" on one line stops here.
            if (!AtEnd() && Peek() != '\n' && Peek() != '\r')
                Fail("text after the value of '" + Printable(Key) + "'");
            // Options without Apply, such as --help, are in the table but are no settings, so they
            // count as unknown.
            const Option* O = OptionNamed("--" + Key);
            if (!O || !O->Apply)
                FailAt(Line, "unknown setting '" + Printable(Key) +
                                 "' (the keys are the long options' names, without --)");
            // The key is compared after its quotes are gone, so "size" in quotes and a bare size
            // are the same key.
            if (const auto Earlier = Seen.find(Key); Earlier != Seen.end())
                FailAt(Line, Named(Key) + " is given twice (first on line " +
                                 std::to_string(Earlier->second) + ")");
            Seen[Key] = Line;
            Result.push_back({O, UsesOf(*O, V, Line), Line});
        }
    }

private:
    std::string_view FPath;
    std::string_view FText;
    std::size_t FPos = 0;
    long FLine = 1;

    [[noreturn]] void FailAt(long Line, const std::string& Why) const { throw InputError::AtLine(FPath, Line, Why); }
    [[noreturn]] void Fail(const std::string& Why) const { FailAt(FLine, Why); }

    bool AtEnd() const { return FPos >= FText.size(); }
    // Needs !AtEnd(): the index is not checked here.
    char Peek() const { return FText[FPos]; }
    bool Take(char c)
    {
        if (AtEnd() || Peek() != c)
            return false;
        ++FPos;
        return true;
    }

    // Spaces and tabs; with Lines, also line ends and comments.
    void SkipBlank(bool Lines)
    {
        while (!AtEnd()) {
            const char c = Peek();
            if (c == ' ' || c == '\t') {
                ++FPos;
            } else if (c == '#') {
                // A comment is passed in either mode, but its '\n' stays. With Lines the branch
                // below counts it; without, the caller sees that the setting ends there.
                while (!AtEnd() && Peek() != '\n')
                    ++FPos;
            } else if (Lines && c == '\r' && FPos + 1 < FText.size() && FText[FPos + 1] == '\n') {
                // Passed only ahead of '\n', so that CR LF counts as one line. A lone '\r' outside
                // a comment ends the skipping and is then refused.
                ++FPos;
            } else if (Lines && c == '\n') {
                ++FPos;
                ++FLine;
            } else {
                return;
            }
        }
    }

    static bool BareKeyChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }

    std::string ReadKey()
    {
        // A quoted key may hold any characters a string may; the lookup in the option table
        // decides whether it means something.
        if (!AtEnd() && (Peek() == '"' || Peek() == '\''))
            return ReadString();
        const std::size_t Start = FPos;
        while (!AtEnd() && BareKeyChar(Peek()))
            ++FPos;
        if (FPos == Start)
            Fail("a setting starts with its key (a long option's name)");
        if (!AtEnd() && Peek() == '.')
            Fail("a dotted key is not a setting");
        return std::string(FText.substr(Start, FPos - Start));
    }

    // A basic string ("...", with TOML's escapes) or a literal one ('...').
    std::string ReadString()
    {
        const char Quote = Peek();
        ++FPos;
        // Two more quotes after the opening one make three in a row, TOML's mark of a string over
        // several lines. An empty string has just one more and passes. Near the end of the text
        // substr gives fewer characters and the comparison fails.
        if (FText.substr(FPos, 2) == std::string(2, Quote))
            Fail("a string over several lines is not read: give it on one line");
        std::string Text;
        for (;;) {
            if (AtEnd() || Peek() == '\n')
                Fail("the string is not closed on its line");
            const char c = FText[FPos++];
            if (c == Quote)
                break;
            // Compared as unsigned, so that the bytes of UTF-8 text, 0x80 and up, are not negative
            // and taken for control characters.
            const auto Byte = static_cast<unsigned char>(c);
            if ((Byte < 0x20 && c != '\t') || Byte == 0x7F)
                Fail("a control character in a string: write it as an escape");
            // In a literal string the backslash is an ordinary character: 'a\nb' keeps all four
            // characters.
            if (c != '\\' || Quote == '\'') {
                Text += c;
                continue;
            }
            if (AtEnd())
                Fail("the string is not closed on its line");
            const char e = FText[FPos++];
            switch (e) {
            case 'b': Text += '\b'; break;
            case 't': Text += '\t'; break;
            case 'n': Text += '\n'; break;
            case 'f': Text += '\f'; break;
            case 'r': Text += '\r'; break;
            case '"': Text += '"'; break;
            case '\\': Text += '\\'; break;
            case 'u':
            case 'U': {
                const std::size_t Digits = e == 'u' ? 4 : 8;
                std::uint32_t Code = 0;
                for (std::size_t i = 0; i < Digits; ++i) {
                    // At the end of the text '\0' stands in for the missing digit. It is no
                    // hexadecimal digit, so a short escape fails below without a read past the
                    // end.
                    const char h = AtEnd() ? '\0' : FText[FPos++];
                    const int Digit = h >= '0' && h <= '9'   ? h - '0'
                                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                             : -1;
                    if (Digit < 0)
                        Fail(std::string{'\\', e}.append(" takes ") + std::to_string(Digits) + " hexadecimal digits");
                    Code = Code * 16 + std::uint32_t(Digit);
                }
                // Surrogates are refused even in pairs: a character above 0xFFFF is written with
                // \U and eight digits.
                if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
                    Fail(std::string{'\\', e}.append(" names no Unicode scalar value"));
                AppendUtf8(Text, char32_t(Code));
                break;
            }
            default:
                Fail("unknown escape '\\" + Printable(std::string(1, e)) + "' in a string");
            }
        }
        return Text;
    }

    // Reads one value and leaves FPos just after it; what may follow is the caller's to check.
    // Arrays call this for their items, so they may nest here, but UsesOf takes no array inside
    // another.
    Value ReadValue()
    {
        if (AtEnd() || Peek() == '\n' || Peek() == '\r' || Peek() == '#')
            Fail("a value is missing after '='");
        const char c = Peek();
        if (c == '"' || c == '\'')
            return {Value::Kind::String, ReadString(), false, {}};
        if (c == '[') {
            ++FPos;
            Value Array{Value::Kind::Array, {}, false, {}};
            for (;;) {
                SkipBlank(true);
                // Tried before an item is read, which lets both [] and a comma after the last item
                // through, as in [1, 2,].
                if (Take(']'))
                    return Array;
                if (AtEnd())
                    Fail("the array is not closed");
                Array.Items.push_back(ReadValue());
                SkipBlank(true);
                if (Take(']'))
                    return Array;
                if (!Take(','))
                    Fail("items of an array are separated by commas");
            }
        }
        const std::size_t Start = FPos;
        while (!AtEnd() && Peek() != ' ' && Peek() != '\t' && Peek() != ',' && Peek() != ']' && Peek() != '#' &&
               Peek() != '\n' && Peek() != '\r')
            ++FPos;
        const std::string_view Word = FText.substr(Start, FPos - Start);
        if (Word == "true" || Word == "false")
            return {Value::Kind::Boolean, {}, Word == "true", {}};
        // Just the first character is looked at. The word's text is kept as it stands, so 12abc
        // passes here as a number and is left to the code that applies the use.
        if (Word.empty() || !(Word[0] == '+' || Word[0] == '-' || Word[0] == '.' || (Word[0] >= '0' && Word[0] <= '9')))
            Fail(Named(Word) + " is not a value: put text in double quotes");
        return {Value::Kind::Number, std::string(Word), false, {}};
    }

    // The uses of O that V stands for.
    std::vector<std::optional<std::string>> UsesOf(const Option& O, const Value& V, long Line) const
    {
        using Kind = Value::Kind;
        const std::string Key(O.Key());
        // For a switch, true becomes one use without a value and false becomes no use at all, as
        // if the key were absent.
        if (O.What == Takes::Nothing) {
            if (V.What != Kind::Boolean)
                FailAt(Line, Key + " is a switch: give true or false");
            return V.Truth ? std::vector<std::optional<std::string>>{std::nullopt}
                           : std::vector<std::optional<std::string>>{};
        }
        std::vector<std::optional<std::string>> Uses;
        if (O.Input) {
            // A single file is treated as an array of one. Each file becomes its own use, so
            // ["a.csv", "b.csv"] stands for the option given twice, and an empty array for no use.
            for (const Value& Item : V.What == Kind::Array ? V.Items : std::vector<Value>{V}) {
                if (Item.What != Kind::String)
                    FailAt(Line, Key + " takes a file name in quotes, or an array of them");
                Uses.push_back(Item.Text);
            }
            return Uses;
        }
        if (V.What == Kind::Boolean) {
            if (O.What != Takes::OptionalValue)
                FailAt(Line, Key + " takes a value, not true or false");
            if (V.Truth)
                Uses.push_back(std::nullopt);
            return Uses;
        }
        // A string and a number give the same use: size = "800" and size = 800 both become the
        // text 800.
        if (V.What != Kind::Array)
            return {V.Text};
        // An array: true first for a use without a value, then the items of
        // one value.
        std::size_t i = 0;
        // For an option with an optional value, [true, "srgb", "bt2020"] gives two uses: one
        // without a value, then "srgb,bt2020". A boolean after the first name or number is refused
        // by the loop below.
        for (; O.What == Takes::OptionalValue && i < V.Items.size() && V.Items[i].What == Kind::Boolean; ++i) {
            if (!V.Items[i].Truth)
                FailAt(Line, Key + ": only true may stand for its use without a value");
            Uses.push_back(std::nullopt);
        }
        // [true] ends here, with nothing left to join. An empty array has i == 0 and goes on,
        // giving one use whose value is the empty string.
        if (i == V.Items.size() && i > 0)
            return Uses;
        std::string Joined;
        for (std::size_t First = i; i < V.Items.size(); ++i) {
            if (V.Items[i].What != Kind::String && V.Items[i].What != Kind::Number)
                FailAt(Line, Key + ": the items of its array are names or numbers");
            Joined.append(i == First ? "" : ",").append(V.Items[i].Text);
        }
        Uses.push_back(Joined);
        return Uses;
    }
};

// A TOML basic string: the JSON string of text that is UTF-8.
std::string Quoted(std::string_view Text)
{
    return JsonString(Text);
}

} // namespace

std::vector<FileSetting> ReadSettingsFile(std::string_view Path, std::string_view Text)
{
    return Reader(Path, Text).Settings();
}

// Writes a line for each option that S sets, in the table's order. It has no way to report a value
// that is not UTF-8, so NotForSettingsFile must have returned "" for S before.
std::string SettingsFileOf(const Settings& S)
{
    std::string Text = "# ostrival settings: read with ostrival --settings FILE. Each key is a long\n"
                       "# option's name; options given on the command line win over these.\n";
    for (const Option& O : Options()) {
        if (O.Input) {
            // Files of one kind are gathered first, because the reader refuses a key given twice:
            // several files have to share one array.
            std::vector<std::string> Paths;
            for (const Input& In : S.Inputs)
                if (In.What == *O.Input)
                    Paths.push_back(Quoted(In.Path));
            if (Paths.size() == 1)
                Text.append(O.Key()).append(" = ").append(Paths[0]).append("\n");
            if (Paths.size() > 1) {
                Text.append(O.Key()).append(" = [");
                for (std::size_t i = 0; i < Paths.size(); ++i)
                    Text.append(i ? ", " : "").append(Paths[i]);
                Text.append("]\n");
            }
            continue;
        }
        if (!O.Uses)
            continue;
        const std::vector<std::optional<std::string>> Uses = O.Uses(S);
        // No uses means the default, which is left out of the file.
        if (Uses.empty())
            continue;
        std::vector<std::string> Items;
        bool Array = O.Form == FileForm::Numbers || O.Form == FileForm::Names;
        for (const std::optional<std::string>& Use : Uses) {
            if (!Use) {
                Items.push_back("true");
                continue;
            }
            if (!Array) {
                Items.push_back(O.Form == FileForm::Number ? *Use : Quoted(*Use));
                continue;
            }
            std::string_view Rest = *Use;
            // Splits a list at its commas: "2000,3000" gives the items 2000 and 3000. Without a
            // further comma Comma is npos, so Item is all that remains and the break comes before
            // remove_prefix could add 1 to npos.
            for (std::size_t Comma;; Rest.remove_prefix(Comma + 1)) {
                Comma = Rest.find(',');
                const std::string_view Item = Rest.substr(0, Comma);
                Items.push_back(O.Form == FileForm::Numbers ? std::string(Item) : Quoted(Item));
                if (Comma == std::string_view::npos)
                    break;
            }
        }
        // A lone use without a value is written as true instead of [true]; UsesOf reads both
        // alike. With names after it the brackets stay: [true, "srgb"].
        Array = Array && !(Items.size() == 1 && Items[0] == "true");
        Text.append(O.Key()).append(" = ").append(Array ? "[" : "");
        for (std::size_t i = 0; i < Items.size(); ++i)
            Text.append(i ? ", " : "").append(Items[i]);
        Text.append(Array ? "]\n" : "\n");
    }
    return Text;
}

// Returns the message for the first value that is not UTF-8, or "". The inputs need a loop of
// their own, since their options have no Uses to ask.
std::string NotForSettingsFile(const Settings& S)
{
    for (const Option& O : Options()) {
        if (!O.Uses)
            continue;
        for (const std::optional<std::string>& Use : O.Uses(S))
            if (Use && !IsUtf8(*Use))
                return std::string(O.Name) + " " + Printable(*Use) + ": not UTF-8 text, which a settings file holds";
    }
    for (const Input& In : S.Inputs)
        if (!IsUtf8(In.Path))
            return std::string(InputOption(In.What).Name) + " " + Printable(In.Path) +
                   ": not UTF-8 text, which a settings file holds";
    return {};
}

} // namespace settings
