#include "tests/host/AaxTestHost.h"

#include "processor/ParameterTable.h"

#include <thread>

using namespace testing_support;

namespace
{
juce::MemoryBlock saveThroughHost (AaxEffectInstance& instance)
{
    uint32_t size = 0;
    EXPECT_EQ (instance.getChunkSize (AaxEffectInstance::chunkId, size), aaxSuccess);
    juce::MemoryBlock chunk;
    EXPECT_EQ (instance.getChunk (AaxEffectInstance::chunkId, chunk), aaxSuccess);
    EXPECT_EQ (chunk.getSize(), size);
    return chunk;
}

// Normalised values away from every default, some between grid points of 0.01 ranges.
double settingFor (int index) { return 0.07 + 0.053 * index; }
} // namespace

TEST (AaxChunk, OneChunkNamedJuce)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);

    EXPECT_EQ (instance.getNumChunks(), 1);
    uint32_t id = 0;
    ASSERT_EQ (instance.getChunkIdFromIndex (0, id), aaxSuccess);
    EXPECT_EQ (id, AaxFourCharCode::pack ("juce"));
    EXPECT_EQ (instance.getChunkIdFromIndex (1, id), aaxUnknownChunk);

    uint32_t size = 0;
    juce::MemoryBlock chunk;
    EXPECT_EQ (instance.getChunkSize (AaxFourCharCode::pack ("elck"), size), aaxUnknownChunk);
    EXPECT_EQ (instance.getChunk (AaxFourCharCode::pack ("elck"), chunk), aaxUnknownChunk);

    bool equal = false;
    EXPECT_EQ (instance.compareActiveChunk (AaxEffectInstance::chunkId, "x", 1, equal), aaxSuccess);
    EXPECT_TRUE (equal);
}

// The chunk is the processor's own settings, byte for byte.
TEST (AaxChunk, SizeQueryCarriesTheProcessorsSettings)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);

    juce::MemoryBlock direct;
    instance.getProcessor().getStateInformation (direct);
    const auto chunk = saveThroughHost (instance);

    EXPECT_GT (chunk.getSize(), 9u);
    EXPECT_EQ (chunk, direct);
}

TEST (AaxChunk, SaveAndRestoreGivesBackEveryValueAndTheHostCopiesAgree)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance source (host);

    for (int i = 0; i < 17; ++i)
        ASSERT_EQ (source.setParameterNormalizedValue (source.getParameterList()[i].identifier, settingFor (i)), aaxSuccess);

    // The master bypass is not part of the settings.
    ASSERT_EQ (source.setParameterNormalizedValue ("MasterBypassID", 1.0), aaxSuccess);

    const auto chunk = saveThroughHost (source);

    AaxEffectInstance restored (host);
    ASSERT_EQ (restored.setChunk (AaxEffectInstance::chunkId, chunk.getData(), chunk.getSize()), aaxSuccess);

    const auto& from = source.getParameterList();
    const auto& to = restored.getParameterList();

    for (int i = 0; i < 17; ++i)
    {
        SCOPED_TRACE (from[i].identifier);
        const auto& fromRanged = dynamic_cast<juce::RangedAudioParameter&> (*from[i].parameter);
        const auto& toRanged = dynamic_cast<juce::RangedAudioParameter&> (*to[i].parameter);
        const float written = fromRanged.convertFrom0to1 (fromRanged.getValue());
        const float read = toRanged.convertFrom0to1 (toRanged.getValue());
        EXPECT_NEAR (read, written, std::abs (written) * 1e-6f);

        // The restored instance differs from its defaults, so the host copies had to be refreshed.
        EXPECT_NE (toRanged.getValue(), toRanged.getDefaultValue());
        double hostValue = -1.0;
        ASSERT_EQ (restored.getParameterNormalizedValue (to[i].identifier, hostValue), aaxSuccess);
        EXPECT_EQ (hostValue, static_cast<double> (toRanged.getValue()));
    }

    double bypass = -1.0;
    ASSERT_EQ (restored.getParameterNormalizedValue ("MasterBypassID", bypass), aaxSuccess);
    EXPECT_EQ (bypass, 0.0);
}

TEST (AaxChunk, DataQueryWithoutSizeQueryOnThisThreadFails)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    juce::MemoryBlock chunk ("untouched", 9);

    EXPECT_EQ (instance.getChunk (AaxEffectInstance::chunkId, chunk), aaxChunkNotPreparedOnThisThread);
    EXPECT_EQ (chunk, juce::MemoryBlock ("untouched", 9));

    // One size query allows one data query.
    saveThroughHost (instance);
    EXPECT_EQ (instance.getChunk (AaxEffectInstance::chunkId, chunk), aaxChunkNotPreparedOnThisThread);

    // A size query on another thread does not prepare a block for this one.
    uint32_t size = 0;
    std::thread other ([&] { EXPECT_EQ (instance.getChunkSize (AaxEffectInstance::chunkId, size), aaxSuccess); });
    other.join();
    EXPECT_EQ (instance.getChunk (AaxEffectInstance::chunkId, chunk), aaxChunkNotPreparedOnThisThread);
}

// Two threads save, interleaved so that each size query comes before either data query and the
// settings change in between: each thread gets the settings of its own size query.
TEST (AaxChunk, TwoThreadsSavingAtOnceDoNotDisturbEachOther)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);

    juce::WaitableEvent firstSized, settingsChanged, secondSized, firstDone;
    juce::MemoryBlock firstChunk, secondChunk, firstExpected, secondExpected;
    AaxResult firstResult = aaxUnknownChunk, secondResult = aaxUnknownChunk;

    std::thread first ([&] {
        uint32_t size = 0;
        instance.getProcessor().getStateInformation (firstExpected);
        instance.getChunkSize (AaxEffectInstance::chunkId, size);
        firstSized.signal();
        secondSized.wait (5000);
        firstResult = instance.getChunk (AaxEffectInstance::chunkId, firstChunk);
        firstDone.signal();
    });

    std::thread second ([&] {
        settingsChanged.wait (5000);
        uint32_t size = 0;
        instance.getProcessor().getStateInformation (secondExpected);
        instance.getChunkSize (AaxEffectInstance::chunkId, size);
        secondSized.signal();
        firstDone.wait (5000);
        secondResult = instance.getChunk (AaxEffectInstance::chunkId, secondChunk);
    });

    firstSized.wait (5000);
    instance.setParameterNormalizedValue ("ub", 0.1);
    settingsChanged.signal();

    first.join();
    second.join();

    EXPECT_EQ (firstResult, aaxSuccess);
    EXPECT_EQ (secondResult, aaxSuccess);
    EXPECT_EQ (firstChunk, firstExpected);
    EXPECT_EQ (secondChunk, secondExpected);
    EXPECT_NE (firstExpected, secondExpected) << "the settings must differ between the two saves";
}

TEST (AaxChunk, DamagedChunksChangeNothingAndBadArgumentsAreRefused)
{
    FakeHost host (48000.0, stereoStem, stereoStem);
    AaxEffectInstance instance (host);
    ASSERT_EQ (instance.setParameterNormalizedValue ("ub", 0.25), aaxSuccess);

    const char garbage[] = "not a settings chunk at all";
    EXPECT_EQ (instance.setChunk (AaxEffectInstance::chunkId, garbage, sizeof garbage), aaxSuccess);
    EXPECT_EQ (instance.setChunk (AaxEffectInstance::chunkId, nullptr, 0), aaxSuccess);
    EXPECT_EQ (instance.setChunk (AaxEffectInstance::chunkId, nullptr, 16), aaxInvalidArgument);
    EXPECT_EQ (instance.setChunk (AaxFourCharCode::pack ("elck"), garbage, sizeof garbage), aaxUnknownChunk);

    double ub = 0.0;
    instance.getParameterNormalizedValue ("ub", ub);
    EXPECT_DOUBLE_EQ (ub, 0.25);
    EXPECT_FLOAT_EQ (glowstageOf (instance).floatParameter (glowstage::ubIndex)->get(), 150.0f);
}
