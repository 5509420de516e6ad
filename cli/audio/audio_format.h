// Choosing the format of an output file: the container from the output's extension (or the
// input's), the sample encoding from --format (or the input's, or the container's own).
#pragma once

#include <cstdint>
#include <string>

namespace envcli {

// The extensions the tool writes, as "wav, wave, rf64, ..." and as lines for --help.
std::string extensionChoices();
std::string extensionHelp();

// libsndfile's major format (container) for a path's extension, 0 when the path has no
// extension. Throws a usage error naming the known extensions when it has an unknown one.
int containerForPath(const std::string& path);

// The same for an extension given on its own ("flac" or ".flac"), as --ext takes it.
int containerForExtension(const std::string& extension);

// libsndfile's subtype for a --format name: pcm16, pcm24, pcm32, float, u8, ulaw, alac24,
// vorbis, opus, mp3... Throws a usage error naming the choices.
int encodingForName(const std::string& name);
std::string encodingChoices();

// The format to write OUT with, given the input's libsndfile format. `encoding` is the --format
// name or empty; `extension` the --ext extension or empty, used when OUT's own name has none
// (`-`, a device). Within the container family of OUT's extension (.wav: WAV, WAVEX, RF64) the
// input's own container is kept. Throws CliError when the encoding does not fit the container.
int outputFormat(const std::string& outPath, const std::string& extension, int inputFormat,
                 const std::string& encoding, int channels, int sampleRate);

// Whether an input length is known: libsndfile reports a piped compressed stream's as
// SF_COUNT_MAX.
bool lengthKnown(std::int64_t frames);

// WAV keeps its sizes in 32 bits: audio of more than 4 GiB goes into RF64, WAV's 64-bit form,
// with the same encoding. When the length is unknown the file is written as RF64 that becomes a
// WAV again (WAVE_FORMAT_EXTENSIBLE) on closing if it stayed below 4 GiB, as
// `rf64MayBecomeWav` says. Other formats come back as they are.
struct SizedFormat {
    int format;
    bool rf64MayBecomeWav;
};
SizedFormat widenForLength(int format, std::int64_t frames, int channels);

// Whether the container can be written front to back without seeking back to fill in sizes,
// so to a pipe, a FIFO or a terminal: AU, IRCAM, raw, Ogg and a few more, and WAV (WAVEX, RF64)
// as a stream whose sizes say "unknown". AIFF, CAF, W64, FLAC (its length and checksum) and MP3
// (its length tag) cannot.
bool canStream(int format);
// Those containers with their extensions, for messages and --help.
std::string streamableContainers();

// Whether a file of the format can hold no audio at all and still be read back: not MP3 (the
// encoder writes nothing) nor Opus (libsndfile cannot read the pages it writes then). FLAC can,
// once its header is written (see SoundWriter::close).
bool holdsEmptyAudio(int format);
// The refusal of an input without audio for such a format.
std::string emptyAudioRefusal(const std::string& outPath, int format);

// Whether the encoding is lossy and takes --quality: Vorbis, Opus, MP3.
bool takesQuality(int format);

// The integer resolution of the samples the encoding takes from the tool, 0 for float data
// (float, double, and the lossy codecs, which take floats). 16 for mu-law and A-law: they are
// handed clipped 16-bit samples.
int integerBits(int format);

// A name such as "WAV (Microsoft), 32 bit float" for messages and `info`.
std::string describeFormat(int format);

}  // namespace envcli
