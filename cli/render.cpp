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

// Counts the samples that are NaN or infinite; with `tame`, makes them what a non-float file can
// hold: NaN 0, infinities full scale.
std::int64_t countNonFinite(float* samples, std::size_t count, bool tame) {
    std::int64_t found = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) {
            ++found;
            if (tame) {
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
std::int64_t renderStream(EffectSession& session, SoundReader& in, SoundWriter& out,
                          std::int32_t blockSize, bool tameNonFinite,
                          const ChunkObserver& observer) {
    constexpr int kSlots = 4;
    const std::int64_t chunk = chunkFramesFor(blockSize);
    const int channels = in.channels();
    const auto size = static_cast<std::size_t>(chunk);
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

    std::int64_t nonFinite = 0;  // the writer's
    std::mutex failureMutex;
    std::exception_ptr failure;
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
                const auto n = static_cast<std::size_t>(slot->frames);
                if (channels == 1) {
                    std::copy_n(slot->interleaved.data(), n, slot->inLeft.data());
                    std::copy_n(slot->interleaved.data(), n, slot->inRight.data());
                } else {
                    for (std::size_t i = 0; i < n; ++i) {
                        slot->inLeft[i] = slot->interleaved[2 * i];
                        slot->inRight[i] = slot->interleaved[2 * i + 1];
                    }
                }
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
                nonFinite += countNonFinite(slot->outLeft.data(), n, tameNonFinite);
                if (channels == 2) {
                    nonFinite += countNonFinite(slot->outRight.data(), n, tameNonFinite);
                }
                if (channels == 1) {
                    out.write(slot->outLeft.data(), slot->frames);
                } else {
                    for (std::size_t i = 0; i < n; ++i) {
                        slot->interleaved[2 * i] = slot->outLeft[i];
                        slot->interleaved[2 * i + 1] = slot->outRight[i];
                    }
                    out.write(slot->interleaved.data(), slot->frames);
                }
                if (observer) {
                    observer(StereoChunk{slot->inLeft.data(), slot->inRight.data(),
                                         slot->outLeft.data(), slot->outRight.data(),
                                         slot->frames});
                }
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
        for (std::size_t start = 0; start < n; start += static_cast<std::size_t>(blockSize)) {
            const auto length = static_cast<std::int32_t>(
                std::min<std::size_t>(static_cast<std::size_t>(blockSize), n - start));
            float* inputs[2] = {slot->inLeft.data() + start, slot->inRight.data() + start};
            float* outputs[2] = {slot->outLeft.data() + start, slot->outRight.data() + start};
            effect.processReplacing(inputs, outputs, length);
        }
        toWrite.push(slot);
        if (n == 0) {
            break;
        }
    }
    reader.join();
    writer.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return nonFinite;
}

RenderSummary renderFile(const std::shared_ptr<envhost::PluginLibrary>& library,
                         const EffectSettings& settings, const RenderRequest& request,
                         const ProgressCallback& progress) {
    SoundReader in(request.input);
    const std::string formatName =
        request.container.empty() ? request.output : "OUT." + request.container;
    const int format = widenForLength(outputFormat(formatName, in.format(), request.encoding,
                                                   in.channels(), in.sampleRate()),
                                      in.frames(), in.channels());

    EffectSession session(library);
    session.setSampleRate(static_cast<float>(in.sampleRate()));
    session.setBlockSize(request.blockSize);
    applySettings(session, settings);
    session.start();

    AtomicOutput output(request.output);
    refuseUnstreamable(output, format);
    SoundWriter out(output.writePath(), request.output, format, in.channels(),
                    in.sampleRate());

    std::unique_ptr<SignalPicture> picture;
    if (!request.plotPath.empty()) {
        picture = std::make_unique<SignalPicture>(in.frames(), in.sampleRate());
    }
    const int encoding = format & SF_FORMAT_SUBMASK;
    const bool floatFile = encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
    std::int64_t done = 0;
    const std::int64_t nonFinite = renderStream(
        session, in, out, request.blockSize, !floatFile, [&](const StereoChunk& chunk) {
        if (picture) {
            picture->add(chunk);
        }
        done += chunk.frames;
        if (progress) {
            progress(done, in.frames());
        }
    });
    session.stop();
    out.close();

    // The picture first: a picture that cannot be written leaves no output either.
    if (picture) {
        picture->finish();
        writePlot(*picture, request.plotLabels, request.plotPath);
    }
    output.commit();
    // Audio of unknown length went into RF64, which libsndfile turned into a WAV (in its
    // extensible form) if it fitted.
    const bool widened = in.frames() < 0 && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
    const int written =
        widened && widenForLength(SF_FORMAT_WAV | (format & ~SF_FORMAT_TYPEMASK), done,
                                  in.channels()) != format
            ? SF_FORMAT_WAVEX | (format & ~SF_FORMAT_TYPEMASK)
            : format;
    return RenderSummary{done, nonFinite, in.channels(), in.sampleRate(), written};
}

std::string nonFiniteWarning(const std::string& output, const RenderSummary& summary) {
    if (summary.nonFinite == 0) {
        return std::string();
    }
    const int encoding = summary.format & SF_FORMAT_SUBMASK;
    const bool floatFile = encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
    return output + ": the effect gave " + std::to_string(summary.nonFinite) +
           " samples that are not numbers or infinite" +
           (floatFile ? std::string(", written as they are")
                      : std::string("; written as 0 (NaN) and full scale (infinity)"));
}

}  // namespace envcli
