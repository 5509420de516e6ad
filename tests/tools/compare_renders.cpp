// Compares two renders of the same input: the one a host made and the reference.
//
//   compare_renders HOST.wav REFERENCE.wav
//
// Both must be 32-bit float files with the same rate, channels and length. Two renders by one
// plug-in build from the same state agree bit for bit, whatever the hosts' block sizes, since
// the engine sets the floating-point mode of its calls itself; two builds may differ in the
// last bit of the filter's stage-1 input product, whose grouping is free, and a resonant filter
// carries such a difference on for a while. The renders agree when every sample differs by at
// most eight units in the last place of the reference's loudest sample (2^-20 of its
// magnitude), or by no more than 2^-126. Prints what it found and exits with 0 when they agree,
// 1 when not (or when the reference is silent: nothing was filtered), 2 on errors.
#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/support/float_wav.h"

int main(int argc, char** argv) {
    envtest::FloatWav host;
    envtest::FloatWav reference;
    const bool hostMayGoOn = false;
    if (const int status =
            envtest::readRenders("compare_renders", argc, argv, hostMayGoOn, host, reference)) {
        return status;
    }

    double peak = 0.0;
    for (float sample : reference.samples) {
        peak = std::fmax(peak, std::fabs(static_cast<double>(sample)));
    }
    const double tolerance = std::fmax(std::ldexp(peak, -20), std::ldexp(1.0, -126));

    long long differing = 0;
    long long outside = 0;
    long long worstIndex = -1;
    double worst = 0.0;
    for (std::size_t i = 0; i < reference.samples.size(); ++i) {
        const double a = host.samples[i];
        const double b = reference.samples[i];
        const double difference = std::isnan(a) || std::isnan(b) ? INFINITY : std::fabs(a - b);
        if (!(a == b)) {
            ++differing;
        }
        if (difference > tolerance) {
            ++outside;
        }
        if (difference > worst) {
            worst = difference;
            worstIndex = static_cast<long long>(i);
        }
    }
    const int channels = reference.info.channels;
    std::printf("compare_renders: %lld frames x %d channels, reference peak %.9g, tolerance %.3g\n",
                static_cast<long long>(reference.info.frames), channels, peak, tolerance);
    std::printf("compare_renders: %lld samples differ, largest difference %.3g", differing, worst);
    if (worstIndex >= 0) {
        std::printf(" (frame %lld channel %d: %.9g against %.9g)", worstIndex / channels,
                    static_cast<int>(worstIndex % channels),
                    static_cast<double>(host.samples[static_cast<std::size_t>(worstIndex)]),
                    static_cast<double>(reference.samples[static_cast<std::size_t>(worstIndex)]));
    }
    std::printf("\n");
    if (peak == 0.0) {
        std::printf("compare_renders: the reference is silent: nothing was filtered\n");
        return 1;
    }
    if (outside > 0) {
        std::printf("compare_renders: %lld samples outside the tolerance\n", outside);
        return 1;
    }
    return 0;
}
