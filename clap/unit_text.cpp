// A value typed in a parameter's units, read as the CLAP host's text_to_value asks.
#include "clap/unit_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace envclap {

namespace {

// The longest text taken: far longer than any number a user types.
constexpr std::size_t kLongestText = 64;

bool isSpace(char c) { return c == ' ' || c == '\t'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameWord(const char* text, std::size_t length, const char* word) {
    if (std::strlen(word) != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (lower(text[i]) != lower(word[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool unitsFromText(const ParameterFacts& facts, const char* text, std::size_t capacity,
                   float& units) {
    if (text == nullptr) {
        return false;
    }
    const std::size_t limit = capacity < kLongestText ? capacity : kLongestText;
    std::size_t length = 0;
    while (length < limit && text[length] != 0) {
        ++length;
    }
    if (length == limit && (length == capacity || text[length] != 0)) {
        return false;  // no end within the capacity, or longer than any value's text
    }
    std::size_t begin = 0;
    std::size_t end = length;
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    // The unit word: letters or '%' at the end, then the spaces before it.
    std::size_t numberEnd = end;
    while (numberEnd > begin && (isLetter(text[numberEnd - 1]) || text[numberEnd - 1] == '%')) {
        --numberEnd;
    }
    double size = 1.0;
    if (numberEnd < end) {
        const UnitWord* unit = nullptr;
        for (const UnitWord& word : kUnitWords) {
            if (sameWord(text + numberEnd, end - numberEnd, word.word) &&
                std::strcmp(word.label, facts.label) == 0) {
                unit = &word;
            }
        }
        if (unit == nullptr) {
            return false;
        }
        size = unit->size;
        while (numberEnd > begin && isSpace(text[numberEnd - 1])) {
            --numberEnd;
        }
    }
    if (numberEnd == begin) {
        return false;
    }
    char number[kLongestText + 1];
    std::memcpy(number, text + begin, numberEnd - begin);
    number[numberEnd - begin] = 0;
    char* parsedEnd = nullptr;
    const double parsed = std::strtod(number, &parsedEnd);
    if (parsedEnd != number + (numberEnd - begin) || !std::isfinite(parsed)) {
        return false;
    }
    const double scaled = parsed * size;
    if (!(scaled >= facts.minimum - 1.0 && scaled <= facts.maximum + 1.0)) {
        return false;  // before the cast to float, which must not overflow
    }
    const auto value = static_cast<float>(scaled);
    if (!(value >= facts.minimum && value <= facts.maximum)) {
        return false;
    }
    units = value;
    return true;
}

}  // namespace envclap
