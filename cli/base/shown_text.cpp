// Text from outside made fit to show anywhere: on a terminal, in JSON, in the picture.
#include "cli/base/shown_text.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace envcli {

namespace {

// The length of the valid UTF-8 sequence that starts `bytes`, of which `left` are there, or 0.
std::size_t sequenceLength(const unsigned char* bytes, std::size_t left) {
    // Reads a byte before any length test, so a caller must have at least one byte left; the loops
    // below stop at the end of the text.
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;  // a continuation byte, an overlong lead (C0, C1) or beyond U+10FFFF
    }
    // Tested before the loop below, which would otherwise read past the text: E2 82 at the very
    // end asks for three bytes, has two and gives 0.
    if (left < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Only the first continuation byte has a range that depends on the lead. E0 80 80 passes the
    // loop above, yet spells a one-byte character in three; it is refused because 0x80 is below
    // 0xA0.
    const unsigned char second = bytes[1];
    if ((lead == 0xE0 && second < 0xA0) ||  // overlong
        (lead == 0xED && second > 0x9F) ||  // a surrogate
        (lead == 0xF0 && second < 0x90) ||  // overlong
        (lead == 0xF4 && second > 0x8F)) {  // beyond U+10FFFF
        return 0;
    }
    return length;
}

// Expects a length that sequenceLength gave. U+0085 arrives as C2 85 and counts as a control,
// while C2 A0, the no-break space, is the first character past that range.
bool isControl(const unsigned char* bytes, std::size_t length) {
    if (length == 1) {
        return bytes[0] < 0x20 || bytes[0] == 0x7F;
    }
    return length == 2 && bytes[0] == 0xC2 && bytes[1] < 0xA0;  // U+0080 to U+009F
}

// Escapes a single byte, so a two-byte control takes two calls: U+0085 becomes \xC2\x85. ESC
// (0x1B) becomes \x1B, from its high and then its low four bits.
void appendEscape(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

std::string shownText(const std::string& text) {
    std::string shown = text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = sequenceLength(bytes + i, text.size() - i);
        if (length == 0) {
            length = 1;
            shown[i] = '?';
        } else if (isControl(bytes + i, length)) {
            // One '?' for each byte, so two for a C1 control, keeps `shown` as long as `text` and
            // `i` a valid index into both.
            shown.replace(i, length, length, '?');
        }
        i += length;
    }
    return shown;
}

std::string escapedText(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = sequenceLength(bytes + i, text.size() - i);
        if (length == 0 || isControl(bytes + i, length)) {
            for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k) {
                appendEscape(shown, bytes[i + k]);
            }
            i += std::max<std::size_t>(length, 1);
        } else {
            shown.append(text, i, length);
            i += length;
        }
    }
    return shown;
}

bool isUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(bytes + i, text.size() - i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string byteEscapedText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    static const char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(bytes + i, text.size() - i);
        if (length == 0) {
            escaped += "\\x";
            escaped += kHex[bytes[i] >> 4];
            escaped += kHex[bytes[i] & 0x0F];
            ++i;
        } else {
            // Doubling a real backslash keeps the escapes unambiguous: the byte FF becomes \xFF,
            // while the four characters \xFF become \\xFF.
            escaped += text[i] == '\\' ? std::string("\\\\") : text.substr(i, length);
            i += length;
        }
    }
    return escaped;
}

std::string fourCharText(std::int32_t code) {
    std::string text;
    // Unsigned, so that the shifts bring in zeros for a negative code too. 0x41420043 gives AB?C.
    const auto bits = static_cast<std::uint32_t>(code);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>((bits >> shift) & 0xFFu);
        text += std::isprint(c) ? static_cast<char>(c) : '?';
    }
    return text;
}

}  // namespace envcli
