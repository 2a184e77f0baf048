// Text as a string of the JSON files and a field of the CSV files the program
// writes. Both always come out as well-formed UTF-8: every byte of the text
// that starts no well-formed UTF-8 sequence (a file name in another encoding,
// a profile's description) is written as U+FFFD, one for each such byte, as
// RepairedUtf8 (base/Utf8.h) does; everything else keeps its characters.
#pragma once

#include <string>
#include <string_view>

// The JSON string (RFC 8259) of Text, in double quotes: '"' and '\' escaped
// with a backslash, the control characters U+0000..U+001F and DEL as \u00XX,
// stray bytes as U+FFFD.
std::string JsonString(std::string_view Text);
void AppendJsonString(std::string& Out, std::string_view Text);

// Text as one CSV field (RFC 4180), stray bytes as U+FFFD. The field is
// enclosed in double quotes, each '"' in it doubled, when it holds a comma,
// a quote, CR or LF, when it starts or ends with a space or tab, or when it
// starts with '#'; otherwise it is written as it is. A reader of RFC 4180,
// and the program's own (inputs/Csv.h, which drops blanks around an unquoted
// field and skips a line that starts with '#'), reads back the same text.
std::string CsvField(std::string_view Text);
void AppendCsvField(std::string& Out, std::string_view Text);

// Text from the command line or a file as it may be echoed on one line of the
// terminal: control characters (and DEL) written as \xNN, everything else as
// given.
std::string Printable(std::string_view Text);
