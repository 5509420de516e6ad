// The floating-point environment of an audio call: set on entry, the caller's restored on exit.
//
// x87 (every x86 build): the precision-control field of the control word is set to single (24-bit
// significand), so that float arithmetic that runs on the x87 unit, as in 32-bit builds, is
// rounded to single precision at every step. Rounding control and exception masks stay as the
// caller has them. On x86-64 the float arithmetic runs in SSE registers and is single precision
// anyway; the step is kept there too, so that every build leaves the unit in the same state for
// the length of a call.
//
// SSE (builds whose float arithmetic runs on SSE): flush-to-zero and denormals-are-zero are set,
// so that a filter tail decaying below the smallest normal float (2^-126), or a host's input of
// such tiny samples, never takes the slow subnormal path of the hardware. Only a value below
// 2^-126 in magnitude, the engine's silence bound, is ever replaced by 0: every result computed
// from normal values (or 0) is exactly the IEEE one, and only what depends on a flushed value
// differs, far below anything audible. The rounding mode is not changed.
//
// Our own few instructions, each a compiler barrier ("memory"), so that no load or store of the
// block moves across them.
#pragma once

#include <cstdint>

class AudioFloatEnvironment {
public:
    AudioFloatEnvironment() noexcept {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
        __asm__ volatile("fnstcw %0" : "=m"(callerControlWord_) : : "memory");
        const std::uint16_t single = callerControlWord_ & ~kPrecisionControl;
        __asm__ volatile("fldcw %0" : : "m"(single) : "memory");
#endif
#if defined(__GNUC__) && defined(__SSE_MATH__)
        __asm__ volatile("stmxcsr %0" : "=m"(callerMxcsr_) : : "memory");
        const std::uint32_t flushing = callerMxcsr_ | kFlushToZero | kDenormalsAreZero;
        __asm__ volatile("ldmxcsr %0" : : "m"(flushing) : "memory");
#endif
    }

    ~AudioFloatEnvironment() {
#if defined(__GNUC__) && defined(__SSE_MATH__)
        __asm__ volatile("ldmxcsr %0" : : "m"(callerMxcsr_) : "memory");
#endif
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
        __asm__ volatile("fldcw %0" : : "m"(callerControlWord_) : "memory");
#endif
    }

    AudioFloatEnvironment(const AudioFloatEnvironment&) = delete;
    AudioFloatEnvironment& operator=(const AudioFloatEnvironment&) = delete;

    // x87 control word: bits 8 and 9 select the precision, 00 being single.
    static constexpr std::uint16_t kPrecisionControl = 0x0300;
    // MXCSR: bit 15 flushes subnormal results to zero, bit 6 reads subnormal operands as zero.
    static constexpr std::uint32_t kFlushToZero = 0x8000;
    static constexpr std::uint32_t kDenormalsAreZero = 0x0040;

private:
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    std::uint16_t callerControlWord_ = 0;
#endif
#if defined(__GNUC__) && defined(__SSE_MATH__)
    std::uint32_t callerMxcsr_ = 0;
#endif
};
