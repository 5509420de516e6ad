// Compares a host's render with the reference render of the same input, bit for bit.
//
//   compare_exact HOST.wav REFERENCE.wav
//
// Both must be 32-bit float files with the same rate and channels. The host's file may go on
// past the reference's end (LMMS renders up to the end of a bar): there it must be silent.
// The host ran the 32-bit x87 plug-in, the reference the x86-64 one: those builds agree in every
// bit except in filter tails that ring down below 2^-126, where the x87 unit cannot flush (the
// allowance of tests/reference/). Two samples that both lie below 2^-100 in magnitude (about
// -600 dBFS) therefore count as equal, and so does a sample past the end below 2^-100. Prints
// what it found; exits with 0 when the renders agree, 1 when not (or when the reference is
// silent: nothing was filtered), 2 on errors.
#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/support/bits.h"
#include "tests/support/float_wav.h"

int main(int argc, char** argv) {
    // The host may render on past the reference: LMMS renders up to the end of a bar.
    envtest::FloatWav host;
    envtest::FloatWav reference;
    const bool hostMayGoOn = true;
    if (const int status =
            envtest::readRenders("compare_exact", argc, argv, hostMayGoOn, host, reference)) {
        return status;
    }

    const float inaudible = std::ldexp(1.0f, -100);
    const int channels = reference.info.channels;
    float peak = 0.0f;
    long long exact = 0;
    long long tiny = 0;
    long long differing = 0;
    long long firstDiffering = -1;
    for (std::size_t i = 0; i < reference.samples.size(); ++i) {
        const float a = host.samples[i];
        const float b = reference.samples[i];
        peak = std::fmax(peak, std::fabs(b));
        if (envtest::bitsOf(a) == envtest::bitsOf(b)) {
            ++exact;
        } else if (std::fabs(a) < inaudible && std::fabs(b) < inaudible) {
            ++tiny;
        } else if (++differing == 1) {
            firstDiffering = static_cast<long long>(i);
        }
    }
    long long loudPastEnd = 0;
    for (std::size_t i = reference.samples.size(); i < host.samples.size(); ++i) {
        if (!(std::fabs(host.samples[i]) < inaudible)) {
            ++loudPastEnd;
        }
    }

    std::printf(
        "compare_exact: %lld frames x %d channels, reference peak %.9g: %lld samples equal "
        "in every bit, %lld both below 2^-100, %lld differ; %lld frames past the end, %lld "
        "samples of them not below 2^-100\n",
        static_cast<long long>(reference.info.frames), channels, static_cast<double>(peak), exact,
        tiny, differing, static_cast<long long>(host.info.frames - reference.info.frames),
        loudPastEnd);
    if (firstDiffering >= 0) {
        const auto i = static_cast<std::size_t>(firstDiffering);
        std::printf("compare_exact: first difference at frame %lld channel %d: %.9g against %.9g\n",
                    firstDiffering / channels, static_cast<int>(firstDiffering % channels),
                    static_cast<double>(host.samples[i]),
                    static_cast<double>(reference.samples[i]));
    }
    if (peak == 0.0f) {
        std::printf("compare_exact: the reference is silent: nothing was filtered\n");
        return 1;
    }
    return differing == 0 && loudPastEnd == 0 ? 0 : 1;
}
