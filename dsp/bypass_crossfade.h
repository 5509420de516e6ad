// BypassCrossfade: a host-driven bypass without a click. It mixes a block of the effect's output
// (wet) with the block's input (dry): while the effect is enabled and no fade runs it leaves the
// wet output as it is, bit for bit; once bypassed and the fade done it copies the dry input into
// the output, bit for bit (a copy: no arithmetic, so no flush of subnormal values); in between
// it crossfades linearly over kFadeSeconds, and a switch in mid-fade turns back from where the
// fade stands. The caller keeps the effect running throughout, so that switching back is smooth.
//
// Plain data and the standard library only: no allocation, no lock, no system call.
#pragma once

#include <cstdint>

class BypassCrossfade {
public:
    // The length of a switch, at any sample rate: rounded to whole sample frames, at least one.
    static constexpr double kFadeSeconds = 0.01;

    // Not beside mix(): the fade's length in frames for this rate (a rate that is not a positive
    // number gives the shortest, one frame). A fade that was running is finished at once.
    void setSampleRate(double rate);
    // Not beside mix(): the state at once, without a fade.
    void reset(bool bypassed);
    // The audio thread, between mix() calls (or not beside mix()): the state to fade to.
    void setBypassed(bool bypassed) { target_ = bypassed; }

    bool bypassed() const { return target_; }
    // Whether the next mix() leaves the wet output as it is (enabled, no fade running), so that
    // the caller need not keep the dry input for it.
    bool wetOnly() const { return !target_ && position_ == 0; }
    std::uint32_t fadeFrames() const { return fadeFrames_; }

    // The audio thread: wet[c][0..frames) becomes the mix of itself and dry[c][0..frames) for
    // each of `channels` channels, the fade moving one step per sample frame. A dry buffer may be
    // its own wet buffer. No allocation, no lock.
    void mix(const float* const* dry, float* const* wet, std::uint32_t channels,
             std::uint32_t frames);

private:
    std::uint32_t fadeFrames_ = 1;
    std::uint32_t position_ = 0;  // 0: all wet; fadeFrames_: all dry
    bool target_ = false;         // bypassed
};
