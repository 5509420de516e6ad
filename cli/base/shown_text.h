// Text from outside (preset names, file names, a plug-in's texts) as it may be shown anywhere:
// on a terminal, in JSON, in the picture (cairo stops drawing text for good at the first string
// that is not UTF-8).
#pragma once

#include <cstdint>
#include <string>

namespace envcli {

// `text` with every valid UTF-8 character kept and every byte that is a control character
// (C0, DEL, C1) or not part of a valid UTF-8 sequence (stray, overlong, surrogate, beyond
// U+10FFFF, cut short) replaced by '?', byte for byte: the result has the same length, and
// giving it again changes nothing.
std::string shownText(const std::string& text);

// `text` as a terminal may show it in a message or the progress line: every valid UTF-8
// character kept, and every control character or byte that is not valid UTF-8 written as an
// escape (\n, \r, \t, else \xNN for each byte), so that a file name can neither move the
// cursor, change colours nor break a line.
std::string escapedText(const std::string& text);

// Whether `text` is valid UTF-8 throughout (control characters count as valid).
bool isUtf8(const std::string& text);

// `text` with every byte that is not part of a valid UTF-8 sequence written as \xNN and every
// backslash as \\: valid UTF-8, and two texts that differ in any byte stay different.
std::string byteEscapedText(const std::string& text);

// Four characters of a 32-bit code, most significant first; unprintable bytes as '?'.
std::string fourCharText(std::int32_t code);

}  // namespace envcli
