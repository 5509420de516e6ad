// What an input carries besides its audio and its strings that its output keeps: a WAV's
// broadcast, cue and sampler chunks into a WAV output, byte for byte (the output has the
// input's length and rate, so their positions still hold), and a FLAC file's pictures into a
// FLAC output. Any other pairing keeps none of them (docs/envfilter.md).
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>
#include <vector>

struct FLAC__StreamMetadata;

namespace envcli {

struct RiffChunk {
    std::string id;  // four characters: "bext", "cue ", "smpl"
    std::vector<unsigned char> bytes;
};

struct CarriedMetadata {
    std::vector<RiffChunk> wavChunks;
    std::vector<std::shared_ptr<FLAC__StreamMetadata>> flacPictures;
};

// The kept chunks of `file`, open for reading, when `format` is of the WAV family; none else.
std::vector<RiffChunk> readKeptChunks(SNDFILE* file, int format);

// Puts `chunks` into `file`, open for writing and before its first samples, when `format` is of
// the WAV family; a container without them takes none.
void writeKeptChunks(SNDFILE* file, int format, const std::vector<RiffChunk>& chunks);

// The PICTURE blocks of the FLAC file at `path`; none when it has none or cannot be read so.
std::vector<std::shared_ptr<FLAC__StreamMetadata>> readFlacPictures(const std::string& path);

// Adds `pictures` to the finished FLAC file at `path` (`shownPath` in messages), rewriting it.
// Throws CliError.
void addFlacPictures(const std::string& path, const std::string& shownPath,
                     const std::vector<std::shared_ptr<FLAC__StreamMetadata>>& pictures);

}  // namespace envcli
