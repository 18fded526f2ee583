// Hosts open and close the editor at will while audio runs. Under the sanitizer build this run
// also proves that nothing leaks; everywhere it proves that the audio thread never waits.
#include "editor/PluginEditor.h"
#include "tests/support/AudioThread.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/RealtimeGuard.h"

#include <atomic>

using namespace testing_support;

TEST (EditorLifecycle, TwoHundredOpenAndCloseCyclesWhileAudioRuns)
{
    auto processor = makePrepared (2, 48000.0);
    auto& p = *processor;

    std::atomic<size_t> audioAllocations { 0 }, audioLocks { 0 };

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    Noise noise (3);
    AudioThread audio ([&] (int) {
        fillNoise (buffer, noise);

        RealtimeGuard guard;
        p.processBlock (buffer, midi);
        audioAllocations += guard.allocations();
        audioLocks += guard.locks();
    });

    int blocksWhileEditorsOpen = 0;
    for (int cycle = 0; cycle < 200; ++cycle)
    {
        const int before = audio.blocks();
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
            editor->setVisible (true);
            // Let its timer tick and paint it, as an open window would.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (cycle % 20 == 0 ? 60 : 2);
            if (cycle % 10 == 0)
                ASSERT_EQ (editor->createComponentSnapshot (editor->getLocalBounds()).getWidth(), 640);
        }
        blocksWhileEditorsOpen += audio.blocks() - before;
    }

    audio.stop();

    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_EQ (audioLocks.load(), 0u);
    // The audio thread kept going the whole time: far more blocks than cycles.
    EXPECT_GT (blocksWhileEditorsOpen, 200);
    EXPECT_TRUE (std::isfinite (p.meterLevel.load()));
}
