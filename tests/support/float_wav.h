// A 32-bit float sound file read whole (libsndfile), for the tools that compare a host's render
// with the reference render: tests/tools/compare_renders.cpp and tests/lmms/compare_exact.cpp. Each
// keeps its own rule of when two renders agree; what they share is reading and reporting.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdio>
#include <vector>

namespace envtest {

struct FloatWav {
    SF_INFO info{};
    std::vector<float> samples;  // the channels interleaved
};

// Reads `path` into `audio`. On failure, says why on stderr after the tool's name and returns
// false: the file cannot be opened, is not 32-bit float, or gives fewer frames than it claims.
inline bool loadFloatWav(const char* tool, const char* path, FloatWav& audio) {
    SNDFILE* file = sf_open(path, SFM_READ, &audio.info);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s: %s\n", tool, path, sf_strerror(nullptr));
        return false;
    }
    if ((audio.info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
        std::fprintf(stderr, "%s: %s is not 32-bit float\n", tool, path);
        sf_close(file);
        return false;
    }
    audio.samples.resize(static_cast<std::size_t>(audio.info.frames * audio.info.channels));
    const sf_count_t read = sf_readf_float(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    if (read != audio.info.frames) {
        std::fprintf(stderr, "%s: %s: short read\n", tool, path);
        return false;
    }
    return true;
}

// Reads the two renders a comparison tool is called with (TOOL HOST.wav REFERENCE.wav) and checks
// that they fit together: the same rate and channels, and the host's render as long as the
// reference (or, with `hostMayGoOn`, at least as long). Returns 0 when they do; otherwise the
// tool's exit status, having said why: 2 for a wrong call or a file it cannot read (on stderr),
// 1 for renders whose shapes differ (on stdout).
inline int readRenders(const char* tool, int argc, char** argv, bool hostMayGoOn, FloatWav& host,
                       FloatWav& reference) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HOST.wav REFERENCE.wav\n", tool);
        return 2;
    }
    if (!loadFloatWav(tool, argv[1], host) || !loadFloatWav(tool, argv[2], reference)) {
        return 2;
    }
    const bool lengthsFit = hostMayGoOn ? host.info.frames >= reference.info.frames
                                        : host.info.frames == reference.info.frames;
    if (host.info.samplerate != reference.info.samplerate ||
        host.info.channels != reference.info.channels || !lengthsFit) {
        std::printf("%s: shapes differ: %d Hz %d ch %lld frames against %d Hz %d ch %lld frames\n",
                    tool, host.info.samplerate, host.info.channels,
                    static_cast<long long>(host.info.frames), reference.info.samplerate,
                    reference.info.channels, static_cast<long long>(reference.info.frames));
        return 1;
    }
    return 0;
}

}  // namespace envtest
