// The chunks and pictures an input carries, read from it and written into its output.
#include "cli/audio/carried_metadata.h"

#include <FLAC/metadata.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cli/base/errors.h"

namespace envcli {

namespace {

// Exactly four bytes of each entry are copied into a libsndfile chunk id, so "cue " needs its
// trailing space to match. The order here is also the order in which the chunks are collected and
// later set on the output.
const char* const kKeptChunks[] = {"bext", "cue ", "smpl"};

// The subtype shares the int with the container and has to be masked off first: WAV with 16-bit
// PCM is 0x010002, which would not equal SF_FORMAT_WAV, 0x010000.
bool wavFamily(int format) {
    const int container = format & SF_FORMAT_TYPEMASK;
    return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX ||
           container == SF_FORMAT_RF64;
}

size_t readFile(void* bytes, size_t size, size_t count, FLAC__IOHandle file) {
    return std::fread(bytes, size, count, static_cast<std::FILE*>(file));
}
size_t writeFile(const void* bytes, size_t size, size_t count, FLAC__IOHandle file) {
    return std::fwrite(bytes, size, count, static_cast<std::FILE*>(file));
}
int seekFile(FLAC__IOHandle file, FLAC__int64 offset, int whence) {
    return ::fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence);
}
FLAC__int64 tellFile(FLAC__IOHandle file) { return ::ftello(static_cast<std::FILE*>(file)); }
int endOfFile(FLAC__IOHandle file) { return std::feof(static_cast<std::FILE*>(file)); }

// libFLAC reaches the stream only through these functions. The last slot, close, is null because a
// File owns each stream, and addFlacPictures still uses it after libFLAC is done.
const FLAC__IOCallbacks kFileCallbacks{readFile, writeFile, seekFile, tellFile, endOfFile, nullptr};

struct ChainDeleter {
    void operator()(FLAC__Metadata_Chain* chain) const { FLAC__metadata_chain_delete(chain); }
};
using Chain = std::unique_ptr<FLAC__Metadata_Chain, ChainDeleter>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// `from` from its start over all of `to`, which ends where `from` ends.
bool copyOver(std::FILE* from, std::FILE* to) {
    // `from` was last written to, and stdio needs a flush or a seek before the same stream may be
    // read.
    if (std::fflush(from) != 0 || ::fseeko(from, 0, SEEK_SET) != 0 ||
        ::fseeko(to, 0, SEEK_SET) != 0) {
        return false;
    }
    char buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, from);
        // A zero count means either the end or a read error; the ferror check after the loop tells
        // them apart.
        if (got == 0) {
            break;
        }
        if (std::fwrite(buffer, 1, got, to) != got) {
            return false;
        }
    }
    // The flush has to come before the cut, so that the buffered bytes are in the file when its
    // length is set. If 900 bytes were copied over 1000, the cut drops the last 100.
    return !std::ferror(from) && std::fflush(to) == 0 &&
           ::ftruncate(::fileno(to), ::ftello(to)) == 0;
}

}  // namespace

std::vector<RiffChunk> readKeptChunks(SNDFILE* file, int format) {
    std::vector<RiffChunk> chunks;
    if (file == nullptr || !wavFamily(format)) {
        return chunks;
    }
    for (const char* id : kKeptChunks) {
        SF_CHUNK_INFO wanted{};
        std::memcpy(wanted.id, id, 4);
        wanted.id_size = 4;
        // A file may hold several chunks with one id, and each is visited. A chunk skipped with
        // `continue` still advances the iterator.
        for (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &wanted); it != nullptr;
             it = sf_next_chunk_iterator(it)) {
            SF_CHUNK_INFO chunk{};
            if (sf_get_chunk_size(it, &chunk) != SF_ERR_NO_ERROR) {
                continue;
            }
            // The size is asked for first because the caller supplies the buffer: `datalen` sizes
            // the vector and then tells libsndfile how much it may fill.
            RiffChunk kept{id, std::vector<unsigned char>(chunk.datalen)};
            chunk.data = kept.bytes.data();
            if (chunk.datalen > 0 && sf_get_chunk_data(it, &chunk) == SF_ERR_NO_ERROR) {
                chunks.push_back(std::move(kept));
            }
        }
    }
    return chunks;
}

void writeKeptChunks(SNDFILE* file, int format, const std::vector<RiffChunk>& chunks) {
    if (!wavFamily(format)) {
        return;
    }
    for (const RiffChunk& kept : chunks) {
        SF_CHUNK_INFO chunk{};
        std::memcpy(chunk.id, kept.id.data(), 4);
        chunk.id_size = 4;
        chunk.datalen = static_cast<unsigned>(kept.bytes.size());
        // SF_CHUNK_INFO has one non-const data pointer for both reading and writing, hence the
        // cast.
        chunk.data = const_cast<unsigned char*>(kept.bytes.data());
        sf_set_chunk(file, &chunk);  // a container that holds none refuses it
    }
}

std::vector<std::shared_ptr<FLAC__StreamMetadata>> readFlacPictures(const std::string& path) {
    std::vector<std::shared_ptr<FLAC__StreamMetadata>> pictures;
    Chain chain(FLAC__metadata_chain_new());
    if (!chain || !FLAC__metadata_chain_read(chain.get(), path.c_str())) {
        return pictures;
    }
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    if (it == nullptr) {
        return pictures;
    }
    FLAC__metadata_iterator_init(it, chain.get());
    // A new iterator already stands on the first block, so the test comes after the body.
    do {
        if (FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_PICTURE) {
            // The chain owns its blocks and frees them when this function returns, so a picture
            // has to be cloned to outlive it. The clone is released with libFLAC's own deleter.
            if (FLAC__StreamMetadata* copy =
                    FLAC__metadata_object_clone(FLAC__metadata_iterator_get_block(it))) {
                pictures.emplace_back(copy, FLAC__metadata_object_delete);
            }
        }
    } while (FLAC__metadata_iterator_next(it));
    FLAC__metadata_iterator_delete(it);
    return pictures;
}

void addFlacPictures(const std::string& path, const std::string& shownPath,
                     const std::vector<std::shared_ptr<FLAC__StreamMetadata>>& pictures) {
    if (pictures.empty()) {
        return;
    }
    const auto failed = [&](const char* why) {
        return CliError(shownPath + ": cannot add the input's pictures: " + why);
    };
    // "r+b" opens the existing file for reading and writing without emptying it.
    File file(std::fopen(path.c_str(), "r+b"));
    Chain chain(FLAC__metadata_chain_new());
    if (!file || !chain ||
        !FLAC__metadata_chain_read_with_callbacks(chain.get(), file.get(), kFileCallbacks)) {
        throw failed("the output cannot be read back");
    }
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    if (it == nullptr) {
        throw failed("out of memory");
    }
    FLAC__metadata_iterator_init(it, chain.get());
    // Runs to the last block, so that the pictures go behind the metadata already there. Each
    // insertion leaves the iterator on the new block, which keeps the pictures in their order.
    while (FLAC__metadata_iterator_next(it)) {
    }
    bool added = true;
    for (const auto& picture : pictures) {
        // Insertion hands the block to the chain, which will free it, so the chain gets its own
        // copy and the caller's shared picture stays valid.
        FLAC__StreamMetadata* copy = FLAC__metadata_object_clone(picture.get());
        added = added && copy != nullptr && FLAC__metadata_iterator_insert_block_after(it, copy);
    }
    // The iterator is a raw pointer and is released before the throw below can leave the function.
    FLAC__metadata_iterator_delete(it);
    if (!added) {
        throw failed("out of memory");
    }
    // The audio follows the metadata: without padding to take the pictures, the whole file is
    // written again, into a temporary file first.
    bool wrote = false;
    // The question is asked with the same padding argument, true, as the write calls, since
    // libFLAC refuses a write call that does not match its answer.
    if (!FLAC__metadata_chain_check_if_tempfile_needed(chain.get(), true)) {
        wrote = FLAC__metadata_chain_write_with_callbacks(chain.get(), true, file.get(),
                                                          kFileCallbacks);
    } else {
        File rewritten(std::tmpfile());
        // libFLAC puts the complete new file into the temporary one and leaves the original for
        // the caller to replace, so copyOver runs only once that write has succeeded.
        wrote =
            rewritten &&
            FLAC__metadata_chain_write_with_callbacks_and_tempfile(
                chain.get(), true, file.get(), kFileCallbacks, rewritten.get(), kFileCallbacks) &&
            copyOver(rewritten.get(), file.get());
    }
    // FileCloser drops the result of fclose, so this flush is where a late write error, such as a
    // full disk, can still be reported.
    if (!wrote || std::fflush(file.get()) != 0) {
        throw failed(FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain.get())]);
    }
}

}  // namespace envcli
