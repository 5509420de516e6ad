// The plug-in DLL's version resource, read back the way Windows shows it: through the version API.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace {

class VersionResource : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = envtest::pluginPath();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << path << " has no version resource (error " << GetLastError() << ")";
        data().resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data().data()));
    }

    // A function-local static outlives the single fixture object that each test gets, so the bytes
    // read in the suite setup reach every test.
    static std::vector<char>& data() {
        static std::vector<char> bytes;
        return bytes;
    }

    // The resource's one language and code page, as "\StringFileInfo\llllcccc\".
    static std::string stringBlock() {
        struct Translation {
            WORD language;
            WORD codePage;
        };
        Translation* translations = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data().data(), "\\VarFileInfo\\Translation",
                            reinterpret_cast<void**>(&translations), &length) ||
            length != sizeof(Translation)) {
            ADD_FAILURE() << "expected exactly one translation, the table has " << length
                          << " bytes";
            return {};
        }
        char block[64];
        std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translations[0].language,
                      translations[0].codePage);
        return block;
    }

    static std::string value(const std::string& name) {
        char* text = nullptr;
        UINT length = 0;
        const std::string key = stringBlock() + name;
        if (!VerQueryValueA(data().data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) {
            return "<missing>";
        }
        return std::string(text);
    }
};

TEST_F(VersionResource, StringsAreThoseHostsShow) {
    const struct {
        const char* name;
        const char* text;
    } expected[] = {
        {"Comments", "VST 1.0 plugin"},
        {"FileVersion", "1, 0, 0,2"},
        {"ProductVersion", "1, 0, 0, 1"},
        {"PrivateBuild", "No, retail"},
        {"SpecialBuild", "No, retail"},
        {"ProductName", "EnvelopeFilter"},
        {"CompanyName", "Envelope Filter Team"},
        {"FileDescription", "Envelope-controlled resonant low-pass filter"},
        {"InternalName", "EnvelopeFilter"},
        {"OriginalFilename", "EnvelopeFilter.dll"},
    };
    for (const auto& entry : expected) {
        EXPECT_EQ(value(entry.name), entry.text) << entry.name;
    }
}

TEST_F(VersionResource, IsUsEnglishInWindowsLatin1) {
    EXPECT_EQ(stringBlock(), "\\StringFileInfo\\040904e4\\");
}

// The numeric versions that file managers compare agree with the texts.
TEST_F(VersionResource, FixedVersionsMatchTheTexts) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data().data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, so (0, 1) is 0x00010000, version 1.0; with the low half
    // (2, 0) below, the file version reads 1.0.0.2.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(2, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // Only flag bits that the mask marks as valid count here.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);  // a retail build
}

}  // namespace
