/*
 * Settles which libsndfile format an output file gets, from its path, the input's format and an
 * optional encoding name. outputFormat combines the container found by extension with an encoding
 * and lets libsndfile judge each candidate before returning it. widenForLength is a separate step
 * that swaps WAV for RF64 when the audio may outgrow WAV's 32-bit sizes. The two lookup tables
 * serve both the choice and the wording of errors, and describeFormat turns a format into readable
 * text for those messages.
 */
#include "cli/audio_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "cli/errors.h"

namespace envcli {

namespace {

std::string lowered(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold in non-ASCII text.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Keys are lowercase and keep their dot, to match what containerForPath looks up; an uppercase key
// would never be found.
const std::vector<std::pair<std::string, int>>& containers() {
    static const std::vector<std::pair<std::string, int>> table = {
        {".wav", SF_FORMAT_WAV},   {".wave", SF_FORMAT_WAV}, {".aif", SF_FORMAT_AIFF},
        {".aiff", SF_FORMAT_AIFF}, {".aifc", SF_FORMAT_AIFF}, {".flac", SF_FORMAT_FLAC},
        {".ogg", SF_FORMAT_OGG},   {".oga", SF_FORMAT_OGG},  {".opus", SF_FORMAT_OGG},
        {".caf", SF_FORMAT_CAF},   {".au", SF_FORMAT_AU},    {".snd", SF_FORMAT_AU},
        {".w64", SF_FORMAT_W64},   {".rf64", SF_FORMAT_RF64}, {".mat", SF_FORMAT_MAT5},
    };
    return table;
}

const std::vector<std::pair<std::string, int>>& encodings() {
    static const std::vector<std::pair<std::string, int>> table = {
        {"pcm8", SF_FORMAT_PCM_S8},   {"u8", SF_FORMAT_PCM_U8},      {"pcm16", SF_FORMAT_PCM_16},
        {"pcm24", SF_FORMAT_PCM_24},  {"pcm32", SF_FORMAT_PCM_32},   {"float", SF_FORMAT_FLOAT},
        {"double", SF_FORMAT_DOUBLE}, {"vorbis", SF_FORMAT_VORBIS}, {"opus", SF_FORMAT_OPUS},
        {"ulaw", SF_FORMAT_ULAW},     {"alaw", SF_FORMAT_ALAW},
    };
    return table;
}

// The answer depends on channels and sample rate as well as the format, so a pairing accepted for
// one input can be refused for another.
bool fits(int format, int channels, int sampleRate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

}  // namespace

int containerForPath(const std::string& path) {
    // `Take.WAV` is looked up as `.wav`. A path with no listed extension, `-` among them, ends in
    // 0, which outputFormat takes as leave to use the input's container.
    const std::string extension = lowered(std::filesystem::path(path).extension().string());
    for (const auto& entry : containers()) {
        if (entry.first == extension) {
            return entry.second;
        }
    }
    return 0;
}

int encodingForName(const std::string& name) {
    const std::string wanted = lowered(name);
    for (const auto& entry : encodings()) {
        if (entry.first == wanted) {
            return entry.second;
        }
    }
    throw usageError("unknown --format '" + name + "' (choose from " + encodingChoices() + ")");
}

std::string encodingChoices() {
    std::string text;
    for (const auto& entry : encodings()) {
        // Names come out in table order, so a new table row shows up in the error text by itself.
        text += (text.empty() ? "" : ", ") + entry.first;
    }
    return text;
}

int outputFormat(const std::string& outPath, int inputFormat, const std::string& encoding,
                 int channels, int sampleRate) {
    int container = containerForPath(outPath);
    if (container == 0) {
        container = inputFormat & SF_FORMAT_TYPEMASK;
    }
    // Same container: keep its byte order too (a big-endian WAV stays one).
    const int endian = container == (inputFormat & SF_FORMAT_TYPEMASK)
                           ? (inputFormat & SF_FORMAT_ENDMASK)
                           : 0;
    if (!encoding.empty()) {
        const int format = container | encodingForName(encoding);
        if (!fits(format, channels, sampleRate)) {
            throw usageError(describeFormat(container) + " cannot hold " + encoding + " samples");
        }
        return format;
    }
    // First choice is the input's own encoding: 16-bit WAV to `.flac` stays 16-bit.
    const int kept = container | (inputFormat & SF_FORMAT_SUBMASK) | endian;
    if (fits(kept, channels, sampleRate)) {
        return kept;
    }
    // Another container than the input's, which cannot hold the input's encoding: its natural one.
    for (int subtype : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS}) {
        // The first fit wins, so the order is the preference: a float WAV going to `.flac` fails
        // as float and becomes 24-bit PCM, while `.ogg` refuses all three PCM and float forms and
        // ends at Vorbis.
        if (fits(container | subtype, channels, sampleRate)) {
            return container | subtype;
        }
    }
    throw CliError(outPath + ": no sample encoding of " + describeFormat(container) +
                   " fits this audio");
}

int widenForLength(int format, std::int64_t frames, int channels) {
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV) {
        return format;
    }
    // Four bytes stands for 32-bit PCM, float and whatever encoding the switch doesn't name.
    std::int64_t bytesPerSample = 4;
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: bytesPerSample = 1; break;
        case SF_FORMAT_PCM_16: bytesPerSample = 2; break;
        case SF_FORMAT_PCM_24: bytesPerSample = 3; break;
        case SF_FORMAT_DOUBLE: bytesPerSample = 8; break;
        default: break;
    }
    constexpr std::int64_t kLargestWav = 0xFFFFFFFFLL - (1 << 20);  // room for the headers
    // A negative count means unknown length, so it widens too. Dividing the limit, rather than
    // multiplying the frames, keeps a huge count from overflowing; channels must not be 0. For
    // 16-bit stereo the limit is 4293918719 / 4 = 1073479679 frames, a little over six hours at
    // 48000 Hz.
    if (frames < 0 || frames > kLargestWav / (bytesPerSample * channels)) {
        return SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK) | (format & SF_FORMAT_ENDMASK);
    }
    return format;
}

std::string describeFormat(int format) {
    std::string text;
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    // Container and encoding are looked up in separate calls, since libsndfile names one or the
    // other per query. No open file is needed, hence the null handle.
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        text = info.name;
    }
    // A bare container, as outputFormat passes for its errors, skips this and yields the
    // container's name alone.
    if ((format & SF_FORMAT_SUBMASK) != 0) {
        SF_FORMAT_INFO sub{};
        sub.format = format & SF_FORMAT_SUBMASK;
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name) {
            text += std::string(text.empty() ? "" : ", ") + sub.name;
        }
    }
    // When libsndfile knows neither part, the number itself is shown, so a message never has a
    // blank.
    return text.empty() ? "format " + std::to_string(format) : text;
}

}  // namespace envcli
