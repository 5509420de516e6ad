// What the picture of a render shows, gathered while the audio streams past.
#include "cli/picture/spectrogram.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cli/picture/fft_planner.h"

namespace envcli {

namespace {

// About a tenth of a second: fine enough in time for single notes, in frequency for a bass line.
int fftSizeFor(double sampleRate) {
    int size = 256;
    while (size < sampleRate / 11.0) {
        size *= 2;
    }
    return size;
}

// The span of the grid at first when the length is not known: a frame a column. Each fold
// doubles it, so that the audio always fills more than half the grid: the picture of audio of
// unknown length has at least half the resolution in time of one whose length is known.
constexpr std::int64_t kFirstSpan = SignalPicture::kColumns;

}  // namespace

SignalPicture::SignalPicture(std::int64_t totalFrames, int sampleRate)
    : lengthKnown_(totalFrames > 0),
      totalFrames_(totalFrames > 0 ? totalFrames : kFirstSpan),
      sampleRate_(sampleRate),
      highestHz_(std::min(20000.0, sampleRate / 2.0)),
      hop_(std::clamp<std::int64_t>(totalFrames_ / kColumns, 1, fftSizeFor(sampleRate) / 4)),
      inputPeak_(kColumns, 0.0f),
      outputPeak_(kColumns, 0.0f),
      input_(*this, fftSizeFor(sampleRate)),
      output_(*this, fftSizeFor(sampleRate)) {}

SignalPicture::~SignalPicture() = default;

double SignalPicture::rowHz(double row) const {
    return kLowestHz * std::pow(highestHz_ / kLowestHz, row / kRows);
}

int SignalPicture::columnOf(std::int64_t frame) const {
    const std::int64_t column = frame * kColumns / totalFrames_;
    return static_cast<int>(std::clamp<std::int64_t>(column, 0, kColumns - 1));
}

std::int64_t SignalPicture::analysisEnd() const {
    if (finished_) {
        // Audio shorter than its stated length ends the analyses where it ends.
        return lengthKnown_ ? std::min(totalFrames_, position_) : position_;
    }
    return lengthKnown_ ? totalFrames_ : INT64_MAX;
}

void SignalPicture::fold() {
    for (int c = 0; c < kColumns; ++c) {
        const auto to = static_cast<std::size_t>(c);
        if (c < kColumns / 2) {
            inputPeak_[to] = std::max(inputPeak_[2 * to], inputPeak_[2 * to + 1]);
            outputPeak_[to] = std::max(outputPeak_[2 * to], outputPeak_[2 * to + 1]);
        } else {
            inputPeak_[to] = outputPeak_[to] = 0.0f;
        }
    }
    input_.fold();
    output_.fold();
    totalFrames_ *= 2;
    hop_ = std::clamp<std::int64_t>(totalFrames_ / kColumns, 1, fftSizeFor(sampleRate_) / 4);
}

void SignalPicture::add(const StereoChunk& chunk) {
    const auto n = static_cast<std::size_t>(chunk.frames);
    inputMix_.resize(n);
    outputMix_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        while (!lengthKnown_ && position_ + static_cast<std::int64_t>(i) >= totalFrames_) {
            fold();
        }
        const int column = columnOf(position_ + static_cast<std::int64_t>(i));
        const auto c = static_cast<std::size_t>(column);
        const float in = std::max(std::fabs(chunk.inLeft[i]), std::fabs(chunk.inRight[i]));
        const float out = std::max(std::fabs(chunk.outLeft[i]), std::fabs(chunk.outRight[i]));
        inputPeak_[c] = std::max(inputPeak_[c], in);
        outputPeak_[c] = std::max(outputPeak_[c], out);
        inputMix_[i] = 0.5f * (chunk.inLeft[i] + chunk.inRight[i]);
        outputMix_[i] = 0.5f * (chunk.outLeft[i] + chunk.outRight[i]);
    }
    position_ += chunk.frames;
    input_.push(inputMix_.data(), chunk.frames);
    output_.push(outputMix_.data(), chunk.frames);
}

void SignalPicture::finish() {
    finished_ = true;
    input_.flush();
    output_.flush();
    if (!lengthKnown_ || position_ < totalFrames_) {
        // The audio filled the left part of the grid (more than half of it, once it folded; any
        // part of it, when less came than the stated length): stretch that part over the whole
        // width, so the picture spans exactly what came.
        const std::int64_t used = std::clamp<std::int64_t>(
            (position_ * kColumns + totalFrames_ - 1) / totalFrames_, 1, kColumns);
        const auto stretch = [&](std::vector<float>& values) {
            const std::vector<float> old = values;
            for (int c = 0; c < kColumns; ++c) {
                values[static_cast<std::size_t>(c)] =
                    old[static_cast<std::size_t>(c * used / kColumns)];
            }
        };
        stretch(inputPeak_);
        stretch(outputPeak_);
        input_.spread(static_cast<int>(used));
        output_.spread(static_cast<int>(used));
        totalFrames_ = std::max<std::int64_t>(position_, 1);
        lengthKnown_ = true;
    }
}

SignalPicture::Spectra::Spectra(const SignalPicture& owner, int fftSize)
    : owner_(owner),
      fftSize_(fftSize),
      ring_(static_cast<std::size_t>(fftSize), 0.0f),
      window_(static_cast<std::size_t>(fftSize)),
      power_(static_cast<std::size_t>(kColumns) * kRows, 0.0),
      counts_(kColumns, 0) {
    const double pi = std::acos(-1.0);
    for (int i = 0; i < fftSize; ++i) {
        window_[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * pi * (i + 0.5) / fftSize));
    }
    frame_ = fftwf_alloc_real(static_cast<std::size_t>(fftSize));
    fftwf_complex* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(fftSize) / 2 + 1);
    spectrum_ = spectrum;
    plan_ = planRealTransform(fftSize, frame_, spectrum);
}

SignalPicture::Spectra::~Spectra() {
    destroyPlan(static_cast<fftwf_plan>(plan_));
    fftwf_free(frame_);
    fftwf_free(spectrum_);
}

float SignalPicture::Spectra::sampleAt(std::int64_t position) const {
    if (position < 0 || position >= position_ || position_ - position > fftSize_) {
        return 0.0f;
    }
    return ring_[static_cast<std::size_t>(position % fftSize_)];
}

void SignalPicture::Spectra::push(const float* samples, std::int64_t count) {
    const std::int64_t half = fftSize_ / 2;
    while (count > 0) {
        // Take no more than the next analysis needs, so that its window is still in the ring.
        std::int64_t take = count;
        if (nextCentre_ < owner_.analysisEnd()) {
            take = std::min(take, std::max<std::int64_t>(nextCentre_ + half - position_, 1));
        }
        for (std::int64_t i = 0; i < take; ++i) {
            ring_[static_cast<std::size_t>((position_ + i) % fftSize_)] = samples[i];
        }
        samples += take;
        count -= take;
        position_ += take;
        while (nextCentre_ < owner_.analysisEnd() && nextCentre_ + half <= position_) {
            analyse(nextCentre_);
            nextCentre_ += owner_.hop_;
        }
    }
}

void SignalPicture::Spectra::flush() {
    // Whatever is not yet analysed lies within half a window of the end: silence follows.
    while (nextCentre_ < owner_.analysisEnd()) {
        analyse(nextCentre_);
        nextCentre_ += owner_.hop_;
    }
}

void SignalPicture::Spectra::fold() {
    for (int c = 0; c < kColumns; ++c) {
        const auto to = static_cast<std::size_t>(c);
        for (std::size_t row = 0; row < static_cast<std::size_t>(kRows); ++row) {
            power_[to * kRows + row] =
                c < kColumns / 2 ? power_[2 * to * kRows + row] + power_[(2 * to + 1) * kRows + row]
                                 : 0.0;
        }
        counts_[to] = c < kColumns / 2 ? counts_[2 * to] + counts_[2 * to + 1] : 0;
    }
}

void SignalPicture::Spectra::spread(int usedColumns) {
    const std::vector<double> power = power_;
    const std::vector<int> counts = counts_;
    for (int c = 0; c < kColumns; ++c) {
        const auto to = static_cast<std::size_t>(c);
        const auto from = static_cast<std::size_t>(c * usedColumns / kColumns);
        std::copy_n(&power[from * kRows], kRows, &power_[to * kRows]);
        counts_[to] = counts[from];
    }
}

void SignalPicture::Spectra::analyse(std::int64_t centre) {
    const std::int64_t start = centre - fftSize_ / 2;
    for (int i = 0; i < fftSize_; ++i) {
        frame_[i] = sampleAt(start + i) * window_[static_cast<std::size_t>(i)];
    }
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    const auto* bins = static_cast<const fftwf_complex*>(spectrum_);
    // A full-scale sine gives a peak of fftSize/4 through the Hann window: that is 0 dB.
    const double scale = 4.0 / fftSize_;
    auto binPower = [&](int bin) {
        const double re = bins[bin][0] * scale, im = bins[bin][1] * scale;
        return re * re + im * im;
    };
    const double binHz = owner_.sampleRate_ / fftSize_;
    const int lastBin = fftSize_ / 2;
    const int column = owner_.columnOf(centre);
    double* cell = &power_[static_cast<std::size_t>(column) * kRows];
    for (int row = 0; row < kRows; ++row) {
        const double low = owner_.rowHz(row) / binHz;
        const double high = owner_.rowHz(row + 1) / binHz;
        const int first = static_cast<int>(std::ceil(low));
        const int last = std::min(static_cast<int>(std::floor(high)), lastBin);
        double power = 0.0;
        if (first <= last) {
            for (int bin = first; bin <= last; ++bin) {
                power = std::max(power, binPower(bin));
            }
        } else {
            // Rows narrower than a bin (the low end): between the two nearest bins.
            const double at = std::min(0.5 * (low + high), static_cast<double>(lastBin));
            const int below = static_cast<int>(std::floor(at));
            const int above = std::min(below + 1, lastBin);
            const double t = at - below;
            power = (1.0 - t) * binPower(below) + t * binPower(above);
        }
        cell[row] += power;
    }
    ++counts_[static_cast<std::size_t>(column)];
}

float SignalPicture::Spectra::db(int column, int row) const {
    // A column that no analysis fell in (audio shorter than the grid) shows its left neighbour.
    while (column > 0 && counts_[static_cast<std::size_t>(column)] == 0) {
        --column;
    }
    const int count = counts_[static_cast<std::size_t>(column)];
    if (count == 0) {
        return -200.0f;
    }
    const double power =
        power_[static_cast<std::size_t>(column) * kRows + static_cast<std::size_t>(row)] / count;
    return static_cast<float>(10.0 * std::log10(std::max(power, 1e-20)));
}

}  // namespace envcli
