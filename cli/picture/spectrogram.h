// What the picture of a render shows, gathered while the audio streams past: the input's peak
// level and the spectrograms of input and output, on a fixed grid of columns (time) and rows
// (frequency, logarithmic). Memory depends on the grid, not on the file's length.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/audio/stereo_chunk.h"

namespace envcli {

class SignalPicture {
public:
    static constexpr int kColumns = 1000;
    static constexpr int kRows = 240;
    static constexpr double kLowestHz = 30.0;

    // `totalFrames`: the length of the audio to come (the columns divide it evenly), or 0 or
    // less when it is not known (audio through a pipe): then the grid starts short and halves
    // its resolution whenever the audio outgrows it, and finish() spreads it over what came.
    // Audio that ends before its stated length is spread over what came too.
    SignalPicture(std::int64_t totalFrames, int sampleRate);
    ~SignalPicture();
    SignalPicture(const SignalPicture&) = delete;
    SignalPicture& operator=(const SignalPicture&) = delete;

    void add(const StereoChunk& chunk);
    void finish();  // analyses what is still buffered; call once after the last chunk

    int columns() const { return kColumns; }
    int rows() const { return kRows; }
    double seconds() const { return static_cast<double>(totalFrames_) / sampleRate_; }
    double highestHz() const { return highestHz_; }
    double rowHz(double row) const;  // the frequency at a (fractional) row, 0 at the bottom

    // Peak level of the louder channel in each column, linear.
    float inputPeak(int column) const { return inputPeak_[static_cast<std::size_t>(column)]; }
    float outputPeak(int column) const { return outputPeak_[static_cast<std::size_t>(column)]; }
    // Spectral level in dB relative to full scale (a full-scale sine reads 0 dB).
    float inputDb(int column, int row) const { return input_.db(column, row); }
    float outputDb(int column, int row) const { return output_.db(column, row); }

private:
    // One signal's short-time spectra, folded into the grid.
    class Spectra {
    public:
        Spectra(const SignalPicture& owner, int fftSize);
        ~Spectra();
        void push(const float* samples, std::int64_t count);  // mono samples, in order
        void flush();
        void fold();                   // two columns into one, in the left half
        void spread(int usedColumns);  // the used columns stretched over the grid
        float db(int column, int row) const;

    private:
        void analyse(std::int64_t centre);
        float sampleAt(std::int64_t position) const;

        const SignalPicture& owner_;
        int fftSize_;
        std::vector<float> ring_;
        std::vector<float> window_;
        float* frame_;
        void* spectrum_;
        void* plan_;
        std::int64_t position_ = 0;
        std::int64_t nextCentre_ = 0;
        std::vector<double> power_;  // columns x rows
        std::vector<int> counts_;    // per column
    };

    int columnOf(std::int64_t frame) const;
    // Where the analyses stop: the length, or while it is unknown, nowhere yet.
    std::int64_t analysisEnd() const;
    void fold();

    bool lengthKnown_;
    bool finished_ = false;
    std::int64_t totalFrames_;  // the length, or while it is unknown the frames the grid spans
    double sampleRate_;
    double highestHz_;
    std::int64_t hop_;
    std::int64_t position_ = 0;
    std::vector<float> inputPeak_;
    std::vector<float> outputPeak_;
    std::vector<float> inputMix_;
    std::vector<float> outputMix_;
    Spectra input_;
    Spectra output_;
};

}  // namespace envcli
