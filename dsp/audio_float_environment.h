// The floating-point environment of an audio call: set on entry where it is not already so, and
// the caller's put back on exit where it was changed. x87: precision single, rounding and masks
// as the caller has them. SSE: flush-to-zero and denormals-are-zero, rounding as the caller has
// it. ARM (AArch64's FPCR, 32-bit ARM's FPSCR): flush-to-zero cleared, the engine flushing in
// software (dsp/flush_policies.h); on 32-bit ARM only FZ is put back. Each register is written
// only where it lacks the call's mode. Each instruction is a compiler barrier. Why:
// docs/floating-point.md.
#pragma once

#include <cstdint>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__)) && !defined(__SSE_MATH__)
#define ENVFILTER_X87_FLOAT_MATH 1
#endif
#if defined(__GNUC__) && defined(__SSE_MATH__)
#define ENVFILTER_SSE_FLOAT_MATH 1
#endif
#if defined(__GNUC__) && defined(__aarch64__)
#define ENVFILTER_AARCH64_FLOAT_MATH 1
#endif
#if defined(__GNUC__) && defined(__arm__) && defined(__ARM_FP)
#define ENVFILTER_ARM32_FLOAT_MATH 1
#endif

class AudioFloatEnvironment {
public:
    AudioFloatEnvironment() noexcept {
#if defined(ENVFILTER_X87_FLOAT_MATH)
        __asm__ volatile("fnstcw %0" : "=m"(callerControlWord_) : : "memory");
        if (changesPrecision(callerControlWord_)) {
            const std::uint16_t single = callerControlWord_ & ~kPrecisionControl;
            __asm__ volatile("fldcw %0" : : "m"(single) : "memory");
        }
#endif
#if defined(ENVFILTER_SSE_FLOAT_MATH)
        __asm__ volatile("stmxcsr %0" : "=m"(callerMxcsr_) : : "memory");
        if (changesFlushing(callerMxcsr_)) {
            const std::uint32_t flushing = callerMxcsr_ | kFlushToZero | kDenormalsAreZero;
            __asm__ volatile("ldmxcsr %0" : : "m"(flushing) : "memory");
        }
#endif
#if defined(ENVFILTER_AARCH64_FLOAT_MATH)
        __asm__ volatile("mrs %0, fpcr" : "=r"(callerFpcr_) : : "memory");
        if ((callerFpcr_ & kFpcrFlushToZero) != 0) {
            const std::uint64_t ieee = callerFpcr_ & ~kFpcrFlushToZero;
            __asm__ volatile("msr fpcr, %0" : : "r"(ieee) : "memory");
        }
#endif
#if defined(ENVFILTER_ARM32_FLOAT_MATH)
        __asm__ volatile("vmrs %0, fpscr" : "=r"(callerFpscr_) : : "memory");
        if ((callerFpscr_ & kFpscrFlushToZero) != 0) {
            const std::uint32_t ieee = callerFpscr_ & ~kFpscrFlushToZero;
            __asm__ volatile("vmsr fpscr, %0" : : "r"(ieee) : "memory");
        }
#endif
    }

    ~AudioFloatEnvironment() {
#if defined(ENVFILTER_ARM32_FLOAT_MATH)
        if ((callerFpscr_ & kFpscrFlushToZero) != 0) {
            std::uint32_t fpscr = 0;
            __asm__ volatile("vmrs %0, fpscr" : "=r"(fpscr) : : "memory");
            fpscr |= kFpscrFlushToZero;
            __asm__ volatile("vmsr fpscr, %0" : : "r"(fpscr) : "memory");
        }
#endif
#if defined(ENVFILTER_AARCH64_FLOAT_MATH)
        if ((callerFpcr_ & kFpcrFlushToZero) != 0) {
            __asm__ volatile("msr fpcr, %0" : : "r"(callerFpcr_) : "memory");
        }
#endif
#if defined(ENVFILTER_SSE_FLOAT_MATH)
        if (changesFlushing(callerMxcsr_)) {
            __asm__ volatile("ldmxcsr %0" : : "m"(callerMxcsr_) : "memory");
        }
#endif
#if defined(ENVFILTER_X87_FLOAT_MATH)
        if (changesPrecision(callerControlWord_)) {
            __asm__ volatile("fldcw %0" : : "m"(callerControlWord_) : "memory");
        }
#endif
    }

    AudioFloatEnvironment(const AudioFloatEnvironment&) = delete;
    AudioFloatEnvironment& operator=(const AudioFloatEnvironment&) = delete;

    // x87 control word: bits 8 and 9 select the precision, 00 being single.
    static constexpr std::uint16_t kPrecisionControl = 0x0300;
    // MXCSR: bit 15 flushes subnormal results to zero, bit 6 reads subnormal operands as zero.
    static constexpr std::uint32_t kFlushToZero = 0x8000;
    static constexpr std::uint32_t kDenormalsAreZero = 0x0040;
    // FPCR: bit 24 flushes subnormal operands and results to zero.
    static constexpr std::uint64_t kFpcrFlushToZero = 0x1000000;
    // FPSCR (32-bit ARM): bit 24 likewise.
    static constexpr std::uint32_t kFpscrFlushToZero = 0x1000000;

private:
    // Whether the call must write the register: the caller's value lacks the call's mode.
    static constexpr bool changesPrecision(std::uint16_t controlWord) {
        return (controlWord & kPrecisionControl) != 0;
    }
    static constexpr bool changesFlushing(std::uint32_t mxcsr) {
        return (mxcsr & (kFlushToZero | kDenormalsAreZero)) != (kFlushToZero | kDenormalsAreZero);
    }

#if defined(ENVFILTER_X87_FLOAT_MATH)
    std::uint16_t callerControlWord_ = 0;
#endif
#if defined(ENVFILTER_SSE_FLOAT_MATH)
    std::uint32_t callerMxcsr_ = 0;
#endif
#if defined(ENVFILTER_AARCH64_FLOAT_MATH)
    std::uint64_t callerFpcr_ = 0;
#endif
#if defined(ENVFILTER_ARM32_FLOAT_MATH)
    std::uint32_t callerFpscr_ = 0;
#endif
};
