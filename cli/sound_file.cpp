/*
 * Opens, reads, writes and closes audio through libsndfile handles, turning failures into a
 * CliError that starts with the file's name. A reader is checked while it is constructed, so one
 * that exists has an open handle, one or two channels and a positive sample rate. A writer takes
 * its write calls and then one close, which reports a failure to finish; its destructor closes a
 * handle still open but drops the result.
 */
#include "cli/sound_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "cli/errors.h"

namespace envcli {

SoundReader::SoundReader(const std::string& path) : path_(path) {
    struct stat status {};
    if (path == "-") {
        // libsndfile's name for standard input
    } else if (::stat(path.c_str(), &status) != 0) {
        throw CliError(path + ": " + std::strerror(errno));
    }
    // For standard input no stat is made and status keeps its zeros, so this test is false.
    if (S_ISDIR(status.st_mode)) {
        throw CliError(path + ": is a folder, not an audio file");
    }
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) {
        const int code = sf_error(nullptr);
        if (code == SF_ERR_UNRECOGNISED_FORMAT || code == SF_ERR_MALFORMED_FILE ||
            code == SF_ERR_UNSUPPORTED_ENCODING) {
            throw CliError(path + ": not an audio format that can be read (" +
                           sf_error_number(code) + ")");
        }
        throw CliError(path + ": cannot read: " + sf_strerror(nullptr));
    }
    if (info_.channels > 2) {
        // A constructor that throws gets no destructor call, so the handle is closed before this
        // throw and the next.
        sf_close(file_);
        throw CliError(path + ": has " + std::to_string(info_.channels) +
                       " channels; the effect takes mono or stereo audio only");
    }
    if (info_.channels < 1 || info_.samplerate <= 0) {
        sf_close(file_);
        throw CliError(path + ": has no usable audio");
    }
}

SoundReader::~SoundReader() { sf_close(file_); }

std::int64_t SoundReader::read(float* interleaved, std::int64_t frames) {
    const sf_count_t got = sf_readf_float(file_, interleaved, frames);
    // A short count alone is the normal end of the audio; an error set on the handle makes it a
    // failure.
    if (got < frames && sf_error(file_) != SF_ERR_NO_ERROR) {
        throw CliError(path_ + ": read error: " + sf_strerror(file_));
    }
    return got;
}

SoundWriter::SoundWriter(const std::string& path, const std::string& shownPath, int format,
                         int channels, int sampleRate)
    : shownPath_(shownPath) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) {
        throw CliError(shownPath_ + ": cannot write: " + sf_strerror(nullptr));
    }
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);  // plain WAV if it fits
    }
}

SoundWriter::~SoundWriter() {
    if (file_ != nullptr) {
        sf_close(file_);
    }
}

void SoundWriter::write(const float* interleaved, std::int64_t frames) {
    if (sf_writef_float(file_, interleaved, frames) != frames) {
        throw CliError(shownPath_ + ": write error: " + sf_strerror(file_));
    }
}

void SoundWriter::close() {
    SNDFILE* file = file_;
    // Cleared before sf_close, so that the destructor does not close the handle again, even after
    // the throw below.
    file_ = nullptr;
    if (sf_close(file) != 0) {
        throw CliError(shownPath_ + ": cannot finish the file");
    }
}

}  // namespace envcli
