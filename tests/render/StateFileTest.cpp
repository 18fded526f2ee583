// The settings file the renderer reads with --state is judged as the plug-in judges a chunk,
// and the one it writes with --save-state replaces the old one whole or not at all.

#include "tests/render/RenderHarness.h"

#include "tests/settings/SettingsDamagedChunkCases.h"

#include <fstream>

using namespace testing_support;

namespace
{
juce::String path (const juce::File& f) { return f.getFullPathName(); }

// Leaves exactly these bytes in the file. An empty vector must still give a file of zero bytes, so
// that the "no data" case tests an empty chunk and not a missing file; writing nothing may leave
// no file behind, hence the separate create.
void writeBytes (const juce::File& file, const std::vector<uint8_t>& bytes)
{
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()) || bytes.empty());
    if (bytes.empty())
        ASSERT_TRUE (file.create());
}

// Reads the file back through a fresh plug-in instance, so a saved chunk is judged by the values
// it sets and not by its text. The check is an EXPECT because a gtest ASSERT cannot stand in a
// function that returns a value.
testing_support::Values valuesAfterLoading (const juce::File& chunkFile)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (chunkFile.loadFileAsData (block));
    GlowstageAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    return testing_support::valuesOf (p);
}
} // namespace

// Runs each shared case as a load followed by a save. The expected values are the defaults with
// the case's changes on top, so switchOnBefore plays no part here.
TEST (StateFile, DamagedChunksAreJudgedAsThePlugInJudgesThem)
{
    const auto folder = freshFolder ("state_damaged");
    const auto scratch = freshFolder ("state_damaged_streams");
    const auto in = folder.getChildFile ("in.chunk");
    const auto out = folder.getChildFile ("out.chunk");

    GlowstageAudioProcessor defaults;
    const auto defaultValues = testing_support::valuesOf (defaults);

    for (const auto& c : testing_support::damagedChunkCases)
    {
        SCOPED_TRACE (c.name);
        writeBytes (in, c.bytes());
        // A file saved for the previous case would otherwise make a refused chunk look as if it
        // had been saved.
        out.deleteFile();

        const auto result = runProgram ({ "--state", path (in), "--save-state", path (out), "-q" }, scratch);

        if (c.changes.empty())
        {
            // Refused, as the plug-in ignores it: never rendered or re-saved as defaults.
            EXPECT_EQ (result.exitCode, 1) << result.err;
            EXPECT_NE (result.err.find ("in.chunk: not a Glowstage settings chunk"), std::string::npos) << result.err;
            EXPECT_FALSE (out.exists());
            continue;
        }

        ASSERT_EQ (result.exitCode, 0) << result.err;
        auto expected = defaultValues;
        for (const auto& change : c.changes)
            expected[change.index] = change.value;

        const auto actual = valuesAfterLoading (out);
        for (size_t i = 0; i < testing_support::parameterCount; ++i)
        {
            // A range parameter may be off by a millionth of its span: for Ub, from 100 to 300,
            // that is 0.0002. Other kinds must match exactly.
            const auto& spec = glowstage::parameterTable[i];
            if (spec.kind == glowstage::ParameterKind::range)
                EXPECT_NEAR (actual[i], expected[i], (spec.end - spec.start) * 1.0e-6f) << spec.identifier;
            else
                EXPECT_EQ (actual[i], expected[i]) << spec.identifier;
        }
    }
}

TEST (StateFile, SavingOnAFullDiskFailsAndKeepsTheOldFile)
{
    // A file size limit fails the write as a full disk does, with the system's reason.
    const auto folder = freshFolder ("state_full_disk");
    const auto saved = folder.getChildFile ("amp.chunk");
    ASSERT_EQ (runProgram ({ "--ub", "200", "--save-state", path (saved), "-q" }, freshFolder ("state_full_disk_first")).exitCode, 0);
    juce::MemoryBlock before;
    ASSERT_TRUE (saved.loadFileAsData (before));
    // The limit of 300 bytes below can only stop the second save if the chunk is longer than that.
    ASSERT_GT (before.getSize(), 300u);

    ProgramControl control;
    control.fileSizeLimit = 300; // below the chunk, above the captured messages
    // Another Ub than in the first run, so a replaced file would differ in its bytes. Without -q,
    // a wrongly reported save would show in the output.
    const auto result = runProgram ({ "--ub", "150", "--save-state", path (saved) }, freshFolder ("state_full_disk_streams"), control);

    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_NE (result.err.find ("amp.chunk: cannot be written (File too large)"), std::string::npos) << result.err;
    EXPECT_EQ (result.out.find ("saved"), std::string::npos) << result.out;

    juce::MemoryBlock after;
    ASSERT_TRUE (saved.loadFileAsData (after));
    EXPECT_TRUE (after == before);
    // Nothing but the old file may remain, so a partly written file left beside it fails too. The
    // runs use other folders for their streams to keep this listing exact.
    EXPECT_EQ (listing (folder), juce::StringArray ({ "amp.chunk" }));
}
