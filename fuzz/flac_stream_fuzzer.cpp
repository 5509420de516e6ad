// Feeds any bytes to envfilter's FLAC stream reader (FLAC through a pipe, decoded by libFLAC's
// stream decoder), as a stream from anywhere reaches it: read front to back, never sought in.
//
// What must hold:
//   - nothing is read outside what libFLAC hands over and nothing undefined happens (ASan,
//     UBSan);
//   - a refusal is a CliError with one line that starts with the stream's name;
//   - what decodes has 1 to 8 channels and a rate above 0, every sample finite and within
//     -1 to 1 (integer samples scaled by their depth), and no more frames than its header gives
//     when it gives a length (fewer are refused).
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/audio/flac_stream.h"
#include "cli/base/errors.h"
#include "fuzz/fuzz_check.h"

const char envfuzz::kFuzzerName[] = "flac_stream_fuzzer";

namespace {

using envfuzz::check;
using envfuzz::fail;

const char* const kSource = "fuzz.flac";

void checkRefusal(const envcli::CliError& error) {
    const std::string message = error.what();
    const std::string prefix = std::string(kSource) + ": ";
    if (message.compare(0, prefix.size(), prefix) != 0 || message.size() == prefix.size() ||
        message.find('\n') != std::string::npos) {
        fail("a refusal that is not one line naming the stream", message);
    }
}

// The bytes behind a descriptor that reads them front to back.
int descriptorOf(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("flac", MFD_CLOEXEC);
    check(fd >= 0, "no memfd");
    for (std::size_t done = 0; done < size;) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        check(wrote > 0, "cannot fill the memfd");
        done += static_cast<std::size_t>(wrote);
    }
    check(::lseek(fd, 0, SEEK_SET) == 0, "cannot rewind the memfd");
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = descriptorOf(data, size);
    try {
        envcli::FlacStream stream(fd, kSource);
        check(stream.channels() >= 1 && stream.channels() <= 8, "channels out of 1 to 8");
        check(stream.sampleRate() > 0, "no sample rate");
        std::vector<float> chunk(4096 * static_cast<std::size_t>(stream.channels()));
        std::int64_t frames = 0;
        for (std::int64_t got; (got = stream.read(chunk.data(), 4096)) > 0;) {
            check(got <= 4096, "more frames than asked for");
            for (std::size_t i = 0; i < static_cast<std::size_t>(got * stream.channels()); ++i) {
                if (!std::isfinite(chunk[i]) || std::fabs(chunk[i]) > 1.0f) {
                    fail("a sample outside -1 to 1", std::to_string(chunk[i]));
                }
            }
            frames += got;
        }
        if (stream.frames() >= 0 && frames > stream.frames()) {
            fail("more frames than the header gives");
        }
    } catch (const envcli::CliError& error) {
        checkRefusal(error);
    }
    ::close(fd);
    return 0;
}
