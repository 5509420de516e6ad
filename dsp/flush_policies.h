// The flush policies of the sample frame: Plain where the hardware flushes, Watching and Flushing
// where the engine flushes in software (ENVFILTER_SOFTWARE_FLUSH). For dsp/engine.cpp alone.
#pragma once

#include <cmath>
#include <cstdint>

// Where the engine flushes in software: WebAssembly, which has no flush mode, and ARM, whose
// flush-to-zero does not decide every product near 2^-126 as x86 does (audio_float_environment.h).
#if defined(__wasm__) || defined(__aarch64__) || defined(__arm__)
#define ENVFILTER_SOFTWARE_FLUSH 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "dsp/engine_lanes.h"

namespace {

// One sample frame's arithmetic, written once with a policy `f`: f(v) for each value that comes
// in from outside and each sum that can fall below 2^-126 in magnitude, f.product(a, b) for each
// such product, f.mark(v) for the values that bound all the others. Plain: the arithmetic alone,
// the hardware flushing. Why the marks suffice, and why two results go without:
// docs/floating-point.md ("The software flush").
struct Plain {
    ENGINE_INLINE Lanes operator()(Lanes v) const { return v; }
    ENGINE_INLINE Lanes product(Lanes a, Lanes b) const { return a * b; }
    ENGINE_INLINE Lanes mark(Lanes v) const { return v; }
};

#if defined(ENVFILTER_SOFTWARE_FLUSH)
typedef std::uint32_t LaneBits __attribute__((vector_size(16)));

ENGINE_INLINE LaneBits bitsOf(Lanes v) {
    LaneBits bits;
    __builtin_memcpy(&bits, &v, sizeof bits);
    return bits;
}

ENGINE_INLINE Lanes lanesOf(LaneBits bits) {
    Lanes v;
    __builtin_memcpy(&v, &bits, sizeof v);
    return v;
}

// Whether any lane of a comparison's mask is set: one instruction with WebAssembly's SIMD, a
// reduction with AdvSIMD.
template <typename Mask>
ENGINE_INLINE bool anyLane(Mask mask) {
#if defined(__wasm_simd128__)
    v128_t bits;
    __builtin_memcpy(&bits, &mask, sizeof bits);
    return wasm_v128_any_true(bits);
#elif defined(__ARM_NEON)
    uint32x4_t bits;
    __builtin_memcpy(&bits, &mask, sizeof bits);
    return vmaxvq_u32(bits) != 0;
#else
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

// Computes without flushing, and notes whether a marked value lies above 0 and below 2^-100 in
// magnitude; where none did, Flushing would have given the same results (docs/floating-point.md).
struct Watching {
    // The least code (twice a value's bits, less 1) seen, in two running minimums taken in turn.
    static constexpr std::uint32_t kBound = 0x1AFFFFFFu;  // the code of 2^-100 (0x0D800000)
    LaneBits least0 = ~LaneBits{}, least1 = ~LaneBits{};
    ENGINE_INLINE Lanes operator()(Lanes v) const { return v; }
    ENGINE_INLINE Lanes product(Lanes a, Lanes b) const { return a * b; }
    ENGINE_INLINE Lanes mark(Lanes v) {
        const LaneBits code = bitsOf(v) + bitsOf(v) - 1u;
        const LaneBits least = least0 < code ? least0 : code;
        least0 = least1;
        least1 = least;
        return v;
    }
    ENGINE_INLINE bool sawSmall() const {
        return anyLane((least0 < least1 ? least0 : least1) < kBound);
    }
};

// Makes a subnormal value a zero of its sign, and a product as the x86 hardware rounds it: every
// result bit for bit the x86-64 one.
struct Flushing {
    ENGINE_INLINE Lanes operator()(Lanes v) const {
        // Compared as integers: the hardware is slow with subnormal operands, even in a compare.
        const LaneBits magnitude = bitsOf(v) & 0x7FFFFFFFu;
        const auto subnormal = magnitude < 0x00800000u;  // all bits set where below 2^-126
        return lanesOf(bitsOf(v) & ~(LaneBits(subnormal) & 0x7FFFFFFFu));
    }
    // A product of magnitude 2^-126 is made a zero of its sign where its exact value lies below
    // 2^-126 - 2^-151: x86 takes a product as tiny by its value rounded with no exponent bound.
    ENGINE_INLINE Lanes product(Lanes a, Lanes b) const {
        Lanes r = a * b;
        if (anyLane((bitsOf(r) & 0x7FFFFFFFu) == 0x00800000u)) {
            for (int lane = 0; lane < 4; ++lane) {
                const double exact = static_cast<double>(a[lane]) * static_cast<double>(b[lane]);
                if (std::fabs(exact) < 0x1p-126 - 0x1p-151) {
                    r[lane] = std::copysign(0.0f, r[lane]);
                }
            }
        }
        return (*this)(r);
    }
    // The marks too: whether the next stretch is likely to need the flush as well.
    Watching marks;
    ENGINE_INLINE Lanes mark(Lanes v) { return marks.mark(v); }
};

#endif

}  // namespace
