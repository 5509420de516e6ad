// The base on its own: an effect class that replaces nothing but the one abstract operation shows
// the base's construction and defaults; one that logs every operation it replaces shows where the
// dispatcher and the record's functions send each request.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frame/audioeffect.h"
#include "frame/record_entries.h"

namespace {

// Replaces only what the base leaves abstract, and shows the base's members.
class MinimalEffect : public AudioEffect {
public:
    // The program count comes before the parameter count, so MinimalEffect(nullptr, 4, 6) has 4
    // programs and 6 parameters. Swapping them would still compile.
    MinimalEffect(audioMasterCallback master, std::int32_t programs, std::int32_t params)
        : AudioEffect(master, programs, params) {}
    void process(float**, float**, std::int32_t) override {}

    // The accessors read the inherited members directly rather than through getters such as
    // getSampleRate(), so the construction test checks the stored values themselves.
    float sampleRateMember() const { return sampleRate; }
    const AEffEditor* editorMember() const { return editor; }
    audioMasterCallback audioMasterMember() const { return audioMaster; }
    std::int32_t numProgramsMember() const { return numPrograms; }
    std::int32_t numParamsMember() const { return numParams; }
    std::int32_t curProgramMember() const { return curProgram; }
    std::int32_t blockSizeMember() const { return blockSize; }
};

// Answers 0 whatever it is asked. The construction test also compares its address with the
// callback the base has stored.
VstIntPtr VSTCALL silentHost(AEffect*, std::int32_t, std::int32_t, VstIntPtr, void*, float) {
    return 0;
}

// Its address is what matters to pointerName(). The dispatcher test also fills it with a known
// byte to catch stray writes.
char buffer[64];  // the host's text buffer and pointer argument in the logging tests

// Compares addresses, not text. Taking const void* lets it accept the char* of the text
// operations, the void* of setChunk and the void** of getChunk alike.
std::string pointerName(const void* ptr) { return ptr == buffer ? "ptr" : "other"; }

// Each argument arrives as a double, so patterns must use %g even for integers and truth values; a
// true comparison prints as 1. %g keeps six significant digits: 48000 prints in full, while
// 1234567 would become 1.23457e+06. Arguments the pattern doesn't use are ignored.
std::string format(const char* pattern, double a = 0, double b = 0, double c = 0) {
    char text[128];
    std::snprintf(text, sizeof(text), pattern, a, b, c);
    return text;
}

class CountingEditor : public AEffEditor {
public:
    explicit CountingEditor(std::vector<std::string>* log) : log_(log) {}
    // Makes the editor's destruction visible in the same log as the effect's, so a test can check
    // the order of the two. The log has to outlive the editor.
    ~CountingEditor() override { log_->push_back("~editor"); }

private:
    std::vector<std::string>* log_;
};

// Logs every operation the dispatcher or the record's functions can reach, with its arguments,
// and writes nothing into the host's buffers.
class LoggingEffect : public AudioEffect {
public:
    // Four programs make 0 to 3 the valid range that the effSetProgram cases rely on. The log must
    // outlive the effect, because the destructor still writes to it.
    explicit LoggingEffect(std::vector<std::string>* log)
        : AudioEffect(nullptr, 4, 6), log_(*log) {}
    // A derived destructor's body runs before the base's destructor, so this entry comes ahead of
    // whatever the base's destruction logs.
    ~LoggingEffect() override { log_.push_back("~effect"); }

    // Sets the base's own editor member with a plain new, and nothing in this class deletes it.
    // Since log_ is a reference, &log_ is the address of the test's vector, so both objects append
    // to one log.
    void attachEditor() { editor = new CountingEditor(&log_); }

    // What getVu() returns; chunkAnswer does the same for getChunk() and setChunk(). Tests set
    // them to see how the dispatcher passes an operation's result on.
    float vu = 0.0f;
    std::int32_t chunkAnswer = 0;

    void setParameter(std::int32_t i, float v) override { log(format("setParameter %g %g", i, v)); }
    float getParameter(std::int32_t i) override {
        log(format("getParameter %g", i));
        // Differs from the base's default of 0 and is exact in binary (5/8), so a test can compare
        // it with plain equality.
        return 0.625f;
    }
    void process(float** in, float** out, std::int32_t n) override {
        // Logs 1 when the channel array is the very one held in this object and 0 otherwise, so
        // swapped inputs and outputs would show as "process 0 0".
        log(format("process %g %g %g", in == inputs, out == outputs, n));
    }
    void processReplacing(float** in, float** out, std::int32_t n) override {
        log(format("processReplacing %g %g %g", in == inputs, out == outputs, n));
    }
    void open() override { log("open"); }
    void close() override { log("close"); }
    std::int32_t getProgram() override {
        log("getProgram");
        // Lies outside the four programs and is never stored by setProgram(), so an answer of 5
        // can only have come from this override.
        return 5;
    }
    void setProgram(std::int32_t p) override { log(format("setProgram %g", p)); }
    void setProgramName(char* n) override { log("setProgramName " + pointerName(n)); }
    void getProgramName(char* n) override { log("getProgramName " + pointerName(n)); }
    void getParameterLabel(std::int32_t i, char* t) override {
        log(format("getParameterLabel %g ", i) + pointerName(t));
    }
    void getParameterDisplay(std::int32_t i, char* t) override {
        log(format("getParameterDisplay %g ", i) + pointerName(t));
    }
    void getParameterName(std::int32_t i, char* t) override {
        log(format("getParameterName %g ", i) + pointerName(t));
    }
    float getVu() override {
        log("getVu");
        return vu;
    }
    std::int32_t getChunk(void** data, Bool16 isPreset) override {
        // Compares the pointer argument itself, not what it points to: the dispatcher test hands
        // over the buffer where a void** is expected, so dereferencing it here would read text
        // bytes as a pointer.
        log("getChunk " + pointerName(data) + format(" %g", isPreset));
        return chunkAnswer;
    }
    std::int32_t setChunk(void* data, std::int32_t size, Bool16 isPreset) override {
        log("setChunk " + pointerName(data) + format(" %g %g", size, isPreset));
        return chunkAnswer;
    }
    void setSampleRate(float rate) override { log(format("setSampleRate %g", rate)); }
    void setBlockSize(std::int32_t size) override { log(format("setBlockSize %g", size)); }
    void suspend() override { log("suspend"); }
    void resume() override { log("resume"); }

    // Only the addresses of these two arrays are compared in process() and processReplacing(); the
    // channel pointers inside are never followed there.
    float* inputs[2] = {};
    float* outputs[2] = {};

private:
    void log(const std::string& call) { log_.push_back(call); }
    std::vector<std::string>& log_;
};

using Calls = std::vector<std::string>;

}  // namespace

// --- Construction ------------------------------------------------------------------------------

TEST(BaseConstruction, FillsTheRecordAndMembers) {
    // The two counts differ, so a constructor that mixed them up would fail the checks below.
    MinimalEffect effect(silentHost, 3, 5);
    const AEffect* record = effect.getAeffect();

    EXPECT_EQ(record->magic, 0x56737450);  // 'VstP'
    // 0x50 is the lowest byte of the magic number. Finding it first in memory shows that the field
    // opens the record and is stored little-endian.
    EXPECT_EQ(*reinterpret_cast<const unsigned char*>(record), 0x50);
    EXPECT_EQ(record->dispatcher, &dispatchEntry);
    EXPECT_EQ(record->process, &processEntry);
    EXPECT_EQ(record->setParameter, &setParameterEntry);
    EXPECT_EQ(record->getParameter, &getParameterEntry);
    EXPECT_EQ(record->processReplacing, &processReplacingEntry);
    EXPECT_EQ(record->numPrograms, 3);
    EXPECT_EQ(record->numParams, 5);
    EXPECT_EQ(record->numInputs, 1);
    EXPECT_EQ(record->numOutputs, 2);
    EXPECT_EQ(record->flags, 0);
    EXPECT_EQ(record->resvd1, 0);
    EXPECT_EQ(record->resvd2, 0);
    EXPECT_EQ(record->initialDelay, 0);
    EXPECT_EQ(record->realQualities, 0);
    EXPECT_EQ(record->offQualities, 0);
    EXPECT_EQ(record->ioRatio, 1.0f);
    // The cast yields the address of the AudioEffect part of the object, the type the base itself
    // stores, whatever the layout of the derived class.
    EXPECT_EQ(record->object, static_cast<AudioEffect*>(&effect));
    EXPECT_EQ(record->user, nullptr);
    EXPECT_EQ(record->uniqueID, 0x4E6F4566);  // 'NoEf'
    EXPECT_EQ(record->version, 1);

    // Everything past processReplacing is zero, the 64-bit build's pointer-sized slot included.
    const auto* tail = reinterpret_cast<const unsigned char*>(&record->processReplacing + 1);
    // Adding 1 to a record pointer steps over the whole record, so this is one byte past its end.
    const auto* end = reinterpret_cast<const unsigned char*>(record + 1);
    // The tail holds one pointer-sized slot, hence 56 + 4 = 60 bytes with 4-byte pointers and 56 +
    // 8 = 64 with 8-byte ones.
    EXPECT_EQ(end - tail, sizeof(void*) == 4 ? 60 : 64);
    EXPECT_EQ(std::count(tail, end, 0), end - tail);

    EXPECT_EQ(effect.sampleRateMember(), 44100.0f);
    EXPECT_EQ(effect.blockSizeMember(), 1024);
    EXPECT_EQ(effect.curProgramMember(), 0);
    EXPECT_EQ(effect.editorMember(), nullptr);
    EXPECT_EQ(effect.audioMasterMember(), &silentHost);
    EXPECT_EQ(effect.numProgramsMember(), 3);
    EXPECT_EQ(effect.numParamsMember(), 5);
}

// --- Setup operations ----------------------------------------------------------------------------

TEST(BaseSetup, EachStoresItsArgumentInItsFieldAndNothingElse) {
    struct Case {
        const char* name;
        // std::function calls a member function pointer with the effect as its first argument, so
        // the setters can sit in the table without a wrapper each.
        std::function<void(AudioEffect&, std::int32_t)> set;
        // Pointer to a data member: expected.*c.field below picks the field this row is about.
        std::int32_t AEffect::*field;
    };
    const Case cases[] = {
        {"setUniqueID", &AudioEffect::setUniqueID, &AEffect::uniqueID},
        {"setNumInputs", &AudioEffect::setNumInputs, &AEffect::numInputs},
        {"setNumOutputs", &AudioEffect::setNumOutputs, &AEffect::numOutputs},
        {"setRealtimeQualities", &AudioEffect::setRealtimeQualities, &AEffect::realQualities},
        {"setOfflineQualities", &AudioEffect::setOfflineQualities, &AEffect::offQualities},
        {"setInitialDelay", &AudioEffect::setInitialDelay, &AEffect::initialDelay},
    };
    for (const Case& c : cases) {
        // The extremes and the negative values would reveal a setter that clamps, narrows or
        // rejects its argument.
        for (std::int32_t value : {0, 7, -1, INT32_MIN, INT32_MAX}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(value));
            MinimalEffect effect(nullptr, 4, 6);
            // The copy must be taken before the setter runs. With one field then edited by hand,
            // the byte comparison fails both when the setter misses its field and when it touches
            // another.
            AEffect expected = *effect.getAeffect();
            expected.*c.field = value;
            c.set(effect, value);
            EXPECT_EQ(std::memcmp(effect.getAeffect(), &expected, sizeof(AEffect)), 0);
        }
    }
}

TEST(BaseSetup, TruthValuesSetAndClearOneFlagEach) {
    struct Case {
        const char* name;
        std::function<void(AudioEffect&, Bool16)> set;
        std::int32_t bit;
    };
    const Case cases[] = {
        {"hasClip", &AudioEffect::hasClip, 2},
        {"hasVu", &AudioEffect::hasVu, 4},
        {"canMono", &AudioEffect::canMono, 8},
        {"canProcessReplacing", &AudioEffect::canProcessReplacing, 16},
        {"programsAreChunks", &AudioEffect::programsAreChunks, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MinimalEffect effect(nullptr, 4, 6);
        // A reference into the live record: the test presets the flags through it and sees each
        // setter's effect at once.
        std::int32_t& flags = effect.getAeffect()->flags;
        // Any non-zero value counts as true. 2 has its lowest bit clear and 256 its whole low
        // byte, so testing one bit or narrowing to 8 bits would take them for false.
        for (Bool16 truth : {1, -1, 2, 256}) {
            flags = 0;
            c.set(effect, truth);
            EXPECT_EQ(flags, c.bit) << "true as " << truth;
            // Setting again must change nothing. For hasClip, adding the bit would give 2 + 2 = 4
            // and toggling it would give 0.
            c.set(effect, truth);
            EXPECT_EQ(flags, c.bit) << "set twice";
        }
        // With all bits set beforehand, clearing must remove just one: for hasClip, ~2 = -3. A
        // second clear that subtracted would give -5, and one that toggled would give -1.
        flags = -1;
        c.set(effect, 0);
        EXPECT_EQ(flags, ~c.bit);
        c.set(effect, 0);
        EXPECT_EQ(flags, ~c.bit) << "cleared twice";
    }
}

TEST(BaseSetup, FlagsCombine) {
    MinimalEffect effect(nullptr, 4, 6);
    effect.hasVu(1);
    effect.hasClip(1);
    // 4 for hasVu and 2 for hasClip make 6; clearing hasVu then leaves 2.
    EXPECT_EQ(effect.getAeffect()->flags, 6);
    effect.hasVu(0);
    EXPECT_EQ(effect.getAeffect()->flags, 2);
}

// --- Defaults ------------------------------------------------------------------------------------

TEST(BaseDefaults, SetProgramStoresAnyNumber) {
    // With four programs, 7, -3 and INT32_MIN are out of range and are stored all the same. The
    // range check belongs to the dispatcher's effSetProgram, not to setProgram().
    for (std::int32_t program : {7, 3, -3, INT32_MIN}) {
        MinimalEffect effect(nullptr, 4, 6);
        effect.setProgram(program);
        EXPECT_EQ(effect.curProgramMember(), program);
        EXPECT_EQ(effect.getProgram(), program);
    }
}

TEST(BaseDefaults, TextOperationsWriteAnEmptyText) {
    // The lambdas give all five operations one signature, with 2 as a parameter index inside the
    // range of six. setProgramName is among them because the base's version also writes to the
    // text it is given.
    const std::function<void(AudioEffect&, char*)> operations[] = {
        [](AudioEffect& e, char* t) { e.getProgramName(t); },
        [](AudioEffect& e, char* t) { e.setProgramName(t); },
        [](AudioEffect& e, char* t) { e.getParameterLabel(2, t); },
        [](AudioEffect& e, char* t) { e.getParameterDisplay(2, t); },
        [](AudioEffect& e, char* t) { e.getParameterName(2, t); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE(i);
        MinimalEffect effect(nullptr, 4, 6);
        char text[8] = "abcdef";
        operations[i](effect, text);
        // Compares all 8 bytes, so just the first may have changed. The explicit length is needed
        // because the expected text starts with a zero; the literal's own terminator supplies the
        // eighth byte.
        EXPECT_EQ(std::string(text, sizeof(text)), std::string("\0bcdef\0", 8));
    }
}

TEST(BaseDefaults, InquiryAndPassThroughOperations) {
    MinimalEffect effect(nullptr, 4, 6);
    const AEffect before = *effect.getAeffect();

    EXPECT_EQ(effect.getParameter(0), 0.0f);
    EXPECT_EQ(effect.getParameter(-1), 0.0f);
    effect.setParameter(0, 0.5f);
    // The base's setParameter() keeps nothing, so the value reads back as 0 and not 0.5.
    EXPECT_EQ(effect.getParameter(0), 0.0f);
    EXPECT_EQ(effect.getVu(), 0.0f);

    // Starts at a known non-null address, so a getChunk() that stored something there, even null,
    // would be noticed.
    void* data = buffer;
    EXPECT_EQ(effect.getChunk(&data, 0), 0);
    EXPECT_EQ(effect.getChunk(&data, 1), 0);
    EXPECT_EQ(data, buffer);
    EXPECT_EQ(effect.setChunk(buffer, 16, 1), 0);

    float left[2] = {1.0f, 2.0f};
    float right[2] = {3.0f, 4.0f};
    float* channels[2] = {left, right};
    // The same channels serve as input and output; the samples checked afterwards must be as they
    // were.
    effect.processReplacing(channels, channels, 2);
    EXPECT_EQ(left[1], 2.0f);
    EXPECT_EQ(right[0], 3.0f);

    effect.open();
    effect.suspend();
    effect.resume();
    effect.close();

    EXPECT_EQ(effect.getSampleRate(), 44100.0f);
    EXPECT_EQ(effect.getBlockSize(), 1024);
    // Rate and block size live in the effect's members and not in the record, which is why the
    // final comparison with the earlier copy still holds after they change.
    effect.setSampleRate(48000.0f);
    effect.setBlockSize(512);
    EXPECT_EQ(effect.getSampleRate(), 48000.0f);
    EXPECT_EQ(effect.getBlockSize(), 512);
    EXPECT_EQ(effect.getProgram(), 0);
    EXPECT_EQ(std::memcmp(effect.getAeffect(), &before, sizeof(AEffect)), 0);
}

// --- The dispatcher ------------------------------------------------------------------------------

TEST(BaseDispatcher, SendsEachCodeToItsOperation) {
    struct Case {
        std::int32_t code;
        std::int32_t index;
        VstIntPtr value;
        float opt;
        Calls calls;
        VstIntPtr answer;
        // Comes last and has a default, so only the effGetVu rows that need a level have to give
        // one.
        float vu = 0.0f;
    };
    // Arguments an operation should ignore mostly get odd values, so that reading the wrong one
    // shows up: effSetSampleRate has 12345 as value but 48000 as opt. Program 4 is the first out
    // of range for four programs and must reach no operation. A level of -0.5 gives -16383.5,
    // which rounds to the even -16384.
    const Case cases[] = {
        {effOpen, 3, 4, 5.0f, {"open"}, 0},
        {effClose, 3, 4, 5.0f, {"close"}, 0},
        {effSetProgram, 9, 0, 0.0f, {"setProgram 0"}, 0},
        {effSetProgram, 9, 3, 2.0f, {"setProgram 3"}, 0},
        {effSetProgram, 0, 4, 0.0f, {}, 0},
        {effSetProgram, 0, 1000, 0.0f, {}, 0},
        {effSetProgram, 0, -1, 0.0f, {}, 0},
        {effSetProgram, 0, INT32_MIN, 0.0f, {}, 0},
        {effGetProgram, 1, 2, 3.0f, {"getProgram"}, 5},
        {effSetProgramName, 1, 2, 0.0f, {"setProgramName ptr"}, 0},
        {effGetProgramName, 1, 2, 0.0f, {"getProgramName ptr"}, 0},
        {effGetParamLabel, 2, 7, 0.0f, {"getParameterLabel 2 ptr"}, 0},
        {effGetParamDisplay, -4, 7, 0.0f, {"getParameterDisplay -4 ptr"}, 0},
        {effGetParamName, 99, 7, 0.0f, {"getParameterName 99 ptr"}, 0},
        // The VU value scaled by 32767, rounded to nearest with ties to even: 0.5 gives 16383.5
        // and 1.5 gives 49150.5.
        {effGetVu, 0, 0, 0.0f, {"getVu"}, 0, 0.0f},
        {effGetVu, 0, 0, 0.0f, {"getVu"}, 32767, 1.0f},
        {effGetVu, 0, 0, 0.0f, {"getVu"}, 16384, 0.5f},
        {effGetVu, 0, 0, 0.0f, {"getVu"}, 49150, 1.5f},
        {effGetVu, 0, 0, 0.0f, {"getVu"}, -16384, -0.5f},
        {effSetSampleRate, 1, 12345, 48000.0f, {"setSampleRate 48000"}, 0},
        {effSetBlockSize, 1, 512, 99.0f, {"setBlockSize 512"}, 0},
        {effMainsChanged, 1, 0, 1.0f, {"suspend"}, 0},
        {effMainsChanged, 0, 1, 0.0f, {"resume"}, 0},
        {effMainsChanged, 0, -1, 0.0f, {"resume"}, 0},
        {effEditGetRect, 1, 1, 1.0f, {}, 0},
        {effEditOpen, 1, 1, 1.0f, {}, 0},
        {effEditClose, 1, 1, 1.0f, {}, 0},
        {effEditDraw, 1, 1, 1.0f, {}, 0},
        {effEditMouse, 1, 1, 1.0f, {}, 0},
        {effEditKey, 1, 1, 1.0f, {}, 0},
        {effEditIdle, 1, 1, 1.0f, {}, 0},
        {effEditTop, 1, 1, 1.0f, {}, 0},
        {effEditSleep, 1, 1, 1.0f, {}, 0},
        {effIdentify, 0, 0, 0.0f, {}, 0x4E764566},
        {effIdentify, -8, 99, 2.5f, {}, 0x4E764566},
        // isPreset is 1 for any index but 0, also one whose low 16 bits are 0.
        {effGetChunk, 0, 9, 1.0f, {"getChunk ptr 0"}, 77},
        {effGetChunk, 1, 9, 1.0f, {"getChunk ptr 1"}, 77},
        {effGetChunk, 0x10000, 9, 1.0f, {"getChunk ptr 1"}, 77},
        {effSetChunk, 0, 16, 1.0f, {"setChunk ptr 16 0"}, 77},
        {effSetChunk, -1, 16, 1.0f, {"setChunk ptr 16 1"}, 77},
        {effSetChunk, 0x10000, 16, 1.0f, {"setChunk ptr 16 1"}, 77},
        // Codes outside 0 to 24, a negative one included.
        {effNumOpcodes, 1, 1, 1.0f, {}, 0},
        {1000, 1, 1, 1.0f, {}, 0},
        {-1, 1, 1, 1.0f, {}, 0},
        {INT32_MIN, 1, 1, 1.0f, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " index " + std::to_string(c.index) +
                     " value " + std::to_string(c.value));
        // Declared before the effect so that it is destroyed after it; the effect's destructor
        // still appends to it.
        Calls log;
        LoggingEffect effect(&log);
        effect.vu = c.vu;
        effect.chunkAnswer = 77;
        // The logging overrides write nothing to the buffer, so if a byte differs from this
        // pattern afterwards, the dispatcher itself wrote it.
        std::memset(buffer, 0x5A, sizeof(buffer));
        const AEffect before = *effect.getAeffect();

        EXPECT_EQ(effect.dispatcher(c.code, c.index, c.value, buffer, c.opt), c.answer);
        // Checked while the effect is still alive, so "~effect" is not in the log yet.
        EXPECT_EQ(log, c.calls);
        EXPECT_EQ(std::count(buffer, buffer + sizeof(buffer), 0x5A),
                  static_cast<std::ptrdiff_t>(sizeof(buffer)));
        EXPECT_EQ(std::memcmp(effect.getAeffect(), &before, sizeof(AEffect)), 0);
    }
}

TEST(BaseDispatcher, ReachesTheBaseDefaults) {
    MinimalEffect effect(nullptr, 4, 6);
    EXPECT_EQ(effect.dispatcher(effSetProgram, 0, 3, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatcher(effSetProgram, 0, 4, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.dispatcher(effSetProgram, 0, -1, nullptr, 0.0f), 0);
    // Still 3: the refused 4 and -1 left the current program alone rather than clamping it.
    EXPECT_EQ(effect.dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 3);

    // The rate comes from the float argument, 96000, and the 22050 in value is ignored. The block
    // size below is the reverse and comes from value.
    EXPECT_EQ(effect.dispatcher(effSetSampleRate, 0, 22050, nullptr, 96000.0f), 0);
    EXPECT_EQ(effect.getSampleRate(), 96000.0f);
    EXPECT_EQ(effect.dispatcher(effSetBlockSize, 0, 256, nullptr, 0.0f), 0);
    EXPECT_EQ(effect.getBlockSize(), 256);

    EXPECT_EQ(effect.dispatcher(effGetVu, 0, 0, nullptr, 0.0f), 0);
    void* data = buffer;
    // Here the pointer argument is the address of a void*, the form getChunk() takes; for
    // effSetChunk below it is the data itself.
    EXPECT_EQ(effect.dispatcher(effGetChunk, 0, 0, &data, 0.0f), 0);
    EXPECT_EQ(effect.dispatcher(effGetChunk, 1, 0, &data, 0.0f), 0);
    EXPECT_EQ(data, buffer);
    EXPECT_EQ(effect.dispatcher(effSetChunk, 0, 64, buffer, 0.0f), 0);
    EXPECT_EQ(effect.dispatcher(effSetChunk, 1, 64, buffer, 0.0f), 0);

    char name[4] = "abc";
    EXPECT_EQ(effect.dispatcher(effGetProgramName, 0, 0, name, 0.0f), 0);
    EXPECT_EQ(name[0], 0);
}

// --- The record's functions ----------------------------------------------------------------------

TEST(BaseRecordFunctions, ReachTheObjectsOperations) {
    Calls log;
    LoggingEffect effect(&log);
    AEffect* record = effect.getAeffect();
    float left[4] = {};
    float right[4] = {};
    // The two buffers are crossed between inputs and outputs, so the arrays differ in content as
    // well as in address.
    effect.inputs[0] = effect.outputs[1] = left;
    effect.inputs[1] = effect.outputs[0] = right;

    // These are plain function pointers, so the record has to be passed as the first argument for
    // the call to find its object.
    record->setParameter(record, 2, 0.25f);
    EXPECT_EQ(record->getParameter(record, 7), 0.625f);
    record->process(record, effect.inputs, effect.outputs, 4);
    // 3 frames against 4 for process() sets the two log entries apart by their count too.
    record->processReplacing(record, effect.inputs, effect.outputs, 3);
    EXPECT_EQ(record->dispatcher(record, effGetProgram, 0, 0, nullptr, 0.0f), 5);
    EXPECT_EQ(record->dispatcher(record, effSetProgram, 0, 2, nullptr, 0.0f), 0);
    EXPECT_EQ(record->dispatcher(record, effIdentify, 0, 0, nullptr, 0.0f), 0x4E764566);

    // Seven calls leave six entries, because effIdentify is answered without reaching an
    // operation.
    EXPECT_EQ(log, (Calls{"setParameter 2 0.25", "getParameter 7", "process 1 1 4",
                          "processReplacing 1 1 3", "getProgram", "setProgram 2"}));
}

TEST(BaseRecordFunctions, CloseThroughTheRecordClosesThenDestroysAndAnswersOne) {
    Calls log;
    // Must come from new, since closing through the record destroys the object; one on the stack
    // would be destroyed twice.
    auto* effect = new LoggingEffect(&log);
    effect->attachEditor();
    AEffect* record = effect->getAeffect();
    // Neither effect nor record may be used after this call. The answer of 1 differs from the 0
    // that the dispatcher gives for the same code when called directly.
    EXPECT_EQ(record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f), 1);
    // close() runs while the object is still whole, then the effect's destructor, and the editor
    // goes last.
    EXPECT_EQ(log, (Calls{"close", "~effect", "~editor"}));
}

TEST(BaseRecordFunctions, CloseStraightToTheDispatcherDestroysNothing) {
    Calls log;
    {
        // The inner scope ends the effect's life at a known point, so the log can be checked both
        // before and after its destruction.
        LoggingEffect effect(&log);
        EXPECT_EQ(effect.dispatcher(effClose, 0, 0, nullptr, 0.0f), 0);
        EXPECT_EQ(log, Calls{"close"});
    }
    // A single "~effect" shows that the scope's end destroyed the object and the close did not. No
    // editor was attached, so none is logged.
    EXPECT_EQ(log, (Calls{"close", "~effect"}));
}
