// The one reading of comma-separated files (points, spectra), record by
// record, without copying the file:
//
//   - fields are separated by commas; a field may be enclosed in double
//     quotes, inside which a doubled quote ("") is one quote and commas and
//     line ends are text;
//   - lines end with LF, CRLF or a lone CR; a UTF-8 byte order mark at the
//     very start is skipped;
//   - a line that is empty or holds only blanks (spaces, tabs) is skipped, and
//     so is a line whose first non-blank character is '#' (a comment);
//   - the first other line is the header, naming the columns; Column
//     matches names without regard to the case of ASCII letters (SameName),
//     ExactColumn as they are;
//   - blanks around a field are dropped (blanks inside quotes are kept);
//   - empty names at the end of the header are dropped, and so are empty
//     fields at the end of a record beyond the header's count (the padding
//     that spreadsheets write); any other record whose field count differs
//     from the header's is an error.
//
// Lines count from 1, every physical line (comments, blank lines and the
// lines inside a quoted field included); a record is named by its first line.
// Every failure is an InputError naming the file and the line.
#pragma once

#include "base/Utf8.h"  // IsUtf8: the check of CsvReader::Text, also used by the readers
#include "inputs/InputError.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CsvReader {
public:
    // Reads up to and including the header. A file with no header (empty,
    // or only blank lines and comments) is no error: HasHeader() is false
    // and Next() returns false.
    CsvReader(std::string_view File, std::span<const std::uint8_t> Bytes);

    // Reads the records of Bytes, a run of whole lines of the file that
    // Header read the header of, the first of them line FirstLine.
    CsvReader(const CsvReader& Header, std::span<const std::uint8_t> Bytes, long FirstLine);

    CsvReader(const CsvReader&) = delete;
    CsvReader& operator=(const CsvReader&) = delete;

    std::string_view File() const { return FFile; }
    bool HasHeader() const { return !FHeader.empty(); }
    // The columns' names, trimmed and unquoted.
    const std::vector<std::string>& Header() const { return FHeader; }
    long HeaderLine() const { return FHeaderLine; }
    // The bytes not read yet, from the line NextLine() on.
    std::span<const std::uint8_t> Rest() const
    {
        return {reinterpret_cast<const std::uint8_t*>(FAt), std::size_t(FEnd - FAt)};
    }
    long NextLine() const { return FNextLine; }

    // The first column whose name is Name (ASCII case ignored), or nothing.
    std::optional<std::size_t> Column(std::string_view Name) const;
    // The first column whose name is exactly Name.
    std::optional<std::size_t> ExactColumn(std::string_view Name) const;

    // Moves to the next record; false at the end of the file. Throws
    // InputError for a quoted field that is not closed, text after a closing
    // quote, or a field count other than the header's.
    bool Next();

    // The current record's first line.
    long Line() const { return FLine; }
    // Field Column (< Header().size()) of the current record, valid until
    // the next call of Next().
    std::string_view Field(std::size_t Column) const { return FFields[Column]; }

    // Field Column as a finite double, read by TryTextToFloat with "." as the
    // decimal separator. Throws InputError: "no value in column 'x'",
    // "'abc' in column 'x' is not a number", "'1e400' in column 'x' is out of range".
    double Number(std::size_t Column) const;

    // Field Column, checked to be UTF-8 (names and labels are drawn as text).
    // Throws InputError "column 'label' is not UTF-8".
    std::string_view Text(std::size_t Column) const;

    // "FILE: line N: What" at the current record.
    InputError Error(std::string_view What) const { return InputError::AtLine(FFile, FLine, What); }
    // 'NAME', the name of column Column as messages quote it.
    std::string ColumnName(std::size_t Column) const;

private:
    // Parses the next record that is not blank or a comment into FFields;
    // false at the end of the file.
    bool ReadRecord();
    void EndLine(const char*& p);

    std::string FFile;
    const char* FAt;
    const char* FEnd;
    long FNextLine = 1;  // the line FAt is on
    long FLine = 0;
    long FHeaderLine = 0;
    std::vector<std::string> FHeader;
    std::vector<std::string_view> FFields;
    // Quoted fields with doubled quotes, unquoted: their text lies in
    // FScratch, at Offset, until the record is complete.
    struct Unquoted {
        std::size_t Field;
        std::size_t Offset;
        std::size_t Size;
    };
    std::vector<Unquoted> FUnquoted;
    std::string FScratch;
};

// Text as a message shows it: in single quotes, control characters and bytes
// that are not UTF-8 as \xNN, cut to 40 bytes with "..." after.
std::string QuotedText(std::string_view Text);
