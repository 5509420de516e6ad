// The crossfade of BypassCrossfade. In a fade, a sample frame's dry share is position ÷
// fadeFrames after that frame's step and its wet share (fadeFrames − position) ÷ fadeFrames,
// each a single-precision quotient, and each output wet × wet share + dry × dry share.
//
// The fade gives the same bits in every build, whether or not the processor flushes subnormal
// values and on the x87 unit too (run at single precision, as the engine runs): a sample below
// 2^-100 in magnitude counts as 0, so that no product is tiny (each share is at least 2^-22), and
// a sum below 2^-126 (a sum of normal values that small is exact) becomes a zero of its sign,
// as flush-to-zero makes it. Far below anything audible, and only while a fade runs.
#include "dsp/bypass_crossfade.h"

#include <cmath>
#include <cstring>

#include "dsp/audio_float_environment.h"

namespace {

// A fade of more frames than this (about 20 s at 192 kHz) is no bypass switch: a rate beyond it
// takes this length.
constexpr std::uint32_t kLongestFade = 1u << 22;

void copyDry(const float* dry, float* wet, std::uint32_t frames) {
    if (dry != wet && frames > 0) {
        std::memmove(wet, dry, frames * sizeof(float));
    }
}

std::uint32_t magnitudeBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & 0x7FFFFFFFu;
}

constexpr std::uint32_t kQuietBits = 0x0D800000u;   // 2^-100
constexpr std::uint32_t kNormalBits = 0x00800000u;  // 2^-126

float heard(float sample) { return magnitudeBits(sample) < kQuietBits ? 0.0f : sample; }

float faded(float wet, float dry, float wetShare, float dryShare) {
    const float sum = heard(wet) * wetShare + heard(dry) * dryShare;
    return magnitudeBits(sum) < kNormalBits ? std::copysign(0.0f, sum) : sum;
}

}  // namespace

void BypassCrossfade::setSampleRate(double rate) {
    const double frames = std::round(rate * kFadeSeconds);
    fadeFrames_ = !(frames >= 1.0)                 ? 1u
                  : frames >= double(kLongestFade) ? kLongestFade
                                                   : static_cast<std::uint32_t>(frames);
    reset(target_);
}

void BypassCrossfade::reset(bool bypassed) {
    target_ = bypassed;
    position_ = bypassed ? fadeFrames_ : 0;
}

void BypassCrossfade::mix(const float* const* dry, float* const* wet, std::uint32_t channels,
                          std::uint32_t frames) {
    if (!target_ && position_ == 0) {
        return;
    }
    if (target_ && position_ == fadeFrames_) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            copyDry(dry[c], wet[c], frames);
        }
        return;
    }
    const AudioFloatEnvironment singlePrecision;
    const float length = static_cast<float>(fadeFrames_);
    std::uint32_t i = 0;
    for (; i < frames; ++i) {
        if (target_) {
            ++position_;
        } else {
            --position_;
        }
        if (position_ == 0 || position_ == fadeFrames_) {
            break;  // the fade is done at this frame, which is all wet or all dry
        }
        const float dryShare = static_cast<float>(position_) / length;
        const float wetShare = static_cast<float>(fadeFrames_ - position_) / length;
        for (std::uint32_t c = 0; c < channels; ++c) {
            wet[c][i] = faded(wet[c][i], dry[c][i], wetShare, dryShare);
        }
    }
    if (i < frames && position_ == fadeFrames_) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            copyDry(dry[c] + i, wet[c] + i, frames - i);
        }
    }
    // Done at an all-wet frame: the rest of the block stays as the effect made it; a switch back
    // to bypassed before the next call starts a new fade there.
}
