// Choosing the format of an output file: its container and its sample encoding.
#include "cli/audio/audio_format.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "cli/audio/sndfile_opens.h"
#include "cli/audio/stream_output.h"
#include "cli/base/errors.h"

namespace envcli {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An extension, its container, and the encoding the extension itself names (0: none, the
// input's or the container's own).
struct Extension {
    const char* name;
    int container;
    int encoding;
    const char* what;
};

const std::vector<Extension>& extensions() {
    // Not written, though libsndfile has them: Sound Designer II (.sd2) keeps its header in a
    // resource fork that Linux has no place for, and MIDI sample dumps (.sds) lose the last
    // partial packet of samples.
    static const std::vector<Extension> table = {
        {"wav", SF_FORMAT_WAV, 0, "WAV (WAVEX, RF64 and NIST inputs keep their own)"},
        {"wave", SF_FORMAT_WAV, 0, "WAV"},
        {"rf64", SF_FORMAT_RF64, 0, "RF64, 64-bit WAV"},
        {"w64", SF_FORMAT_W64, 0, "Sony Wave64"},
        {"aif", SF_FORMAT_AIFF, 0, "AIFF"},
        {"aiff", SF_FORMAT_AIFF, 0, "AIFF"},
        {"aifc", SF_FORMAT_AIFF, 0, "AIFF"},
        {"caf", SF_FORMAT_CAF, 0, "Apple Core Audio"},
        {"flac", SF_FORMAT_FLAC, 0, "FLAC"},
        {"ogg", SF_FORMAT_OGG, 0, "Ogg Vorbis (an Ogg Opus input keeps Opus)"},
        {"oga", SF_FORMAT_OGG, 0, "Ogg Vorbis"},
        {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, "Ogg Opus (8, 12, 16, 24 or 48 kHz)"},
        {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, "MPEG layer III"},
        {"au", SF_FORMAT_AU, 0, "Sun/NeXT AU"},
        {"snd", SF_FORMAT_AU, 0, "Sun/NeXT AU"},
        {"sf", SF_FORMAT_IRCAM, 0, "Berkeley/IRCAM/CARL"},
        {"ircam", SF_FORMAT_IRCAM, 0, "Berkeley/IRCAM/CARL"},
        {"sph", SF_FORMAT_NIST, 0, "NIST Sphere"},
        {"nist", SF_FORMAT_NIST, 0, "NIST Sphere"},
        {"voc", SF_FORMAT_VOC, 0, "Creative Labs VOC"},
        {"paf", SF_FORMAT_PAF, 0, "Ensoniq PARIS"},
        {"pvf", SF_FORMAT_PVF, 0, "Portable Voice Format"},
        {"avr", SF_FORMAT_AVR, 0, "Audio Visual Research"},
        {"mat", SF_FORMAT_MAT5, 0, "GNU Octave / Matlab 5 (a Matlab 4 input keeps its own)"},
        {"htk", SF_FORMAT_HTK, 0,
         "HMM Tool Kit, mono, at a rate whose period is whole 100 ns (8, 16, 20 kHz...)"},
        {"iff", SF_FORMAT_SVX, 0, "Amiga IFF/8SVX, mono, up to 65535 Hz"},
        {"svx", SF_FORMAT_SVX, 0, "Amiga IFF/8SVX, mono, up to 65535 Hz"},
        {"mpc", SF_FORMAT_MPC2K, 0, "Akai MPC 2000, mono, up to 65535 Hz"},
        {"xi", SF_FORMAT_XI, 0, "FastTracker 2 instrument, mono at 44.1 kHz"},
        {"wve", SF_FORMAT_WVE, 0, "Psion Series 3, mono A-law at 8 kHz"},
        {"raw", SF_FORMAT_RAW, 0, "headerless samples"},
    };
    return table;
}

// Containers that the same extension stands for: an input in one of them keeps its own.
int family(int container) {
    switch (container) {
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_NIST: return SF_FORMAT_WAV;
        case SF_FORMAT_MAT4: return SF_FORMAT_MAT5;
        default: return container;
    }
}

struct Encoding {
    const char* name;
    int subtype;
};

const std::vector<Encoding>& encodings() {
    static const std::vector<Encoding> table = {
        {"pcm8", SF_FORMAT_PCM_S8},    {"s8", SF_FORMAT_PCM_S8},
        {"u8", SF_FORMAT_PCM_U8},      {"pcm16", SF_FORMAT_PCM_16},
        {"pcm24", SF_FORMAT_PCM_24},   {"pcm32", SF_FORMAT_PCM_32},
        {"float", SF_FORMAT_FLOAT},    {"double", SF_FORMAT_DOUBLE},
        {"ulaw", SF_FORMAT_ULAW},      {"alaw", SF_FORMAT_ALAW},
        {"alac16", SF_FORMAT_ALAC_16}, {"dpcm8", SF_FORMAT_DPCM_8},
        {"dpcm16", SF_FORMAT_DPCM_16}, {"vorbis", SF_FORMAT_VORBIS},
        {"opus", SF_FORMAT_OPUS},      {"mp3", SF_FORMAT_MPEG_LAYER_III},
    };
    // Left out, because libsndfile 1.2 writes them wrongly: ALAC of 20, 24 and 32 bits (noisy
    // loud audio comes back as garbage), IMA and MS ADPCM (stereo files read back at twice
    // their length). An input in one of them is written as PCM of its depth.
    return table;
}

bool fits(int format, int channels, int sampleRate) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    const bool mpeg = subtype == SF_FORMAT_MPEG_LAYER_I || subtype == SF_FORMAT_MPEG_LAYER_II ||
                      subtype == SF_FORMAT_MPEG_LAYER_III;
    if (mpeg && (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG) {
        return false;  // libsndfile accepts MP3 in WAV, then cannot write it
    }
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    return sf_format_check(&info) != 0;
}

// The plain encoding an input's encoding becomes in another container: codecs that belong to
// one container (ALAC, Vorbis, MP3, ADPCM...) give way to PCM of their depth, or to none (0).
int portableEncoding(int subtype) {
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return subtype;
        default: break;
    }
    const int bits = integerBits(subtype);  // a codec's depth
    if (bits == 0) {
        return 0;  // Vorbis, Opus, MPEG: the container's own
    }
    if (bits <= 8) {
        return SF_FORMAT_PCM_S8;
    }
    if (bits <= 16) {
        return SF_FORMAT_PCM_16;
    }
    return bits <= 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
}

// 8-bit samples are signed in some containers and unsigned in others; AIFF takes unsigned ones
// only in an AIFC form that few programs read.
int eightBitFor(int container, int subtype) {
    if (subtype == SF_FORMAT_PCM_U8 && container == SF_FORMAT_AIFF) {
        return SF_FORMAT_PCM_S8;
    }
    if (subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8) {
        const int other = subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
        if (!fits(container | subtype, 1, 44100) && fits(container | other, 1, 44100)) {
            return other;
        }
    }
    return subtype;
}

// Whether the tool writes the encoding: one of those --format names.
bool listed(int subtype) {
    return std::any_of(encodings().begin(), encodings().end(),
                       [&](const Encoding& entry) { return entry.subtype == subtype; });
}

bool holdsChannels(int container, int channels) {
    for (const Encoding& entry : encodings()) {
        for (int rate : {8000, 48000}) {
            if (fits(container | entry.subtype, channels, rate)) {
                return true;
            }
        }
    }
    return false;
}

int containerFromExtension(const std::string& extension, const std::string& shown) {
    const std::string wanted = lowered(extension);
    for (const Extension& entry : extensions()) {
        if (wanted == entry.name) {
            return entry.container;
        }
    }
    throw usageError(shown + ": unknown extension '." + extension + "'; the tool writes " +
                     extensionChoices());
}

bool isKnown(const std::string& extension) {
    const std::string wanted = lowered(extension);
    return std::any_of(extensions().begin(), extensions().end(),
                       [&](const Extension& entry) { return wanted == entry.name; });
}

// Whether some extension stands for the container.
bool written(int container) {
    return std::any_of(extensions().begin(), extensions().end(),
                       [&](const Extension& entry) { return entry.container == container; });
}

// The encoding an extension itself names (.opus, .mp3), or 0.
int encodingOfExtension(const std::string& extension) {
    const std::string wanted = lowered(extension);
    for (const Extension& entry : extensions()) {
        if (wanted == entry.name) {
            return entry.encoding;
        }
    }
    return 0;
}

std::string extensionOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

std::string bare(const std::string& extension) {
    return !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
}

}  // namespace

std::string extensionChoices() {
    std::string text;
    for (const Extension& entry : extensions()) {
        text += (text.empty() ? "." : ", .") + std::string(entry.name);
    }
    return text;
}

std::string extensionHelp() {
    std::string text;
    for (const Extension& entry : extensions()) {
        const std::string name = entry.name;
        text += "  ." + name + std::string(name.size() < 7 ? 7 - name.size() : 1, ' ') +
                entry.what + "\n";
    }
    return text;
}

int containerForPath(const std::string& path) {
    const std::string extension = extensionOf(path);
    return extension.empty() ? 0 : containerFromExtension(extension, path);
}

int containerForExtension(const std::string& extension) {
    const std::string name = bare(extension);
    if (name.empty()) {
        throw usageError("--ext needs an extension such as flac; the tool writes " +
                         extensionChoices());
    }
    return containerFromExtension(name, "--ext");
}

int encodingForName(const std::string& name) {
    const std::string wanted = lowered(name);
    for (const Encoding& entry : encodings()) {
        if (wanted == entry.name) {
            return entry.subtype;
        }
    }
    throw usageError("unknown --format '" + name + "' (choose from " + encodingChoices() + ")");
}

std::string encodingChoices() {
    std::string text;
    for (const Encoding& entry : encodings()) {
        text += (text.empty() ? "" : ", ") + std::string(entry.name);
    }
    return text;
}

namespace {

// OUT's container: --ext's, else the one OUT's extension names, else the input's; the input's
// own where it is of the same family. `named` becomes the extension that decided, if any.
int outputContainer(const std::string& outPath, const std::string& extension, int inputContainer,
                    std::string& named) {
    named = extensionOf(outPath);
    int container = 0;
    if (!extension.empty()) {
        // --ext decides; OUT's own extension may be one the tool does not know (a FIFO's name).
        container = containerForExtension(extension);
        if (isKnown(named) && containerFromExtension(named, outPath) != container) {
            throw usageError(outPath + ": the name says ." + named + " but --ext says ." +
                             bare(extension));
        }
        named = bare(extension);
    } else if (!named.empty()) {
        container = containerFromExtension(named, outPath);
    }
    if (container == 0 && !written(family(inputContainer))) {
        throw usageError(outPath + ": has no extension, and the tool does not write the input's " +
                         describeFormat(inputContainer) + "; give OUT an extension or --ext");
    }
    if (container == 0 || family(inputContainer) == container) {
        container = inputContainer;
    }
    return container;
}

// OUT's sample encoding in `container`: --format's; else the one the extension implies; else the
// input's where the container holds it; else its portable form; else the container's natural
// one. 0 when none fits.
int outputEncoding(int container, const std::string& named, int inputFormat,
                   const std::string& outPath, const std::string& encoding, int channels,
                   int sampleRate) {
    const bool sameContainer = container == (inputFormat & SF_FORMAT_TYPEMASK);
    const int inputEncoding = inputFormat & SF_FORMAT_SUBMASK;
    if (!encoding.empty()) {
        const int subtype = eightBitFor(container, encodingForName(encoding));
        if (!fits(container | subtype, channels, sampleRate)) {
            throw usageError(outPath + ": " + describeFormat(container) + " cannot hold " +
                             encoding + " samples");
        }
        return subtype;
    }
    if (const int implied = encodingOfExtension(named);
        implied != 0 && !(sameContainer && inputEncoding == implied)) {
        return implied;
    }
    if (sameContainer && listed(inputEncoding) && fits(inputFormat, channels, sampleRate)) {
        return eightBitFor(container, inputEncoding);
    }
    if (const int portable = portableEncoding(inputEncoding);
        portable != 0 && fits(container | eightBitFor(container, portable), channels, sampleRate)) {
        return eightBitFor(container, portable);
    }
    for (int natural : {SF_FORMAT_FLOAT, SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_VORBIS,
                        SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_DPCM_16, SF_FORMAT_ALAW}) {
        if (fits(container | natural, channels, sampleRate)) {
            return natural;
        }
    }
    return 0;
}

// A file in memory, for libsndfile's virtual I/O.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    sf_count_t position = 0;

    static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        MemoryFile& m = of(user);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? m.position
                                                     : length(user);
        if (base + offset < 0) {
            return -1;
        }
        m.position = base + offset;
        return m.position;
    }
    static sf_count_t read(void* data, sf_count_t count, void* user) {
        MemoryFile& m = of(user);
        const sf_count_t size = length(user);
        const sf_count_t got = std::max<sf_count_t>(0, std::min(count, size - m.position));
        if (got == 0) {
            return 0;
        }
        std::copy_n(m.bytes.begin() + m.position, got, static_cast<unsigned char*>(data));
        m.position += got;
        return got;
    }
    static sf_count_t write(const void* data, sf_count_t count, void* user) {
        MemoryFile& m = of(user);
        const auto end = static_cast<std::size_t>(m.position + count);
        if (m.bytes.size() < end) {
            m.bytes.resize(end);
        }
        std::copy_n(static_cast<const unsigned char*>(data), count, m.bytes.begin() + m.position);
        m.position += count;
        return count;
    }
    static sf_count_t tell(void* user) { return of(user).position; }
};

// The rate a file of this format says it holds when written at `sampleRate`: some containers
// keep a fixed rate (Psion WVE 8000 Hz, FastTracker XI 44100 Hz), a 16-bit field (IFF, MPC 2000)
// or a sample period in 100 ns (HTK), and libsndfile stores what fits without a word. Found by
// writing a frame in memory and reading it back; `sampleRate` itself when that cannot be done.
int probeHeldRate(int format, int channels, int sampleRate) {
    static SF_VIRTUAL_IO io{MemoryFile::length, MemoryFile::seek, MemoryFile::read,
                            MemoryFile::write, MemoryFile::tell};
    MemoryFile memory;
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    SNDFILE* file = openSndfileVirtual(io, SFM_WRITE, info, &memory);
    if (file == nullptr) {
        return sampleRate;
    }
    const std::vector<float> frame(static_cast<std::size_t>(channels), 0.0f);
    sf_writef_float(file, frame.data(), 1);
    sf_close(file);
    memory.position = 0;
    SF_INFO back{};
    file = openSndfileVirtual(io, SFM_READ, back, &memory);
    if (file == nullptr) {
        return sampleRate;
    }
    sf_close(file);
    return back.samplerate;
}

// probeHeldRate, once for each format, channel count and rate in a run: an encoder's set-up
// (Vorbis takes milliseconds) is not paid again for every file of a batch.
int heldRate(int format, int channels, int sampleRate) {
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        return sampleRate;  // raw samples keep no rate at all
    }
    static std::mutex mutex;
    static std::map<std::tuple<int, int, int>, int> held;
    const auto key = std::make_tuple(format, channels, sampleRate);
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (const auto found = held.find(key); found != held.end()) {
            return found->second;
        }
    }
    const int rate = probeHeldRate(format, channels, sampleRate);
    std::lock_guard<std::mutex> lock(mutex);
    held.emplace(key, rate);
    return rate;
}

}  // namespace

int outputFormat(const std::string& outPath, const std::string& extension, int inputFormat,
                 const std::string& encoding, int channels, int sampleRate) {
    std::string named;
    const int inputContainer = inputFormat & SF_FORMAT_TYPEMASK;
    const int container = outputContainer(outPath, extension, inputContainer, named);
    const int endian = container == inputContainer ? (inputFormat & SF_FORMAT_ENDMASK) : 0;
    const std::string where = describeFormat(container);
    if (!holdsChannels(container, channels)) {
        // Like Opus's rates below, a fault of this input in this container: status 1.
        throw CliError(outPath + ": " + where + " cannot hold " +
                       (channels == 1 ? "mono" : "stereo") + " audio");
    }
    const int subtype =
        outputEncoding(container, named, inputFormat, outPath, encoding, channels, sampleRate);
    if (subtype == 0) {
        throw CliError(outPath + ": no sample encoding of " + where + " fits " +
                       std::to_string(sampleRate) + " Hz audio");
    }
    if (subtype == SF_FORMAT_OPUS && sampleRate != 8000 && sampleRate != 12000 &&
        sampleRate != 16000 && sampleRate != 24000 && sampleRate != 48000) {
        throw CliError(outPath +
                       ": Opus holds 8000, 12000, 16000, 24000 or 48000 Hz audio only, "
                       "and the input is " +
                       std::to_string(sampleRate) + " Hz (the tool does not resample)");
    }
    if (const int held = heldRate(container | subtype | endian, channels, sampleRate);
        held != sampleRate) {
        throw CliError(outPath + ": " + where + " would hold " + std::to_string(held) +
                       " Hz audio, and the input is " + std::to_string(sampleRate) +
                       " Hz (the tool does not resample)");
    }
    return container | subtype | endian;
}

bool lengthKnown(std::int64_t frames) { return frames >= 0 && frames < SF_COUNT_MAX; }

SizedFormat widenForLength(int format, std::int64_t frames, int channels) {
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV &&
        (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAVEX) {
        return {format, false};
    }
    // RF64 is little-endian only: a big-endian (RIFX) input's samples go into it as they do into
    // any other container.
    const int rf64 = SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
    if (!lengthKnown(frames)) {
        return {rf64, true};
    }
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
    if (frames > kLargestWav / (bytesPerSample * channels)) {
        return {rf64, false};
    }
    return {format, false};
}

bool canStream(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        // Written as a stream with its sizes unknown (stream_output.h).
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return streamsAsWav(format);
        case SF_FORMAT_AU:
        case SF_FORMAT_IRCAM:
        case SF_FORMAT_RAW:
        case SF_FORMAT_OGG:
        case SF_FORMAT_AVR:
        case SF_FORMAT_PVF:
        case SF_FORMAT_MPC2K: return true;
        // PAF writes 24-bit samples in blocks whose last one needs seeking back.
        case SF_FORMAT_PAF: return (format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_24;
        // FLAC's encoder goes back at the end to fill in the stream's length and checksum: on a
        // pipe those bytes land after the audio, where decoders other than libsndfile's own
        // report a lost sync.
        default: return false;
    }
}

std::string streamableContainers() {
    return "AU (.au), Ogg (.ogg, .opus), WAV (.wav, its sizes left unknown; PCM, float, "
           "mu-law, A-law), IRCAM (.sf), raw (.raw), AVR (.avr), PVF (.pvf), MPC 2000 (.mpc) "
           "or PAF (.paf)";
}

bool holdsEmptyAudio(int format) {
    return (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG &&
           (format & SF_FORMAT_SUBMASK) != SF_FORMAT_OPUS;
}

std::string emptyAudioRefusal(const std::string& outPath, int format) {
    return outPath + ": the input holds no audio (0 frames), and " +
           describeFormat(format & SF_FORMAT_SUBMASK) +
           " cannot make a file of none that can be read back; choose another container";
}

bool takesQuality(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III: return true;
        default: return false;
    }
}

int integerBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_DPCM_8: return 8;
        case SF_FORMAT_DWVW_12: return 12;
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ALAC_16:
        case SF_FORMAT_DPCM_16:
        case SF_FORMAT_DWVW_16:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
        case SF_FORMAT_GSM610:
        case SF_FORMAT_G721_32:
        case SF_FORMAT_G723_24:
        case SF_FORMAT_G723_40:
        case SF_FORMAT_VOX_ADPCM:
        case SF_FORMAT_NMS_ADPCM_16:
        case SF_FORMAT_NMS_ADPCM_24:
        case SF_FORMAT_NMS_ADPCM_32: return 16;
        case SF_FORMAT_ALAC_20: return 20;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_ALAC_24:
        case SF_FORMAT_DWVW_24: return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32: return 32;
        default: return 0;
    }
}

std::string describeFormat(int format) {
    std::string text;
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) {
        text = info.name;
    }
    if ((format & SF_FORMAT_SUBMASK) != 0) {
        SF_FORMAT_INFO sub{};
        sub.format = format & SF_FORMAT_SUBMASK;
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name) {
            text += std::string(text.empty() ? "" : ", ") + sub.name;
        }
    }
    return text.empty() ? "format " + std::to_string(format) : text;
}

}  // namespace envcli
