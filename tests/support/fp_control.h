// The caller's floating-point control settings: the x87 control word and the control half of
// MXCSR (rounding, flush-to-zero, denormals-are-zero, exception masks). A plug-in may change them
// for the length of a call, but the host must find them as it left them.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace envtest {

struct FpControl {
    std::uint16_t x87 = 0;
    std::uint32_t mxcsr = 0;

    bool operator==(const FpControl& other) const {
        return x87 == other.x87 && mxcsr == other.mxcsr;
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

inline FpControl readFpControl() {
    FpControl control;
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fnstcw %0" : "=m"(control.x87));
    control.mxcsr = _mm_getcsr() & kMxcsrControlBits;
#endif
    return control;
}

inline void writeFpControl(const FpControl& control) {
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fldcw %0" : : "m"(control.x87));
    _mm_setcsr((_mm_getcsr() & ~kMxcsrControlBits) | (control.mxcsr & kMxcsrControlBits));
#else
    (void)control;
#endif
}

// `control` with the x87 precision bits of `precision` in place of its own.
inline FpControl withX87Precision(FpControl control, std::uint16_t precision) {
    control.x87 = static_cast<std::uint16_t>((control.x87 & ~kX87PrecisionBits) |
                                             (precision & kX87PrecisionBits));
    return control;
}

}  // namespace envtest
