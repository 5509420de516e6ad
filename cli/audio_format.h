// Choosing the format of an output file: the container from the output's name (or the input's),
// the sample encoding from --format (or the input's).
#pragma once

#include <cstdint>
#include <string>

namespace envcli {

// libsndfile's major format (container) for a file name's extension, or 0 when unknown.
int containerForPath(const std::string& path);

// libsndfile's subtype for a --format name: pcm16, pcm24, pcm32, float, double, vorbis, opus,
// ulaw, alaw... Throws a usage error naming the choices.
int encodingForName(const std::string& name);
std::string encodingChoices();

// The format to write OUT with, given the input's libsndfile format. `encoding` is the --format
// name or empty. Throws CliError when the encoding does not fit the container.
int outputFormat(const std::string& outPath, int inputFormat, const std::string& encoding,
                 int channels, int sampleRate);

// WAV keeps its sizes in 32 bits: audio of more than 4 GiB goes into RF64, WAV's 64-bit form,
// with the same encoding. So does audio of unknown length (`frames` < 0), which SoundWriter
// turns back into WAV (its extensible form) at the end when it fits. Other formats come back as
// they are.
int widenForLength(int format, std::int64_t frames, int channels);

// A name such as "WAV, 32-bit float" for messages and `info`.
std::string describeFormat(int format);

}  // namespace envcli
