// Streaming a sound file through the effect a chunk at a time, on three threads.
#include "cli/render/stream.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "cli/audio/sound_file.h"
#include "cli/render/block_loop.h"
#include "cli/session/effect_session.h"

namespace envcli {

std::int64_t chunkFramesFor(std::int32_t blockSize) {
    constexpr std::int64_t kTarget = 8192;
    return blockSize * std::max<std::int64_t>(1, kTarget / blockSize);
}

namespace {

// One chunk of audio on its way through the three stages: read, processed, written.
struct Slot {
    std::vector<float> interleaved;
    std::vector<float> inLeft, inRight, outLeft, outRight;
    std::int64_t frames = 0;  // 0: the end of the file
};

// A hand-over between two stages. Closing it (on a failure anywhere) wakes and stops both sides.
class SlotQueue {
public:
    void push(Slot* slot) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_.push_back(slot);
        }
        ready_.notify_one();
    }
    // Null once closed.
    Slot* pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !slots_.empty(); });
        if (closed_) {
            return nullptr;
        }
        Slot* slot = slots_.front();
        slots_.pop_front();
        return slot;
    }
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Slot*> slots_;
    bool closed_ = false;
};

std::int64_t countNonFinite(const float* samples, std::size_t count) {
    std::int64_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        found += !std::isfinite(samples[i]);
    }
    return found;
}

// Counts the samples that are NaN or infinite; with `tame`, makes them what a non-float file can
// hold: NaN 0, infinities full scale. `raised` counts the infinities made +1, which the writer
// then counts as clipped too.
std::int64_t countNonFinite(float* samples, std::size_t count, bool tame, std::int64_t& raised) {
    std::int64_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) {
            ++found;
            if (tame) {
                raised += samples[i] > 0.0f;
                samples[i] = std::isnan(samples[i]) ? 0.0f : (samples[i] > 0.0f ? 1.0f : -1.0f);
            }
        }
    }
    return found;
}

// Every slot sized for a chunk of `frames` frames of `channels` channels, and all of them free.
void prepareSlots(std::vector<Slot>& slots, std::int64_t frames, int channels, SlotQueue& free) {
    const auto size = static_cast<std::size_t>(frames);
    for (Slot& slot : slots) {
        slot.interleaved.resize(size * static_cast<std::size_t>(channels));
        slot.inLeft.resize(size);
        slot.inRight.resize(size);
        slot.outLeft.resize(size);
        slot.outRight.resize(size);
        free.push(&slot);
    }
}

// The next chunk of `in` into the slot, split into the effect's two inputs (a mono file feeds
// both). Gives the count of its samples that are NaN or infinite.
std::int64_t readChunk(SoundReader& in, std::int64_t chunk, Slot& slot) {
    const int channels = in.channels();
    slot.frames = in.read(slot.interleaved.data(), chunk);
    const auto n = static_cast<std::size_t>(slot.frames);
    const std::int64_t nonFinite =
        countNonFinite(slot.interleaved.data(), n * static_cast<std::size_t>(channels));
    if (channels == 1) {
        std::copy_n(slot.interleaved.data(), n, slot.inLeft.data());
        std::copy_n(slot.interleaved.data(), n, slot.inRight.data());
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            slot.inLeft[i] = slot.interleaved[2 * i];
            slot.inRight[i] = slot.interleaved[2 * i + 1];
        }
    }
    return nonFinite;
}

// The slot's outputs mixed with the dry input (--mix), tamed where the encoding asks, and
// written: both channels for a stereo file, the left one for mono. Gives the count of output
// samples that were NaN or infinite.
std::int64_t writeChunk(SoundWriter& out, int channels, const StreamSettings& settings, Slot& slot,
                        std::int64_t& raised) {
    const auto n = static_cast<std::size_t>(slot.frames);
    // The interleaved buffer still holds the input as read: the dry signal.
    const auto stride = static_cast<std::size_t>(channels);
    mixInto(slot.outLeft.data(), slot.interleaved.data(), stride, n, settings.wet);
    std::int64_t nonFinite = countNonFinite(slot.outLeft.data(), n, settings.tameNonFinite, raised);
    if (channels == 2) {
        mixInto(slot.outRight.data(), slot.interleaved.data() + 1, stride, n, settings.wet);
        nonFinite += countNonFinite(slot.outRight.data(), n, settings.tameNonFinite, raised);
    }
    if (channels == 1) {
        out.write(slot.outLeft.data(), slot.frames);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            slot.interleaved[2 * i] = slot.outLeft[i];
            slot.interleaved[2 * i + 1] = slot.outRight[i];
        }
        out.write(slot.interleaved.data(), slot.frames);
    }
    return nonFinite;
}

// The first failure of any stage; it closes every queue, so that all three stages stop.
class FirstFailure {
public:
    explicit FirstFailure(std::initializer_list<SlotQueue*> queues) : queues_(queues) {}
    void set(std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) {
                failure_ = std::move(error);
            }
        }
        for (SlotQueue* queue : queues_) {
            queue->close();
        }
    }
    void rethrowIfAny() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    std::vector<SlotQueue*> queues_;
    std::mutex mutex_;
    std::exception_ptr failure_;
};

StereoBuffers buffersOf(Slot& slot) {
    return StereoBuffers{slot.inLeft.data(), slot.inRight.data(), slot.outLeft.data(),
                         slot.outRight.data()};
}

}  // namespace

// Reading and decoding, the effect, and encoding and writing run on three threads, so that a
// render takes about as long as the slowest of them rather than all three added up. The effect
// runs on the calling thread only, and sees the blocks in order; a few chunks are in flight at a
// time, so memory stays flat.
StreamCounts renderStream(EffectSession& session, SoundReader& in, SoundWriter& out,
                          const StreamSettings& settings, const ChunkObserver& observer) {
    constexpr int kSlots = 4;
    const std::int64_t chunk = chunkFramesFor(settings.blockSize);
    const int channels = in.channels();
    std::vector<Slot> slots(kSlots);
    SlotQueue free, toProcess, toWrite;
    prepareSlots(slots, chunk, channels, free);
    FirstFailure failure{&free, &toProcess, &toWrite};

    std::int64_t inputNonFinite = 0;  // the reader's
    std::int64_t nonFinite = 0;       // the writer's
    std::int64_t raised = 0;          // the writer's: infinities written as +1
    std::thread reader([&] {
        try {
            for (Slot* slot = free.pop(); slot != nullptr; slot = free.pop()) {
                inputNonFinite += readChunk(in, chunk, *slot);
                const bool last = slot->frames == 0;  // read before the slot is handed on
                toProcess.push(slot);
                if (last) {
                    return;
                }
            }
        } catch (...) {
            failure.set(std::current_exception());
        }
    });
    std::thread writer([&] {
        try {
            for (Slot* slot = toWrite.pop(); slot != nullptr && slot->frames != 0;
                 slot = toWrite.pop()) {
                nonFinite += writeChunk(out, channels, settings, *slot, raised);
                if (observer) {
                    observer(StereoChunk{slot->inLeft.data(), slot->inRight.data(),
                                         slot->outLeft.data(), slot->outRight.data(),
                                         slot->frames});
                }
                free.push(slot);
            }
        } catch (...) {
            failure.set(std::current_exception());
        }
    });

    for (Slot* slot = toProcess.pop(); slot != nullptr; slot = toProcess.pop()) {
        const auto frames = static_cast<std::size_t>(slot->frames);
        processInBlocks(session, buffersOf(*slot), frames, settings.blockSize);
        // Once handed on, the slot is the writer's and then the reader's again: not read here.
        toWrite.push(slot);
        if (frames == 0) {
            break;
        }
    }
    reader.join();
    writer.join();
    failure.rethrowIfAny();
    return StreamCounts{inputNonFinite, nonFinite, raised};
}

void mixInto(float* wetSignal, const float* dry, std::size_t dryStride, std::size_t frames,
             float wet) {
    if (wet == 1.0f) {
        return;
    }
    if (wet == 0.0f) {
        for (std::size_t i = 0; i < frames; ++i) {
            wetSignal[i] = dry[i * dryStride];
        }
        return;
    }
    const float dryGain = 1.0f - wet;
    for (std::size_t i = 0; i < frames; ++i) {
        wetSignal[i] = dry[i * dryStride] * dryGain + wetSignal[i] * wet;
    }
}

}  // namespace envcli
