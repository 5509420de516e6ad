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

// What the x86 builds' flush-to-zero and denormals-are-zero do in hardware (see
// audio_float_environment.h), WebAssembly and ARM do in software. One sample frame's
// arithmetic is written once, with a policy `f`: f(v) for each value that comes into the frame
// from outside and each sum that can fall below 2^-126 in magnitude, f.product(a, b) for
// each such product, and f.mark(v) for the values that bound all the others (below).
// - Plain (x86, every build without the software flush): the identity and a × b, which compile
//   to what the arithmetic alone compiles to; the hardware flushes.
// - Flushing (software flush): makes a subnormal value a zero of its sign, and a product as the
//   hardware rounds it, so that every value the frame works with is normal or zero and its every
//   result is bit for bit the x86-64 one.
// - Watching (software flush): computes without flushing, and notes whether a marked value lies
//   above 0 and below 2^-100 in magnitude. Where none did, no result of the stretch was
//   subnormal or 2^-126 (see Watching), so Flushing would have changed nothing and gives the same
//   results. The software-flush engine runs a stretch of sample frames Watching, and runs it again
//   Flushing only where such a value came up: the end of a ring-down, subnormal or very quiet
//   input. Watching costs no time on the recursion's path, where each flush would.
// Results that can never be subnormal go without: 1 − cutoff (the cutoff is 0 or normal, and a
// float near 1 differs from 1 by 2^-24 or more), and 1 − kFeedbackReduction × q, which rounds to
// the same value whether a subnormal product was flushed or not.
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

// Why the marked values suffice. Marked: what comes in (input, table entry, smoothing and
// feedback coefficients), the cutoff, its step rate × diff, the input gain, the feedback product,
// and every ladder value (u and the four stage outputs, which become the next frame's previous
// inputs and outputs). The state a stretch starts from was marked too, as the results of the
// stretch before it, which ran Watching or Flushing (each marks the same values) and met no small
// one, or else this stretch would run Flushing; or it is the cleared state. When each is 0 or at least
// 2^-100 in magnitude: a sum with an operand of 2^-102 or more is 0 or at least 2^-126 (both
// operands then lie on a grid of 2^-126 or coarser); 0.3 × a previous input is 0 or above 2^-102,
// and k × a previous output is 0 or above 2^-124 (|k| is 0 or at least 2^-24), so each stage's
// sums are never tiny; x − feedback product likewise; the feedback is 0 or above 2^-124 (the gain
// 0 or at least 2^-100 times 1 − 0.15q, which is 0 or at least 2^-24); target − cutoff is a sum of
// marked values. q and 0.35q feed only the input gain (marked) and 1 − 0.15q: were either
// subnormal, the gain would be 0 flushed or not. So no unmarked result is subnormal or near 2^-126.
struct Watching {
    // Twice a value's bits, less 1: all bits set for a zero, below kBound's code for a magnitude
    // below 2^-100, at or above it for any other. The least of them seen, in two running minimums
    // taken in turn, so that one sample frame's minimums form two short chains, not one.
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

struct Flushing {
    ENGINE_INLINE Lanes operator()(Lanes v) const {
        // Compared as integers: the hardware is slow with subnormal operands, even in a compare.
        const LaneBits magnitude = bitsOf(v) & 0x7FFFFFFFu;
        const auto subnormal = magnitude < 0x00800000u;  // all bits set where below 2^-126
        return lanesOf(bitsOf(v) & ~(LaneBits(subnormal) & 0x7FFFFFFFu));
    }
    // The hardware takes a product as tiny when, rounded to 24 bits as if the exponent had no
    // bound, it lies below 2^-126; IEEE rounding onto the subnormal grid can round the same
    // product up to 2^-126 itself. So a product of magnitude 2^-126 is made a zero of its sign
    // where its exact value (exact in double) lies below 2^-126 - 2^-151. (A sum of normal values
    // is exact when it is that small, and needs no such look.)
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
    // The marks too, which tell whether the next stretch is likely to need the flush as well
    // (what comes in is marked as it comes, before its flush).
    Watching marks;
    ENGINE_INLINE Lanes mark(Lanes v) { return marks.mark(v); }
};

#endif

}  // namespace
