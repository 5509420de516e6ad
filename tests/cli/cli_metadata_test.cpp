// Files keep what they carry: a Broadcast WAV's bext, cue and smpl chunks go WAV to WAV byte for
// byte, a FLAC file's pictures FLAC to FLAC; other containers get none and still render. A WAV
// whose data chunk ends far before the file does, with no chunks after it, is read as its header
// states, with a warning.
#include <FLAC/metadata.h>

#include <cstring>
#include <fstream>
#include <map>
#include <tuple>

#include "tests/cli/cli_support.h"

namespace {

using namespace clitest;

// A RIFF file's top-level chunks by id, as its bytes hold them (no library between).
std::map<std::string, std::string> riffChunks(const fs::path& file) {
    const std::string bytes = slurp(file);
    std::map<std::string, std::string> chunks;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (at + 8 + size > bytes.size()) {
            break;
        }
        chunks[bytes.substr(at, 4)] = bytes.substr(at + 8, size);
        at += 8 + size + (size & 1u);
    }
    return chunks;
}

// A 16-bit WAV with a bext chunk (origination time, time reference, coding history), two cue
// points and a sampler chunk with a forward loop, written by libsndfile.
void writeBroadcastWav(const fs::path& file, std::int64_t frames) {
    const Audio audio = testSignal(frames);
    SF_INFO info{0, audio.sampleRate, audio.channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    SF_BROADCAST_INFO bext{};
    std::strcpy(bext.description, "bass take 3");
    std::strcpy(bext.originator, "field recorder");
    std::memcpy(bext.origination_date, "2026-12-24", 10);  // fixed fields, no ending 0
    std::memcpy(bext.origination_time, "18:30:00", 8);
    bext.time_reference_low = 2914560000u;
    std::strcpy(bext.coding_history, "A=PCM,F=44100,W=16,M=stereo\r\n");
    bext.coding_history_size = static_cast<std::uint32_t>(std::strlen(bext.coding_history));
    ASSERT_EQ(sf_command(out, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    SF_CUES cues{};
    cues.cue_count = 2;
    for (std::uint32_t i = 0; i < 2; ++i) {
        cues.cue_points[i].indx = static_cast<std::int32_t>(i + 1);
        cues.cue_points[i].position = 100 + 1000 * i;
        std::memcpy(&cues.cue_points[i].fcc_chunk, "data", 4);
        cues.cue_points[i].sample_offset = 100 + 1000 * i;
    }
    ASSERT_EQ(sf_command(out, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
    SF_INSTRUMENT instrument{};
    instrument.basenote = 36;
    instrument.velocity_hi = instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0] = {SF_LOOP_FORWARD, 500, 3000, 0};
    ASSERT_EQ(sf_command(out, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    sf_writef_float(out, audio.samples.data(), audio.frames());
    sf_close(out);
}

using MetadataTest = ToolTest;

// Each WAV output, whatever its encoding and however it is named, holds the input's three chunks
// as they were (libsndfile pads a chunk to four bytes with zeros); a FLAC output renders without
// them.
TEST_F(MetadataTest, BroadcastWavChunksGoWavToWav) {
    writeBroadcastWav(path("take.wav"), 5000);
    const auto original = riffChunks(path("take.wav"));
    ASSERT_EQ(original.count("bext") + original.count("cue ") + original.count("smpl"), 3u);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"render", "take.wav", "out.wav"}, "out.wav"},
        {{"render", "take.wav", "float.wav", "--format", "float"}, "float.wav"},
        {{"render", "-o", "rendered", "take.wav"}, "rendered/take.wav"},
    };
    for (const auto& [args, output] : cases) {
        std::vector<std::string> all = args;
        all.push_back("-q");
        const ToolRun run = tool(all);
        ASSERT_EQ(run.status, 0) << output << ": " << run.err;
        const auto kept = riffChunks(path(output));
        for (const char* id : {"bext", "cue ", "smpl"}) {
            ASSERT_TRUE(kept.count(id)) << output << " lacks " << id;
            const std::string& was = original.at(id);
            const std::string& is = kept.at(id);
            EXPECT_EQ(is.substr(0, was.size()), was) << output << ": " << id;
            EXPECT_EQ(is.find_first_not_of('\0', was.size()), std::string::npos) << output;
        }
    }
    const ToolRun flac = tool({"render", "take.wav", "out.flac", "-q"});
    EXPECT_EQ(flac.status, 0) << flac.err;
    EXPECT_EQ(readAudio(path("out.flac")).frames(), 5000);
    // Through a pipe the chunks stay behind, and none of the audio with them.
    const std::string piped = "cd '" + dir.string() + "' && cat take.wav | " + kToolCommand +
                              " render - piped.wav -q 2> err.txt";
    ASSERT_EQ(std::system(piped.c_str()), 0) << slurp(path("err.txt"));
    EXPECT_EQ(readAudio(path("piped.wav")).frames(), 5000);
}

// A FLAC file's pictures (front cover and a second one) come out in a FLAC output whole, in
// order; a WAV output renders without them.
TEST_F(MetadataTest, FlacPicturesGoFlacToFlac) {
    Audio input = testSignal(3000);
    input.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    writeAudio(path("in.flac"), input);
    const std::vector<std::tuple<FLAC__StreamMetadata_Picture_Type, std::string, std::string>>
        pictures = {{FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER, "image/png",
                     std::string("\x89PNG\r\n\x1a\n", 8) + std::string(70000, 'p')},
                    {FLAC__STREAM_METADATA_PICTURE_TYPE_BACK_COVER, "image/jpeg", "\xff\xd8jpeg"}};
    {
        FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
        ASSERT_TRUE(FLAC__metadata_chain_read(chain, path("in.flac").c_str()));
        FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
        FLAC__metadata_iterator_init(it, chain);
        while (FLAC__metadata_iterator_next(it)) {
        }
        for (const auto& [type, mime, data] : pictures) {
            FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
            block->data.picture.type = type;
            std::string mimeCopy = mime;
            ASSERT_TRUE(FLAC__metadata_object_picture_set_mime_type(block, mimeCopy.data(), true));
            std::string bytes = data;
            ASSERT_TRUE(FLAC__metadata_object_picture_set_data(
                block, reinterpret_cast<FLAC__byte*>(bytes.data()),
                static_cast<FLAC__uint32>(bytes.size()), true));
            ASSERT_TRUE(FLAC__metadata_iterator_insert_block_after(it, block));
        }
        FLAC__metadata_iterator_delete(it);
        ASSERT_TRUE(FLAC__metadata_chain_write(chain, true, false));
        FLAC__metadata_chain_delete(chain);
    }
    for (const std::string output : {"out.flac", "rendered/in.flac"}) {
        const ToolRun run = output == "out.flac"
                                ? tool({"render", "in.flac", output, "-q"})
                                : tool({"render", "-o", "rendered", "in.flac", "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
        FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
        ASSERT_TRUE(FLAC__metadata_chain_read(chain, path(output).c_str())) << output;
        FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
        FLAC__metadata_iterator_init(it, chain);
        std::size_t found = 0;
        do {
            const FLAC__StreamMetadata* block = FLAC__metadata_iterator_get_block(it);
            if (block->type != FLAC__METADATA_TYPE_PICTURE || found >= pictures.size()) {
                continue;
            }
            const auto& [type, mime, data] = pictures[found++];
            EXPECT_EQ(block->data.picture.type, type) << output;
            EXPECT_STREQ(block->data.picture.mime_type, mime.c_str()) << output;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data.picture.data),
                                  block->data.picture.data_length),
                      data)
                << output;
        } while (FLAC__metadata_iterator_next(it));
        FLAC__metadata_iterator_delete(it);
        FLAC__metadata_chain_delete(chain);
        EXPECT_EQ(found, pictures.size()) << output;
        const Audio rendered = readAudio(path(output));
        EXPECT_EQ(rendered.frames(), 3000) << output;
    }
    const ToolRun wav = tool({"render", "in.flac", "out.wav", "-q"});
    EXPECT_EQ(wav.status, 0) << wav.err;
    EXPECT_EQ(readAudio(path("out.wav")).frames(), 3000);
}

// A header whose sizes wrapped (it states 1 s, the file holds 10 s of audio after it): the stated
// second is read, with a warning. The whole file, or one with a few stray bytes after its audio,
// gives none.
TEST_F(MetadataTest, DataChunkFarShortOfTheFileWarns) {
    Audio audio = testSignal(441000);
    audio.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    writeAudio(path("whole.wav"), audio);
    std::string bytes = slurp(path("whole.wav"));
    const std::size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    const std::uint32_t stated = 44100 * 4;
    std::string wrapped = bytes;
    std::memcpy(wrapped.data() + data + 4, &stated, 4);
    const std::uint32_t riff = static_cast<std::uint32_t>(data + 8 + stated - 8);
    std::memcpy(wrapped.data() + 4, &riff, 4);
    std::ofstream(path("wrapped.wav"), std::ios::binary) << wrapped;
    std::ofstream(path("stray.wav"), std::ios::binary) << bytes + std::string(17, '\x7f');

    const ToolRun run = tool({"render", "wrapped.wav", "out.wav", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readAudio(path("out.wav")).frames(), 44100);
    const std::size_t tail = bytes.size() - (data + 8 + stated);
    EXPECT_EQ(run.err, "envfilter: warning: wrapped.wav: " + std::to_string(tail) +
                           " bytes follow the data chunk that are no chunks (sizes wrapped past "
                           "4 GiB?); read the 44100 frames the header states\n");
    for (const char* quiet : {"whole.wav", "stray.wav"}) {
        const ToolRun plain = tool({"render", quiet, "plain.wav", "-q"});
        EXPECT_EQ(plain.status, 0) << quiet;
        EXPECT_EQ(plain.err, "") << quiet;
    }
}

}  // namespace
