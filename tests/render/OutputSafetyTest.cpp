// What the renderer writes replaces an existing file only whole, keeps that file's protection,
// and leaves nothing behind when it fails or is cancelled.

#include "tests/render/RenderHarness.h"

#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace
{
juce::String path (const juce::File& f) { return f.getFullPathName(); }

juce::File good (const juce::File& folder)
{
    const auto file = folder.getChildFile ("good.wav");
    if (! file.existsAsFile())
        writeWav (file, testSignal (1, 2000, 44100.0), 44100.0);
    return file;
}

mode_t modeOf (const juce::File& file)
{
    struct stat info = {};
    lstat (file.getFullPathName().toRawUTF8(), &info);
    return info.st_mode;
}

bool isLink (const juce::File& file)
{
    return S_ISLNK (modeOf (file));
}

/** The three kinds of output, each written by the arguments it needs. */
struct OutputKind
{
    const char* name;
    std::function<juce::StringArray (const juce::File& folder, const juce::File& output)> arguments;
};

const OutputKind outputKinds[] = {
    { "audio", [] (const juce::File& d, const juce::File& o) { return juce::StringArray { path (good (d)), "-q", "-o", path (o) }; } },
    { "settings", [] (const juce::File&, const juce::File& o) { return juce::StringArray { "-q", "--save-state", path (o) }; } },
    { "plot", [] (const juce::File&, const juce::File& o) { return juce::StringArray { "-q", "--analyze", "--rate", "8k", "--plot", path (o) }; } },
};
} // namespace

//==============================================================================
namespace
{
struct NameCase
{
    const char* name;
    std::string fileName;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }

std::string repeated (const std::string& unit, size_t times)
{
    std::string s;
    for (size_t i = 0; i < times; ++i)
        s += unit;
    return s;
}

const NameCase nameCases[] = {
    { "ascii_240_bytes", repeated ("a", 236) + ".wav" },
    { "ascii_250_bytes", repeated ("b", 246) + ".wav" },
    { "ascii_255_bytes", repeated ("c", 251) + ".wav" },
    { "two_byte_characters_254_bytes", repeated ("\xc3\xa9", 125) + ".wav" },
    { "three_byte_characters_255_bytes", repeated ("\xe2\x82\xac", 83) + "x.wav" },
};

class LongOutputName : public ::testing::TestWithParam<NameCase>
{};
} // namespace

TEST_P (LongOutputName, FitsItsTemporaryFile)
{
    const auto& c = GetParam();
    ASSERT_LE (c.fileName.size(), 255u);
    // Every output goes through the same temporary file; the plot's analysis is left out for time.
    for (const auto& kind : outputKinds)
    {
        if (std::string (kind.name) == "plot")
            continue;
        SCOPED_TRACE (kind.name);
        const auto folder = freshFolder (juce::String ("long_name_") + c.name + "_" + kind.name);
        const auto output = folder.getChildFile (juce::String (juce::CharPointer_UTF8 (c.fileName.c_str())));
        const auto before = listing (folder);

        const auto result = runLibrary (kind.arguments (folder, output));
        EXPECT_EQ (result.exitCode, 0) << result.err;
        EXPECT_TRUE (output.existsAsFile());
        EXPECT_EQ (listing (folder).size(), folder.getChildFile ("good.wav").exists() ? 2 : 1) << listing (folder).joinIntoString (" ");
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, LongOutputName, ::testing::ValuesIn (nameCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
struct ReplaceCase
{
    const char* name;
    mode_t oldMode;
    bool throughLink;
    bool force;
};

void PrintTo (const ReplaceCase& c, std::ostream* os) { *os << c.name; }

const ReplaceCase replaceCases[] = {
    { "private_file_stays_private", 0600, false, false },
    { "group_writable_stays_so", 0664, false, false },
    { "write_protected_with_force", 0444, false, true },
    { "no_permission_at_all_with_force", 0000, false, true },
    { "link_is_written_through", 0640, true, false },
};

class ReplacedOutput : public ::testing::TestWithParam<ReplaceCase>
{};
} // namespace

TEST_P (ReplacedOutput, KeepsTheOldFilesModeAndLink)
{
    const auto& c = GetParam();
    for (const auto& kind : outputKinds)
    {
        SCOPED_TRACE (kind.name);
        const auto folder = freshFolder (juce::String ("replace_") + c.name + "_" + kind.name);
        const auto target = folder.getChildFile ("stored").getChildFile ("target.out");
        target.getParentDirectory().createDirectory();
        ASSERT_TRUE (target.replaceWithText ("old contents"));
        ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), c.oldMode), 0);

        auto named = target;
        if (c.throughLink)
        {
            named = folder.getChildFile ("link.out");
            ASSERT_EQ (symlink ("stored/target.out", named.getFullPathName().toRawUTF8()), 0);
        }

        auto arguments = kind.arguments (folder, named);
        if (c.force)
            arguments.add ("--force");
        const auto result = runLibrary (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        EXPECT_NE (target.loadFileAsString(), "old contents");
        EXPECT_TRUE (S_ISREG (modeOf (target)));
        EXPECT_EQ (modeOf (target) & 07777, c.oldMode);
        if (c.throughLink)
            EXPECT_TRUE (isLink (named));
        EXPECT_EQ (listing (target.getParentDirectory()), juce::StringArray ({ "target.out" }));
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, ReplacedOutput, ::testing::ValuesIn (replaceCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (FullDisk, AudioOutputFailsWithTheReasonAndKeepsTheOldFile)
{
    const auto folder = freshFolder ("full_disk_audio");
    const auto in = folder.getChildFile ("take.wav");
    writeWav (in, testSignal (2, 44100, 44100.0), 44100.0, 16);
    const auto out = folder.getChildFile ("out.wav");
    ASSERT_TRUE (out.replaceWithText ("the previous render"));

    ProgramControl control;
    control.fileSizeLimit = 64 * 1024; // far below the render, far above the captured messages
    const auto result = runProgram ({ path (in), "-o", path (out) }, freshFolder ("full_disk_audio_streams"), control);

    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_NE (result.err.find ("out.wav: cannot be written (File too large)"), std::string::npos) << result.err;
    EXPECT_EQ (out.loadFileAsString(), "the previous render");
    EXPECT_EQ (listing (folder), juce::StringArray ({ "out.wav", "take.wav" }));
}

TEST (DescriptorsExhausted, AreReportedAsSuchNeverAsAWrongFile)
{
    // However few descriptors are left, the message names the system's reason.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizers' own checks open pipes, and report false faults without descriptors";
 #endif
#endif
    const auto folder = freshFolder ("descriptors");
    writeWav (folder.getChildFile ("take.wav"), testSignal (1, 2000, 44100.0), 44100.0);

    int refused = 0;
    for (int limit = 4; limit <= 64; ++limit)
    {
        SCOPED_TRACE ("descriptor limit " + std::to_string (limit));
        const auto result = runProgram ({ path (folder.getChildFile ("take.wav")), "-q", "-o", path (folder.getChildFile ("out.wav")) },
                                        freshFolder ("descriptors_streams"), ProgramControl { -1, limit, {} });
        if (result.exitCode == 127)
            continue; // too few for the loader to start the program at all
        if (result.exitCode == 0)
            break;

        ++refused;
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_NE (result.err.find ("(Too many open files)"), std::string::npos) << result.err;
        EXPECT_EQ (result.err.find ("not a WAV"), std::string::npos) << result.err;
    }
    EXPECT_GT (refused, 0) << "no limit made the program run short of descriptors";
}

//==============================================================================
namespace
{
struct SignalCase
{
    const char* name;
    int signal;
    int exitCode;
};

void PrintTo (const SignalCase& c, std::ostream* os) { *os << c.name; }

const SignalCase signalCases[] = {
    { "hang_up", SIGHUP, 129 },
    { "interrupt", SIGINT, 130 },
    { "terminate", SIGTERM, 143 },
};

class CancellingSignal : public ::testing::TestWithParam<SignalCase>
{};
} // namespace

TEST_P (CancellingSignal, StopsTheRenderAndLeavesNothing)
{
    const auto& c = GetParam();
    const auto folder = freshFolder (juce::String ("signal_") + c.name);
    const auto in = folder.getChildFile ("long.wav");
    writeWav (in, testSignal (2, 44100 * 60, 44100.0), 44100.0, 16);

    ProgramControl control;
    control.whileRunning = [&] (pid_t pid) {
        // Sent once the render has begun writing: its temporary file exists.
        for (int i = 0; i < 20000 && listing (folder).size() < 2; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        kill (pid, c.signal);
    };
    const auto result = runProgram ({ path (in), "-o", path (folder.getChildFile ("out.wav")) }, freshFolder (juce::String ("signal_") + c.name + "_streams"), control);

    EXPECT_EQ (result.exitCode, c.exitCode) << c.name << ": " << result.err;
    EXPECT_NE (result.err.find ("cancelled; no partial output was left"), std::string::npos) << c.name << ": " << result.err;
    EXPECT_EQ (listing (folder), juce::StringArray ({ "long.wav" })) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, CancellingSignal, ::testing::ValuesIn (signalCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (CancellingSignal, CancelsTheAnalysisWithoutAPlot)
{
    const auto folder = freshFolder ("cancelled_analysis");
    std::ostringstream out, err;
    std::atomic<bool> cancel { true };
    const int status = glowstage::RenderCommand::run ({ "--analyze", "--plot", path (folder.getChildFile ("plot.png")) },
                                                      { out, err, false }, cancel);
    EXPECT_EQ (status, glowstage::RenderCommand::exitCancelled);
    EXPECT_NE (err.str().find ("cancelled"), std::string::npos) << err.str();
    EXPECT_EQ (out.str().find ("gain"), std::string::npos) << out.str();
    EXPECT_TRUE (listing (folder).isEmpty()) << listing (folder).joinIntoString (" ");
}
