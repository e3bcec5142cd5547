/*
 * Tests the settings-file store and the ToneDefinition helpers against real files. Each fixture
 * test points XDG_CONFIG_HOME at a fresh temporary root, saves through WriteFileData and loads
 * through ReadFileData or ReadNamedSettingsFile, then checks the bytes on disk and what is left in
 * the folder. Relative names land in the varnel-tone-generator folder under that root, and
 * absolute names go where they point. Further cases check that a failed or killed save leaves the
 * old file whole and nothing behind, that ActiveToneCount clamps, and that MergeSettingsChanges
 * merges field by field.
 */
#include "model/tone_definition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/wide_text.h"
#include "platform/files/replacing_file.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own data folder through XDG_CONFIG_HOME.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep concurrent runs and the fixture's tests from
        // sharing a folder.
        m_root = fs::temp_directory_path() / ("vt-settings-" + std::to_string(::getpid()) + "-"
                                              + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Whatever an earlier run of the same name left is cleared, so each test starts from an
        // empty root.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    }
    // Write permission goes back to the data folder first, since a test may have left it read-only
    // and remove_all could not then delete the file inside it.
    void TearDown() override
    {
        ::chmod((m_root / "varnel-tone-generator").c_str(), 0700);
        fs::remove_all(m_root);
    }
    // Where a relative name given to WriteFileData or ReadFileData is stored, as the checks below
    // expect.
    fs::path DataFile(const char* name) const { return m_root / "varnel-tone-generator" / name; }
    // The whole file as bytes; a missing file gives an empty vector.
    static std::vector<unsigned char> Bytes(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path m_root;
};

// The stored form of a default ToneDefinition: an 8-byte head, 64 eight-byte entries and 16 zero
// bytes, 8 + 512 + 16 = 536 bytes, the size the named-file cases treat as a record.
std::vector<unsigned char> DefaultImage()
{
    std::vector<unsigned char> bytes = {0x00, 0x00, 0x00, 0x01, 0xE8, 0x03, 0x00, 0x00};
    for (int i = 0; i < 64; ++i)
        bytes.insert(bytes.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40});
    bytes.insert(bytes.end(), 16, 0x00);
    return bytes;
}

TEST_F(SettingsFileTest, DefaultRecordIsWrittenAsTheDocumentedImageInTheDataFolder)
{
    // A default-constructed record must be written exactly as DefaultImage.
    const ToneDefinition def;
    ASSERT_TRUE(WriteFileData(L"Current.tdf", &def, TONE_DEFINITION_SIZE));
    EXPECT_EQ(Bytes(DataFile("Current.tdf")), DefaultImage());
    // Nothing but the file itself is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "varnel-tone-generator"), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, ArbitraryImagesSurviveSaveAndLoadByteForByte)
{
    // A fixed seed lets a failing round be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 50; ++round) {
        unsigned char image[TONE_DEFINITION_SIZE];
        for (unsigned char& b : image)
            b = static_cast<unsigned char>(rng());
        ToneDefinition written;
        // The record is filled straight from random bytes, so even values no setting would produce
        // must come back unchanged.
        std::memcpy(&written, image, sizeof image);
        ASSERT_TRUE(WriteFileData(L"Current.tdf", &written, TONE_DEFINITION_SIZE));
        ToneDefinition read;
        ASSERT_TRUE(ReadFileData(L"Current.tdf", &read, TONE_DEFINITION_SIZE));
        ASSERT_EQ(std::memcmp(&read, image, sizeof image), 0) << "round " << round;
    }
}

TEST_F(SettingsFileTest, ShortLongAndMissingFilesLoadAsTheProgramExpects)
{
    ToneDefinition def;
    // With no file the read fails, def keeps its defaults and the data folder is not created.
    EXPECT_FALSE(ReadFileData(L"Current.tdf", &def, TONE_DEFINITION_SIZE));
    EXPECT_EQ(std::memcmp(&def, DefaultImage().data(), TONE_DEFINITION_SIZE), 0);
    EXPECT_FALSE(fs::exists(m_root / "varnel-tone-generator")) << "reading must not create anything";

    fs::create_directories(m_root / "varnel-tone-generator");
    {   // 8 bytes: flags, waveform, tone count and duration only.
        std::ofstream out(DataFile("Current.tdf"), std::ios::binary);
        const unsigned char head[8] = {0x1D, 0x00, 0x02, 0x03, 0xF4, 0x01, 0x00, 0x00};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
    }
    // A short file still fails, yet its bytes replace the head fields while the rest of def keeps
    // the defaults, as dStartFreq[15] and cRelativeDb[0] show.
    EXPECT_FALSE(ReadFileData(L"Current.tdf", &def, TONE_DEFINITION_SIZE));
    EXPECT_EQ(def.wFlags, 0x1D);
    EXPECT_EQ(def.bWaveform, WF_TRIANGULAR);
    EXPECT_EQ(def.bToneCount, 3);
    EXPECT_EQ(def.dwDurationMs, 500u);
    EXPECT_EQ(def.dStartFreq[15], 1000.0);
    EXPECT_EQ(def.cRelativeDb[0], 0);

    {   // Longer than the record: only the first 536 bytes count.
        std::vector<unsigned char> image = DefaultImage();
        // Byte 3 is the tone count; the 64 bytes of 0xAB added past the record must not reach def.
        image[3] = 16;
        image.resize(600, 0xAB);
        std::ofstream out(DataFile("Current.tdf"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    ToneDefinition longDef;
    // The read succeeds and the trailing 0xAB bytes are ignored, so the last level stays 0.
    EXPECT_TRUE(ReadFileData(L"Current.tdf", &longDef, TONE_DEFINITION_SIZE));
    EXPECT_EQ(longDef.bToneCount, 16);
    EXPECT_EQ(longDef.cRelativeDb[15], 0);
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    ToneDefinition oldDef;
    // A tone count of 7 makes the old file differ from the default record that the failed save
    // would write.
    oldDef.bToneCount = 7;
    ASSERT_TRUE(WriteFileData(L"Current.tdf", &oldDef, TONE_DEFINITION_SIZE));
    const auto before = Bytes(DataFile("Current.tdf"));

    // Root is not held back by folder permissions, so this half runs only for other users.
    if (::geteuid() != 0) {
        // A folder that refuses new files: the temporary file cannot be made.
        ::chmod((m_root / "varnel-tone-generator").c_str(), 0500);
        ToneDefinition newDef;
        EXPECT_FALSE(WriteFileData(L"Current.tdf", &newDef, TONE_DEFINITION_SIZE));
        ::chmod((m_root / "varnel-tone-generator").c_str(), 0700);
        EXPECT_EQ(Bytes(DataFile("Current.tdf")), before);
    }
    // The rename fails when the target is a non-empty folder; the temporary file must go.
    ToneDefinition newDef;
    // A folder with the target's name, holding an entry so that it is not empty.
    fs::create_directories(m_root / "varnel-tone-generator" / "Blocked.tdf" / "x");
    EXPECT_FALSE(WriteFileData(L"Blocked.tdf", &newDef, TONE_DEFINITION_SIZE));
    // Two entries, Current.tdf and the Blocked.tdf folder; a third would be a temporary file left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "varnel-tone-generator"), fs::directory_iterator()), 2);
    EXPECT_EQ(Bytes(DataFile("Current.tdf")), before);
}

TEST_F(SettingsFileTest, AbsoluteNamesAreUsedAsTheyAre)
{
    // The absolute path is used as it is, and the data folder must not be created.
    const fs::path target = m_root / "elsewhere.tdf";
    ToneDefinition def;
    def.bWaveform = WF_PINK_NOISE;
    ASSERT_TRUE(WriteFileData(WideFromUtf8(target.string()).c_str(), &def, TONE_DEFINITION_SIZE));
    EXPECT_EQ(Bytes(target).size(), TONE_DEFINITION_SIZE);
    EXPECT_FALSE(fs::exists(m_root / "varnel-tone-generator"));
}

// A file the user names is a settings file only at exactly 536 bytes whose fields the program
// could have written; anything else (a text, a WAV, random bytes) is refused and reads nothing.
TEST_F(SettingsFileTest, NamedFilesAreTakenOnlyWhenTheyHoldARecord)
{
    // One case: an image of nBytes with patch copied in at nPatch, whether it must be taken, and
    // the exact error text.
    struct LCase {
        std::size_t nBytes;
        std::size_t nPatch;  // where patch is written (when below nBytes)
        std::vector<unsigned char> patch;
        bool bRead;
        const char* pszError;
    };
    // Offsets follow the record: flags at 0 and 1, waveform at 2, tone count at 3, duration from
    // 4, tone 1's frequency at 8, an array whose 16th entry is at 392 + 15 * 8, and the levels
    // from 520; levels 1 and -128 are refused, 0 and -127 taken.
    const LCase cases[] = {
        {536, 1000, {}, true, ""},
        {0, 1000, {}, false, "not a settings file: 0 bytes"},
        {33, 1000, {}, false, "not a settings file: 33 bytes"},
        {535, 1000, {}, false, "not a settings file: 535 bytes"},
        {537, 1000, {}, false, "not a settings file: 537 bytes"},
        {1 << 20, 1000, {}, false, "not a settings file: 1048576 bytes"},
        {536, 2, {9}, false, "not a settings file: unknown waveform 9"},
        {536, 3, {0}, false, "not a settings file: tone count 0"},
        {536, 3, {17}, false, "not a settings file: tone count 17"},
        {536, 0, {TDF_SWEEP}, false, "not a settings file: unknown timing 1"},
        {536, 0, {TDF_LOG_SWEEP | TDF_DURATION}, false, "not a settings file: unknown timing 10"},
        {536, 4, {0}, true, ""},  // 768 ms
        {536, 8 + 6, {0xF8, 0x7F}, false, "not a settings file: tone 1: a frequency that is not a number"},
        {536, 392 + 15 * 8 + 6, {0xF0, 0x7F}, false, "not a settings file: tone 16: a frequency that is not a number"},
        {536, 520 + 3, {1}, false, "not a settings file: tone 4: relative level 1 dB"},
        {536, 520 + 3, {0x80}, false, "not a settings file: tone 4: relative level -128 dB"},
        {536, 520 + 3, {0x81}, true, ""},  // -127 dB
        {536, 1, {0xFF}, true, ""},        // the meaningless flag bits are kept, not judged
    };
    const fs::path file = m_root / "named.tdf";
    for (const LCase& c : cases) {
        // The trace names the size and patch offset of the failing case.
        SCOPED_TRACE(std::to_string(c.nBytes) + " bytes, byte " + std::to_string(c.nPatch));
        {
            std::vector<unsigned char> image = DefaultImage();
            // A waveform other than the one def starts with shows whether the file was read.
            image[2] = WF_SQUARE;
            // Pads with 0xAB or cuts the image to nBytes.
            image.resize(c.nBytes, 0xAB);
            // A patch past the end is skipped, so nPatch 1000 leaves the shorter images unchanged;
            // the patch is empty in every case that uses it.
            if (c.nPatch < image.size())
                std::copy(c.patch.begin(), c.patch.end(), image.begin() + static_cast<std::ptrdiff_t>(c.nPatch));
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        }
        ToneDefinition def;
        // def keeps pink noise unless the file is taken, so a refused file must read nothing into
        // it.
        def.bWaveform = WF_PINK_NOISE;
        std::string errorText;
        EXPECT_EQ(ReadNamedSettingsFile(WideFromUtf8(file.string()).c_str(), def, errorText), c.bRead);
        EXPECT_EQ(errorText, c.pszError);
        EXPECT_EQ(def.bWaveform, c.bRead ? WF_SQUARE : WF_PINK_NOISE) << "read only when taken";
    }
    ToneDefinition def;
    std::string errorText;
    // A missing file gives the plain error text, without the "not a settings file" prefix.
    EXPECT_FALSE(ReadNamedSettingsFile(WideFromUtf8((m_root / "missing.tdf").string()).c_str(), def, errorText));
    EXPECT_EQ(errorText, "No such file or directory");
}

TEST_F(SettingsFileTest, SavesKilledAtAnyMomentLeaveTheFileWholeAndNothingBehind)
{
    const fs::path target = m_root / "tone.tdf";
    const std::wstring name = WideFromFileName(target.string());

    std::mt19937 rng(99);
    for (int round = 0; round < 30; ++round) {
        // Each round forks a child that saves in an endless loop with a changing duration, then
        // kills it after a random wait of under 30 ms, so the kill can land at any step of a save.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child never leaves its loop; only the kill ends it.
        if (pid == 0) {
            ToneDefinition def;
            for (unsigned n = 0;; ++n) {
                def.dwDurationMs = n;
                WriteFileData(name.c_str(), &def, TONE_DEFINITION_SIZE);
            }
        }
        ::usleep(static_cast<useconds_t>(rng() % 30000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // At most the temporary name of a save killed between naming its new file and the rename
        // (the next save removes it).
        int nLeft = 0;
        // Everything in the root but the target must carry a temporary name.
        for (const fs::directory_entry& e : fs::directory_iterator(m_root)) {
            if (e.path() == target)
                continue;
            ++nLeft;
            EXPECT_TRUE(LReplacingFile::IsTemporaryName(e.path().filename().string())) << "left behind: " << e.path();
        }
        EXPECT_LE(nLeft, 1);
        // A target that exists must be a whole record, never a partly written one.
        if (fs::exists(target)) {
            EXPECT_EQ(fs::file_size(target), TONE_DEFINITION_SIZE);
        }
    }
    // What a killed save left, also one that had no unnamed file to write to, goes with the next.
    std::ofstream(m_root / LReplacingFile::NewTemporaryName()) << "left by a killed save";
    const ToneDefinition def;
    ASSERT_TRUE(WriteFileData(name.c_str(), &def, TONE_DEFINITION_SIZE));
    // Only the target remains: the save removed the planted file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 1);
}

// Counts above 16 are cut to 16, so 17 and 255 give 16, while 0 stays 0.
TEST(ToneDefinitionTest, ActiveToneCountNeverExceedsTheArrays)
{
    ToneDefinition def;
    for (int count : {0, 1, 16, 17, 255}) {
        def.bToneCount = static_cast<BYTE>(count);
        EXPECT_EQ(def.ActiveToneCount(), count > 16 ? 16 : count);
    }
}

// Two edits of one record: theirs is kept, except in the fields mine changed.
TEST(ToneDefinitionTest, MergeKeepsTheirEditAndTheFieldsMineChanged)
{
    using Edit = std::function<void(ToneDefinition&)>;
    // mine and theirs are edits of one base; expected is applied to a copy of theirs to build the
    // wanted merge.
    struct Case {
        const char* pszName;
        WORD wBaseFlags;
        Edit mine;
        Edit theirs;
        Edit expected;  // applied to theirs
    };
    const Edit none = [](ToneDefinition&) {};
    // In "a timing each", mine cleared the timing, so theirs' sweep and duration bits go and only
    // its stereo bit stays.
    const std::vector<Case> cases = {
        {"mine changed nothing", 0, none, [](ToneDefinition& d) { d.dStartFreq[0] = 440.0; d.bToneCount = 3; }, none},
        {"different fields", 0,
         [](ToneDefinition& d) { d.bWaveform = WF_SQUARE; d.cRelativeDb[15] = -20; d.dEndFreqRight[9] = 50.0; },
         [](ToneDefinition& d) { d.dStartFreq[0] = 440.0; d.dwDurationMs = 5000; },
         [](ToneDefinition& d) { d.bWaveform = WF_SQUARE; d.cRelativeDb[15] = -20; d.dEndFreqRight[9] = 50.0; }},
        {"the same field", 0, [](ToneDefinition& d) { d.dStartFreq[0] = 500.0; },
         [](ToneDefinition& d) { d.dStartFreq[0] = 440.0; }, [](ToneDefinition& d) { d.dStartFreq[0] = 500.0; }},
        // The timing bits go together: a mix of two timings could be one the menu never sets.
        {"flag groups", 0, [](ToneDefinition& d) { d.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | 0x0100; },
         [](ToneDefinition& d) { d.wFlags = TDF_DURATION | TDF_STEREO | TDF_VARIABLE_AMPLITUDE; },
         [](ToneDefinition& d) {
             // The timing group and the 0x0100 bit come from mine, which changed them; stereo and
             // variable amplitude come from theirs.
             d.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO | TDF_VARIABLE_AMPLITUDE | 0x0100;
         }},
        {"a timing each", TDF_DURATION, [](ToneDefinition& d) { d.wFlags = 0; },
         [](ToneDefinition& d) { d.wFlags = TDF_STEREO | TDF_SWEEP | TDF_DURATION; },
         [](ToneDefinition& d) { d.wFlags = TDF_STEREO; }},
        // The exponential sweep's bit belongs to the timing too.
        {"an exponential sweep", TDF_SWEEP | TDF_DURATION | TDF_EXP_SWEEP,
         [](ToneDefinition& d) { d.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION; },
         [](ToneDefinition& d) { d.wFlags = TDF_SWEEP | TDF_DURATION | TDF_EXP_SWEEP | TDF_STEREO; },
         [](ToneDefinition& d) { d.wFlags = TDF_SWEEP | TDF_LOG_SWEEP | TDF_DURATION | TDF_STEREO; }},
    };
    for (const Case& c : cases) {
        ToneDefinition base;
        base.wFlags = c.wBaseFlags;
        // Both edits start as copies of the base, whose flags come from the case.
        ToneDefinition mine = base, theirs = base;
        c.mine(mine);
        c.theirs(theirs);
        ToneDefinition expected = theirs;
        c.expected(expected);
        // The merge must match byte for byte and still pass IsSettingsRecord.
        const ToneDefinition merged = MergeSettingsChanges(base, mine, theirs);
        EXPECT_EQ(std::memcmp(&merged, &expected, sizeof merged), 0) << c.pszName;
        std::string reason;
        EXPECT_TRUE(IsSettingsRecord(merged, reason)) << c.pszName << ": " << reason;
    }
}

} // namespace
