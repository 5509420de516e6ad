// How the engine runs a stretch of sample frames under its flush policy: once, Plain, where the
// hardware flushes; Watching and, where a small value came up, again Flushing, where the engine
// flushes in software (dsp/flush_policies.h). For dsp/engine.cpp alone.
#pragma once

#include <cstdint>

#include "dsp/engine_lanes.h"
#include "dsp/flush_policies.h"

namespace {

// Sample frames whose table indices are worked out together, ahead of the sample frames
// themselves, and that a stretch runner runs together.
constexpr std::int32_t kStretch = 64;

// run() computes sample frames first to first + count − 1 of a block (count at most kStretch)
// from the running state `s`, with frame(f, j, i): frame i, frame j of its stretch, under the
// policy f, returning both channels' outputs; Output::put meets each with the host's output
// sample. The runner is made from, and keep() gives back, what it carries from one audio call
// to the next.
#if !defined(ENVFILTER_SOFTWARE_FLUSH)
class StretchRunner {
public:
    explicit StretchRunner(bool) {}

    template <typename Output, typename Frame>
    ENGINE_INLINE void run(RunningState&, const Frame& frame, std::int32_t first,
                           std::int32_t count, float* outLeft, float* outRight) {
        Plain plain;
        for (std::int32_t j = 0; j < count; ++j) {
            const std::int32_t i = first + j;
            const Lanes y = frame(plain, j, i);
            outLeft[i] = Output::put(outLeft[i], y[0]);
            outRight[i] = Output::put(outRight[i], y[1]);
        }
    }

    ENGINE_INLINE void keep(bool&) const {}
};
#else
class StretchRunner {
public:
    // Whether the next stretch goes straight to Flushing.
    explicit StretchRunner(bool flushNext) : flushNext_(flushNext) {}

    // The stretch Watching, into outputs of its own; again Flushing, from the same state, where a
    // marked value came out small. The host's outputs are written once it is decided, so that
    // inputs that are also the outputs are still there for the second run. A stretch after a
    // flushed one that still met small values goes straight to Flushing, as the marks' argument
    // needs (docs/floating-point.md).
    template <typename Output, typename Frame>
    ENGINE_INLINE void run(RunningState& s, const Frame& frame, std::int32_t first,
                           std::int32_t count, float* outLeft, float* outRight) {
        float yLeft[kStretch];
        float yRight[kStretch];
        bool flush = flushNext_;
        if (!flush) {
            const RunningState before = s;
            Watching watching;
            for (std::int32_t j = 0; j < count; ++j) {
                const Lanes y = frame(watching, j, first + j);
                yLeft[j] = y[0];
                yRight[j] = y[1];
            }
            flush = watching.sawSmall();
            if (flush) {
                s = before;
            }
        }
        if (flush) {
            Flushing flushing;
            for (std::int32_t j = 0; j < count; ++j) {
                const Lanes y = frame(flushing, j, first + j);
                yLeft[j] = y[0];
                yRight[j] = y[1];
            }
            flushNext_ = flushing.marks.sawSmall();
        }
        for (std::int32_t j = 0; j < count; ++j) {
            const std::int32_t i = first + j;
            outLeft[i] = Output::put(outLeft[i], yLeft[j]);
            outRight[i] = Output::put(outRight[i], yRight[j]);
        }
    }

    ENGINE_INLINE void keep(bool& flushNext) const { flushNext = flushNext_; }

private:
    bool flushNext_;
};
#endif

}  // namespace
