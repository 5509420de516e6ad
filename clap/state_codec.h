// The CLAP plug-in's saved state: the four programs (name and each parameter's stored 0..1 value),
// the current program and the bypass, in a small versioned format of our own, every field
// little-endian:
//
//   "EnvF"                       4 bytes, the format's mark
//   version                      u32, 1
//   program count, param count   u32 each, 4 and 6
//   current program              u32, below the program count
//   bypass                       u32, 1 when the host's bypass is on, else 0
//   each program, in order       its name, 32 bytes ending in at least one 0, then each
//                                parameter's value as the bits of a float, in index order
//
// A state is read whole or not at all: decodeState checks every field and gives false, leaving
// `state` as it was, for anything else (a size other than the format's, another mark or version,
// a bypass other than 0 or 1, a name without its ending 0, a value that is not a number from 0
// to 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/parameter_facts.h"

namespace envclap {

constexpr std::uint32_t kStateVersion = 1;
constexpr std::uint32_t kStatePrograms = 4;
constexpr std::size_t kStateNameSize = 32;

struct StateProgram {
    char name[kStateNameSize];
    float values[kParameterCount];
};

struct PluginStateData {
    std::uint32_t currentProgram = 0;
    bool bypassed = false;
    StateProgram programs[kStatePrograms] = {};
};

constexpr std::size_t kStateHeaderSize = 4 + 5 * 4;
constexpr std::size_t kStateSize =
    kStateHeaderSize + kStatePrograms * (kStateNameSize + std::size_t{4} * kParameterCount);

// Writes exactly kStateSize bytes. Any thread: no allocation.
void encodeState(const PluginStateData& state, unsigned char* bytes);

// Any thread: no allocation.
bool decodeState(const unsigned char* bytes, std::size_t size, PluginStateData& state);

}  // namespace envclap
