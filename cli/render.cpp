/*
 * Renders an audio file through an effect into a new file, optionally with a picture of the
 * signal. renderFile settles the output format, starts the session, opens the output and calls
 * renderStream, which passes a fixed set of buffers round a ring of three queues: free, to
 * process, to write. A chunk of zero frames travels the same way and ends each stage in turn,
 * while a failure in the reader or the writer closes all the queues. Only when both threads are
 * joined are the counts read and the output committed.
 */
#include "cli/render.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <cstring>
#include <vector>

#include "cli/atomic_output.h"
#include "cli/audio_format.h"
#include "cli/effect_session.h"
#include "cli/effect_settings.h"
#include "cli/errors.h"
#include "cli/plot.h"
#include "cli/spectrogram.h"
#include "cli/sound_file.h"

namespace envcli {

// Rounds 8192 down to whole blocks, but never below one block: 512 gives 8192, 3000 gives 6000 and
// 10000 gives 10000. Only the end of the file can then leave a short block. The block size must
// not be zero, since it divides.
std::int64_t chunkFramesFor(std::int32_t blockSize) {
    constexpr std::int64_t kTarget = 8192;
    return blockSize * std::max<std::int64_t>(1, kTarget / blockSize);
}

namespace {

// One chunk of audio on its way through the three stages: read, processed, written.
struct Slot {
    // Holds the input until the writer has mixed it in, then is reused to interleave a stereo
    // output.
    std::vector<float> interleaved;
    std::vector<float> inLeft, inRight, outLeft, outRight;
    std::int64_t frames = 0;  // 0: the end of the file
};

// A hand-over between two stages. Closing it (on a failure anywhere) wakes and stops both sides.
class SlotQueue {
public:
    // Never blocks and sets no limit on length; what bounds the queues is the fixed number of
    // slots in circulation. Whoever pushes a slot gives it up and must not touch it afterwards.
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
        // The condition is checked again on every wake-up, so a spurious one, or a push made
        // before the wait began, does no harm.
        ready_.wait(lock, [&] { return closed_ || !slots_.empty(); });
        // Closing wins over slots still queued: after a failure the remaining chunks are dropped,
        // not finished.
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
        // Wakes every waiter, as none of them will get another slot.
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Slot*> slots_;
    bool closed_ = false;
};

// The read-only form, for input that must reach the effect unchanged.
std::int64_t countNonFinite(const float* samples, std::size_t count) {
    std::int64_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        found += !std::isfinite(samples[i]);
    }
    return found;
}

// Counts the samples that are NaN or infinite; with `tame`, makes them what a non-float file can
// hold: NaN 0, infinities full scale.
std::int64_t countNonFinite(float* samples, std::size_t count, bool tame) {
    std::int64_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) {
            ++found;
            if (tame) {
                // NaN is tested first because it compares false with everything and would
                // otherwise come out as -1.
                samples[i] = std::isnan(samples[i]) ? 0.0f : (samples[i] > 0.0f ? 1.0f : -1.0f);
            }
        }
    }
    return found;
}

}  // namespace

// Reading and decoding, the effect, and encoding and writing run on three threads, so that a
// render takes about as long as the slowest of them rather than all three added up. The effect
// runs on the calling thread only, and sees the blocks in order; a few chunks are in flight at a
// time, so memory stays flat.
StreamCounts renderStream(EffectSession& session, SoundReader& in, SoundWriter& out,
                          const StreamSettings& settings, const ChunkObserver& observer) {
    const std::int32_t blockSize = settings.blockSize;
    constexpr int kSlots = 4;
    const std::int64_t chunk = chunkFramesFor(blockSize);
    const int channels = in.channels();
    const auto size = static_cast<std::size_t>(chunk);
    // The vector is never resized after this, so the pointers held in the queues stay valid. Slots
    // are allocated once here and reused for the whole file.
    std::vector<Slot> slots(kSlots);
    SlotQueue free, toProcess, toWrite;
    for (Slot& slot : slots) {
        slot.interleaved.resize(size * static_cast<std::size_t>(channels));
        slot.inLeft.resize(size);
        slot.inRight.resize(size);
        slot.outLeft.resize(size);
        slot.outRight.resize(size);
        free.push(&slot);
    }

    // Each count is touched by one thread alone and read after the joins, so neither needs a lock.
    std::int64_t inputNonFinite = 0;  // the reader's
    std::int64_t nonFinite = 0;       // the writer's
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Keeps the first error only, since later ones may just follow from it. Closing all three
    // queues releases a stage wherever it waits, including the effect loop on the calling thread;
    // without that the joins could hang.
    auto fail = [&](std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) {
                failure = error;
            }
        }
        free.close();
        toProcess.close();
        toWrite.close();
    };

    std::thread reader([&] {
        try {
            for (;;) {
                Slot* slot = free.pop();
                if (slot == nullptr) {
                    return;
                }
                slot->frames = in.read(slot->interleaved.data(), chunk);
                // Copied out of the slot because the slot belongs to the next stage once pushed,
                // and the test for the end comes after that.
                const auto n = static_cast<std::size_t>(slot->frames);
                // Counted before the channels are split, so a mono sample fed to both inputs
                // counts once.
                inputNonFinite += countNonFinite(slot->interleaved.data(),
                                                 n * static_cast<std::size_t>(channels));
                if (channels == 1) {
                    std::copy_n(slot->interleaved.data(), n, slot->inLeft.data());
                    std::copy_n(slot->interleaved.data(), n, slot->inRight.data());
                } else {
                    for (std::size_t i = 0; i < n; ++i) {
                        slot->inLeft[i] = slot->interleaved[2 * i];
                        slot->inRight[i] = slot->interleaved[2 * i + 1];
                    }
                }
                // The empty chunk is pushed too: it is the end marker the later stages wait for.
                toProcess.push(slot);
                if (n == 0) {
                    return;
                }
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });

    std::thread writer([&] {
        try {
            for (;;) {
                Slot* slot = toWrite.pop();
                if (slot == nullptr || slot->frames == 0) {
                    return;
                }
                const auto n = static_cast<std::size_t>(slot->frames);
                // The interleaved buffer still holds the input as read: the dry signal.
                const auto stride = static_cast<std::size_t>(channels);
                // Mixing comes before counting and taming, so the count describes what is written,
                // and a NaN that the dry signal brings in is caught as well.
                mixInto(slot->outLeft.data(), slot->interleaved.data(), stride, n, settings.wet);
                nonFinite += countNonFinite(slot->outLeft.data(), n, settings.tameNonFinite);
                if (channels == 2) {
                    mixInto(slot->outRight.data(), slot->interleaved.data() + 1, stride, n,
                            settings.wet);
                    nonFinite += countNonFinite(slot->outRight.data(), n, settings.tameNonFinite);
                }
                if (channels == 1) {
                    out.write(slot->outLeft.data(), slot->frames);
                } else {
                    // Overwrites the dry signal, which is why both channels must be mixed before
                    // this loop.
                    for (std::size_t i = 0; i < n; ++i) {
                        slot->interleaved[2 * i] = slot->outLeft[i];
                        slot->interleaved[2 * i + 1] = slot->outRight[i];
                    }
                    out.write(slot->interleaved.data(), slot->frames);
                }
                // Runs on the writer thread, in file order. The input is taken from the split
                // buffers, as the interleaved one may hold the output by now.
                if (observer) {
                    observer(StereoChunk{slot->inLeft.data(), slot->inRight.data(),
                                         slot->outLeft.data(), slot->outRight.data(),
                                         slot->frames});
                }
                // Comes last: from here the reader may refill the slot, so the observer must not
                // keep the chunk's pointers.
                free.push(slot);
            }
        } catch (...) {
            fail(std::current_exception());
        }
    });

    envhost::PluginInstance& effect = session.instance();
    for (;;) {
        Slot* slot = toProcess.pop();
        if (slot == nullptr) {
            break;
        }
        const auto n = static_cast<std::size_t>(slot->frames);
        // A last chunk of 1100 frames at a block size of 512 goes through as 512, 512 and 76.
        for (std::size_t start = 0; start < n; start += static_cast<std::size_t>(blockSize)) {
            const auto length = static_cast<std::int32_t>(
                std::min<std::size_t>(static_cast<std::size_t>(blockSize), n - start));
            float* inputs[2] = {slot->inLeft.data() + start, slot->inRight.data() + start};
            float* outputs[2] = {slot->outLeft.data() + start, slot->outRight.data() + start};
            effect.processReplacing(inputs, outputs, length);
        }
        // Pushed before the end test so that the writer gets the end marker too; otherwise it
        // would wait forever and the join below with it.
        toWrite.push(slot);
        if (n == 0) {
            break;
        }
    }
    // Both threads use this function's locals by reference, so they must have ended before it
    // returns or throws. The joins also make the failure and the counts readable without a lock.
    reader.join();
    writer.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return StreamCounts{inputNonFinite, nonFinite};
}

// Works in place: the effect's output comes in through wetSignal and the mix replaces it. The
// stride picks one channel out of interleaved input, 2 for stereo and 1 for mono.
void mixInto(float* wetSignal, const float* dry, std::size_t dryStride, std::size_t frames,
             float wet) {
    if (wet == 1.0f) {
        return;
    }
    // A plain copy rather than a multiplication by zero, because NaN or infinity times zero is NaN
    // and would leak from the effect into a fully dry output.
    if (wet == 0.0f) {
        for (std::size_t i = 0; i < frames; ++i) {
            wetSignal[i] = dry[i * dryStride];
        }
        return;
    }
    // With wet 0.25, a dry 0.8 and a wet 0.4 give 0.8 * 0.75 + 0.4 * 0.25 = 0.7.
    const float dryGain = 1.0f - wet;
    for (std::size_t i = 0; i < frames; ++i) {
        wetSignal[i] = dry[i * dryStride] * dryGain + wetSignal[i] * wet;
    }
}

namespace {

// What OUT is written as: container and encoding, size, --quality, the input's strings.
SoundFormat chooseOutputFormat(const RenderRequest& request, const SoundReader& in) {
    const int chosen = outputFormat(request.output, request.extension, in.format(),
                                    request.encoding, in.channels(), in.sampleRate());
    // Tested on the format finally chosen, which may come from the input or the output's name and
    // not just from the options.
    if (request.quality && !takesQuality(chosen)) {
        throw usageError(request.output + ": --quality is for Vorbis, Opus and MP3 outputs, not " +
                         describeFormat(chosen));
    }
    const SizedFormat sized = widenForLength(chosen, in.frames(), in.channels());
    return SoundFormat{sized.format,      in.channels(),   in.sampleRate(),
                       sized.rf64MayBecomeWav, request.quality, in.strings()};
}

// What the file holds once closed: audio of unknown length went into RF64, which libsndfile
// turns into a WAV (in its extensible form) when it fits.
int writtenFormat(const SoundFormat& format, std::int64_t frames) {
    // Keeps the encoding and byte order and drops the container, so the same audio can be sized
    // again as a WAV, now with the frames really written.
    const int rest = format.format & ~SF_FORMAT_TYPEMASK;
    if (format.rf64MayBecomeWav &&
        (widenForLength(SF_FORMAT_WAV | rest, frames, format.channels).format &
         SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
        return SF_FORMAT_WAVEX | rest;
    }
    return format.format;
}

// The mask leaves the sample encoding alone, so the answer does not depend on the container.
bool floatEncoding(int format) {
    const int encoding = format & SF_FORMAT_SUBMASK;
    return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
}

}  // namespace

RenderSummary renderFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                         const EffectSettings& settings, const RenderRequest& request,
                         const ProgressCallback& progress) {
    // Opened first, because the output format and the session's sample rate both come from the
    // input.
    SoundReader in(request.input);
    const SoundFormat format = chooseOutputFormat(request, in);

    EffectSession session(library);
    session.setSampleRate(static_cast<float>(in.sampleRate()));
    session.setBlockSize(request.blockSize);
    // The rate, block size and settings are all in place before processing starts.
    applySettings(session, settings);
    session.start();

    AtomicOutput output(request.output);
    refuseUnstreamable(output, format.format);
    SoundWriter out(output.writePath(), request.output, format);

    std::unique_ptr<SignalPicture> picture;
    if (!request.plotPath.empty()) {
        picture = std::make_unique<SignalPicture>(in.frames(), in.sampleRate());
    }
    StreamSettings stream;
    stream.blockSize = request.blockSize;
    // Every encoding but float and double is tamed, compressed ones included.
    stream.tameNonFinite = !floatEncoding(format.format);
    stream.wet = request.wet;
    const std::int64_t total = in.frames();  // -1: unknown
    std::int64_t done = 0;
    // The callback runs on the writer thread, so the progress callback does too. This thread reads
    // the frame count and the picture only after renderStream has joined that thread.
    const StreamCounts counts =
        renderStream(session, in, out, stream, [&](const StereoChunk& chunk) {
            if (picture) {
                picture->add(chunk);
            }
            done += chunk.frames;
            if (progress) {
                progress(done, total);
            }
        });
    session.stop();
    // Closed before the commit, so that the file is complete when it is put in place.
    out.close();

    // The picture first: a picture that cannot be written leaves no output either.
    if (picture) {
        picture->finish();
        writePlot(*picture, request.plotLabels, request.plotPath);
    }
    output.commit();
    // Reports the frames counted while writing, since the input's own length may be unknown (-1).
    return RenderSummary{done,          counts.outputNonFinite, in.channels(), in.sampleRate(),
                         writtenFormat(format, done),  counts.inputNonFinite, request.input};
}

// Non-finite input takes precedence, as the effect may merely have passed it on; the effect is
// named as the source only when the input was finite. The note on how such samples were written is
// left out when the output has none.
std::string nonFiniteWarning(const std::string& output, const RenderSummary& summary) {
    if (summary.nonFinite == 0 && summary.inputNonFinite == 0) {
        return std::string();
    }
    const std::string written =
        floatEncoding(summary.format) ? std::string("written as they are")
                                      : std::string("written as 0 (NaN) and full scale (infinity)");
    if (summary.inputNonFinite > 0) {
        return summary.input + ": the input holds " + std::to_string(summary.inputNonFinite) +
               " samples that are not numbers or infinite, given to the effect as they are; " +
               output + " has " + std::to_string(summary.nonFinite) + " such samples" +
               (summary.nonFinite > 0 ? ", " + written : std::string());
    }
    return output + ": the effect gave " + std::to_string(summary.nonFinite) +
           " samples that are not numbers or infinite; " + written;
}

}  // namespace envcli
