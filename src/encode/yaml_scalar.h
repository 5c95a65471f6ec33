#pragma once

// How one text becomes a YAML scalar: whether it may stand plain, its double-quoted form, and
// its literal block form; the YAML spelling of numbers; and, for readers, what a plain scalar
// stands for.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::encode {

// Whether a text written as a plain scalar would be read back as something other than that same
// text (another type, or different text), so that it has to be quoted. Readers of YAML 1.1 are
// counted too, so this quotes more than PlainScalarValue resolves: every text PlainScalarValue
// reads as something other than text needs quotes. With plain_timestamps, texts that a reader
// would take for timestamps may stay plain.
bool NeedsQuotes(std::string_view text, bool plain_timestamps = false);

// The text as a double-quoted scalar: quotes, backslashes, control characters, DEL, C1
// controls, the byte order mark and the line and paragraph separators escaped. text must be
// valid UTF-8.
std::string DoubleQuoted(std::string_view text);

// Splits a multi-line text into the lines of a literal block and tells whether the block keeps
// its final line feed ("|") or not ("|-"). False when a literal block would not read back as
// exactly this text (no line feed at all, control characters, a leading blank that would be
// taken for indentation, lines of blanks only or with trailing blanks, more than one final line
// feed); then lines is left as it was.
bool LiteralBlockLines(std::string_view text, std::vector<std::string_view>& lines,
                       bool& keep_newline);

// A number as YAML writes it: FormatShortest's form for finite values, .nan, .inf and -.inf
// otherwise.
std::string FormatYAMLDouble(double value);

// The value of a plain (unquoted) scalar under the YAML 1.2 core schema: true and false (as
// true, True or TRUE), integers (decimal with an optional sign, 0o octal, 0x hexadecimal; a
// decimal beyond 64 bits as the nearest double), floating-point numbers, .inf and .nan (in the
// same three spellings, .inf with an optional sign), otherwise the text itself. Null is left to
// the parser, which tells a plain null (null, ~, nothing) from the text "null" on its own.
nlohmann::json PlainScalarValue(std::string_view text);

}  // namespace tarn::encode
