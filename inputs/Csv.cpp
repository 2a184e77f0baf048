/*
 * Parses records out of a byte buffer that the caller must keep alive, since fields without
 * doubled quotes are views into it. Both constructors set a cursor; the first also consumes the
 * header, and the second borrows another reader's header so that a later stretch of bytes can be
 * read separately. ReadRecord does the scanning for header and data alike, and Next adds the check
 * against the header's width. Column turns a name into an index, which Field, Number and Text take
 * after a successful Next. FLine is fixed as a record starts, so that their errors can name it.
 */
#include "inputs/Csv.h"

#include "base/Names.h"
#include "base/StrToFloat.h"
#include "base/Utf8.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The first comma, LF or CR in Begin..End, or End: eight bytes at a time
// (a byte equal to c leaves a zero in Word ^ c, whose lowest such byte the
// borrow of the subtraction marks exactly).
const char* FieldEnd(const char* Begin, const char* End)
{
    constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
    const auto Marks = [](std::uint64_t Word, char c) {
        const std::uint64_t x = Word ^ (Ones * static_cast<unsigned char>(c));
        return (x - Ones) & ~x & Highs;
    };
    const char* p = Begin;
    // The lowest bits of the word hold the first byte in memory only on a little-endian machine;
    // elsewhere the loop below does all the work.
    if constexpr (std::endian::native == std::endian::little) {
        for (; End - p >= 8; p += 8) {
            std::uint64_t Word;
            std::memcpy(&Word, p, 8);
            // Higher bytes may be marked falsely, but each mask's lowest mark is exact, so the
            // lowest of the three together is too. In "ab,cdefg" the comma is byte 2, its mark is
            // bit 23, and 23 / 8 gives 2.
            if (const std::uint64_t m = Marks(Word, ',') | Marks(Word, '\n') | Marks(Word, '\r'))
                return p + std::countr_zero(m) / 8;
        }
    }
    while (p < End && *p != ',' && !IsLineEnd(*p))
        ++p;
    return p;
}

std::string_view TrimmedEnd(const char* Begin, const char* End)
{
    while (End > Begin && IsBlank(End[-1]))
        --End;
    return {Begin, std::size_t(End - Begin)};
}

} // namespace

std::string QuotedText(std::string_view Text)
{
    constexpr std::size_t Longest = 40;
    std::string Result = "'";
    std::size_t i = 0;
    // A sequence that starts before byte 40 is taken whole: one of 3 bytes at index 39 ends the
    // loop at 42, so no character is split.
    while (i < Text.size() && i < Longest) {
        const std::size_t n = Utf8SequenceLength(Text, i);
        const auto Byte = static_cast<unsigned char>(Text[i]);
        if (n == 0 || Byte < 0x20 || Byte == 0x7F) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\x%02X", unsigned(Byte));
            Result += Escape;
            ++i;
        } else {
            Result.append(Text.substr(i, n));
            i += n;
        }
    }
    Result += '\'';
    if (i < Text.size())
        Result += "...";
    return Result;
}

CsvReader::CsvReader(std::string_view File, std::span<const std::uint8_t> Bytes)
    : FFile(File),
      FAt(reinterpret_cast<const char*>(Bytes.data())),
      FEnd(reinterpret_cast<const char*>(Bytes.data()) + Bytes.size())
{
    // The UTF-8 encoding of U+FEFF, as some editors start a file.
    if (Bytes.size() >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF)
        FAt += 3;
    if (!ReadRecord())
        return;
    FHeaderLine = FLine;
    std::size_t Count = FFields.size();
    while (Count > 0 && FFields[Count - 1].empty())
        --Count;
    // Copied into strings, because the next ReadRecord clears FFields and FScratch, which the
    // views depend on.
    FHeader.assign(FFields.begin(), FFields.begin() + std::ptrdiff_t(Count));
    if (FHeader.empty())
        throw InputError::AtLine(FFile, FHeaderLine, "the header names no column");
}

// No byte order mark is skipped and no header is read here; Line() stays 0 until the first Next().
CsvReader::CsvReader(const CsvReader& Header, std::span<const std::uint8_t> Bytes, long FirstLine)
    : FFile(Header.FFile),
      FAt(reinterpret_cast<const char*>(Bytes.data())),
      FEnd(reinterpret_cast<const char*>(Bytes.data()) + Bytes.size()),
      FNextLine(FirstLine),
      FHeaderLine(Header.FHeaderLine),
      FHeader(Header.FHeader)
{
}

std::optional<std::size_t> CsvReader::Column(std::string_view Name) const
{
    for (std::size_t i = 0; i < FHeader.size(); ++i)
        if (SameName(FHeader[i], Name))
            return i;
    return std::nullopt;
}

std::optional<std::size_t> CsvReader::ExactColumn(std::string_view Name) const
{
    for (std::size_t i = 0; i < FHeader.size(); ++i)
        if (FHeader[i] == Name)
            return i;
    return std::nullopt;
}

bool CsvReader::Next()
{
    if (FHeader.empty() || !ReadRecord())
        return false;
    // With three columns, "1,2,3,," has five fields and is cut to 3, while "1,2" stays at 2 and
    // throws. Empty fields within the header's width are kept.
    std::size_t Count = FFields.size();
    while (Count > FHeader.size() && FFields[Count - 1].empty())
        --Count;
    if (Count != FHeader.size())
        throw Error(std::to_string(Count) + (Count == 1 ? " field" : " fields") + " where the header has " +
                    std::to_string(FHeader.size()));
    return true;
}

std::string CsvReader::ColumnName(std::size_t Column) const
{
    return QuotedText(FHeader[Column]);
}

double CsvReader::Number(std::size_t Column) const
{
    const std::string_view Text = FFields[Column];
    if (Text.empty())
        throw Error("no value in column " + ColumnName(Column));
    long double Value = 0;
    if (!TryTextToFloat(Text, ".", Value))
        throw Error(QuotedText(Text) + " in column " + ColumnName(Column) + " is not a number");
    // Narrowing a long double beyond the range of double is undefined.
    if (!(std::fabs(Value) <= static_cast<long double>(std::numeric_limits<double>::max())))
        throw Error(QuotedText(Text) + " in column " + ColumnName(Column) + " is out of range");
    return static_cast<double>(Value);
}

std::string_view CsvReader::Text(std::size_t Column) const
{
    const std::string_view Text = FFields[Column];
    if (!IsUtf8(Text))
        throw Error("column " + ColumnName(Column) + " is not UTF-8");
    return Text;
}

// Steps over the line end at p (LF, CRLF or a lone CR), counting the line.
void CsvReader::EndLine(const char*& p)
{
    // p must be before FEnd on entry, as it is read at once.
    if (*p++ == '\r' && p < FEnd && *p == '\n')
        ++p;
    ++FNextLine;
}

bool CsvReader::ReadRecord()
{
    const char* p = FAt;
    // Blank lines and comments.
    for (;;) {
        while (p < FEnd && IsBlank(*p))
            ++p;
        if (p == FEnd) {
            FAt = p;
            return false;
        }
        if (*p == '#')
            while (p < FEnd && !IsLineEnd(*p))
                ++p;
        if (p < FEnd && !IsLineEnd(*p))
            break;
        if (p < FEnd)
            EndLine(p);
    }

    // Taken before the fields are read, since line ends inside quotes advance FNextLine.
    FLine = FNextLine;
    FFields.clear();
    FUnquoted.clear();
    FScratch.clear();
    for (;;) {
        // A comma leads back here even at the end of a line, so "a," gives two fields, the second
        // empty.
        while (p < FEnd && IsBlank(*p))
            ++p;
        if (p < FEnd && *p == '"') {
            const long QuoteLine = FNextLine;
            const char* Begin = ++p;
            bool Doubled = false;
            std::size_t Offset = 0;
            for (;;) {
                if (p == FEnd)
                    throw InputError::AtLine(FFile, QuoteLine, "a quoted field is not closed");
                if (*p == '"') {
                    if (p + 1 < FEnd && p[1] == '"') {
                        // The first doubled quote moves the field into FScratch.
                        if (!Doubled) {
                            Doubled = true;
                            Offset = FScratch.size();
                            FScratch.append(Begin, p);
                        }
                        FScratch += '"';
                        p += 2;
                        continue;
                    }
                    break;
                }
                // A CRLF is counted once, at its LF; the CR counts only when no LF follows.
                if (*p == '\n' || (*p == '\r' && (p + 1 == FEnd || p[1] != '\n')))
                    ++FNextLine;
                if (Doubled)
                    FScratch += *p;
                ++p;
            }
            if (Doubled) {
                // Only the offset is kept, as FScratch may reallocate while later fields are
                // added; the empty field holds the place.
                FUnquoted.push_back({FFields.size(), Offset, FScratch.size() - Offset});
                FFields.emplace_back();
            } else {
                FFields.emplace_back(Begin, std::size_t(p - Begin));
            }
            ++p;  // the closing quote
            while (p < FEnd && IsBlank(*p))
                ++p;
            if (p < FEnd && *p != ',' && !IsLineEnd(*p))
                throw InputError::AtLine(FFile, FNextLine, "text after a closing quote");
        } else {
            const char* Begin = p;
            p = FieldEnd(p, FEnd);
            FFields.push_back(TrimmedEnd(Begin, p));
        }
        if (p < FEnd && *p == ',') {
            ++p;
            continue;
        }
        if (p < FEnd)
            EndLine(p);
        break;
    }
    // FScratch no longer grows, so views into it hold until the next ReadRecord. For the field
    // "a""b" it holds a"b, and u.Size is 3.
    for (const Unquoted& u : FUnquoted)
        FFields[u.Field] = std::string_view(FScratch).substr(u.Offset, u.Size);
    FAt = p;
    return true;
}
