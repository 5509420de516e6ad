// The caller's floating-point control settings: the x87 control word and the control half of
// MXCSR (rounding, flush-to-zero, denormals-are-zero, exception masks) on x86, FPCR on AArch64,
// the control bits of FPSCR on 32-bit ARM. A plug-in may change them for the length of a call, but
// the host must find them as it left them.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace envtest {

struct FpControl {
    std::uint16_t x87 = 0;
    std::uint32_t mxcsr = 0;
    std::uint64_t fpcr = 0;

    bool operator==(const FpControl& other) const {
        return x87 == other.x87 && mxcsr == other.mxcsr && fpcr == other.fpcr;
    }
    bool operator!=(const FpControl& other) const { return !(*this == other); }
};

// MXCSR's low six bits are sticky exception flags that any arithmetic may raise: not control.
constexpr std::uint32_t kMxcsrControlBits = 0xFFC0u;
constexpr std::uint32_t kMxcsrFlushToZero = 0x8000u;
constexpr std::uint32_t kMxcsrDenormalsAreZero = 0x0040u;
// x87 precision control, bits 8 and 9: 00 single, 10 double, 11 extended.
constexpr std::uint16_t kX87PrecisionBits = 0x0300u;
constexpr std::uint16_t kX87Single = 0x0000u;
constexpr std::uint16_t kX87Double = 0x0200u;
constexpr std::uint16_t kX87Extended = 0x0300u;
// FPCR's (and FPSCR's) flush-to-zero bit, which flushes subnormal operands and results alike.
constexpr std::uint64_t kFpcrFlushToZero = 0x1000000u;
// FPSCR's control bits: exception enables, vector length and stride, rounding, FZ, DN, AHP (the
// rest are comparison and sticky exception flags that any arithmetic may change).
constexpr std::uint32_t kFpscrControlBits = 0x07FF9F00u;

inline FpControl readFpControl() {
    FpControl control;
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fnstcw %0" : "=m"(control.x87));
    control.mxcsr = _mm_getcsr() & kMxcsrControlBits;
#elif defined(__aarch64__)
    __asm__ volatile("mrs %0, fpcr" : "=r"(control.fpcr));
#elif defined(__arm__) && defined(__ARM_FP)
    std::uint32_t fpscr = 0;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(fpscr));
    control.fpcr = fpscr & kFpscrControlBits;
#endif
    return control;
}

inline void writeFpControl(const FpControl& control) {
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fldcw %0" : : "m"(control.x87));
    _mm_setcsr((_mm_getcsr() & ~kMxcsrControlBits) | (control.mxcsr & kMxcsrControlBits));
#elif defined(__aarch64__)
    __asm__ volatile("msr fpcr, %0" : : "r"(control.fpcr));
#elif defined(__arm__) && defined(__ARM_FP)
    std::uint32_t fpscr = 0;
    __asm__ volatile("vmrs %0, fpscr" : "=r"(fpscr));
    fpscr = (fpscr & ~kFpscrControlBits) |
            (static_cast<std::uint32_t>(control.fpcr) & kFpscrControlBits);
    __asm__ volatile("vmsr fpscr, %0" : : "r"(fpscr));
#else
    (void)control;
#endif
}

// `control` with the x87 precision bits of `precision` in place of its own (where there is an
// x87 unit).
inline FpControl withX87Precision(FpControl control, std::uint16_t precision) {
#if defined(__x86_64__) || defined(__i386__)
    control.x87 = static_cast<std::uint16_t>((control.x87 & ~kX87PrecisionBits) |
                                             (precision & kX87PrecisionBits));
#else
    (void)precision;
#endif
    return control;
}

// `control` with MXCSR's flush-to-zero and denormals-are-zero bits as in `flush`, in place of its
// own; on ARM, FPCR's (FPSCR's) flush-to-zero set where `flush` has either.
inline FpControl withFlushing(FpControl control, std::uint32_t flush) {
    flush &= kMxcsrFlushToZero | kMxcsrDenormalsAreZero;
#if defined(__x86_64__) || defined(__i386__)
    control.mxcsr = (control.mxcsr & ~(kMxcsrFlushToZero | kMxcsrDenormalsAreZero)) | flush;
#elif defined(__aarch64__) || defined(__arm__)
    control.fpcr = (control.fpcr & ~kFpcrFlushToZero) | (flush != 0 ? kFpcrFlushToZero : 0);
#endif
    return control;
}

}  // namespace envtest
