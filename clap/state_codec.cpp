// The CLAP plug-in's state: written from and read into an instance's programs, every bound checked.
#include "clap/state_codec.h"

#include <cstring>

namespace envclap {

namespace {

// Turns a PluginStateData into a fixed-size block of bytes and back. Both directions walk the
// fields in the same order through one moving pointer, which putWord and takeWord advance by four
// bytes, so a change to one walk needs the same change in the other. The decoder fills a local
// copy and hands it over only after the last check.
constexpr unsigned char kMark[4] = {'E', 'n', 'v', 'F'};

void putWord(unsigned char*& out, std::uint32_t word) {
    // Shifting, lowest byte first, gives the same bytes whatever the machine's own order: 6
    // becomes 06 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        *out++ = static_cast<unsigned char>(word >> shift);
    }
}

std::uint32_t takeWord(const unsigned char*& in) {
    std::uint32_t word = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        word |= static_cast<std::uint32_t>(*in++) << shift;
    }
    return word;
}

}  // namespace

void encodeState(const PluginStateData& state, unsigned char* bytes) {
    unsigned char* out = bytes;
    std::memcpy(out, kMark, sizeof kMark);
    out += sizeof kMark;
    putWord(out, kStateVersion);
    putWord(out, kStatePrograms);
    putWord(out, static_cast<std::uint32_t>(kParameterCount));
    putWord(out, state.currentProgram);
    putWord(out, state.bypassed ? 1 : 0);
    for (const StateProgram& program : state.programs) {
        std::memcpy(out, program.name, kStateNameSize);
        // A name filling all 32 bytes loses its last one here; with no 0 in it, decodeState would
        // refuse the state.
        out[kStateNameSize - 1] = 0;
        out += kStateNameSize;
        for (float value : program.values) {
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            putWord(out, bits);
        }
    }
}

bool decodeState(const unsigned char* bytes, std::size_t size, PluginStateData& state) {
    // The exact size is settled before anything is read, so the takeWord calls below need no
    // bounds checks.
    if (bytes == nullptr || size != kStateSize || std::memcmp(bytes, kMark, sizeof kMark) != 0) {
        return false;
    }
    const unsigned char* in = bytes + sizeof kMark;
    PluginStateData read;
    // || evaluates left to right, which keeps these three reads in the order they were written.
    if (takeWord(in) != kStateVersion || takeWord(in) != kStatePrograms ||
        takeWord(in) != static_cast<std::uint32_t>(kParameterCount)) {
        return false;
    }
    read.currentProgram = takeWord(in);
    const std::uint32_t bypass = takeWord(in);
    if (read.currentProgram >= kStatePrograms || bypass > 1) {
        return false;
    }
    read.bypassed = bypass == 1;
    for (StateProgram& program : read.programs) {
        if (std::memchr(in, 0, kStateNameSize) == nullptr) {
            return false;
        }
        std::memcpy(program.name, in, kStateNameSize);
        in += kStateNameSize;
        for (float& value : program.values) {
            const std::uint32_t bits = takeWord(in);
            std::memcpy(&value, &bits, sizeof value);
            // Negated so that NaN, which fails both comparisons, is refused too.
            if (!(value >= 0.0f && value <= 1.0f)) {
                return false;
            }
            if (value == 0.0f) {
                value = 0.0f;  // -0, which the display would show as "-0"
            }
        }
    }
    state = read;
    return true;
}

}  // namespace envclap
