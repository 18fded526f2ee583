// The audio thread, the editor's timer, host automation and the settings chunk all at once, as a
// host does it. Built on its own so a ThreadSanitizer build can run just this (make tsan).
#include "editor/PluginEditor.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "tests/support/AudioThread.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace testing_support;

namespace
{
constexpr int runMilliseconds = 3000;

double toDisplay (int position, float plain)
{
    using namespace glowstage;
    // clang-format off
    switch (position)
    {
        case driveIndex:
        case gainIndex:   return std::log (static_cast<double> (plain)) / 2.3025851249694824 * 20.0;
        case ra1Index: case ra2Index: case rk1Index: case rk2Index: case rinIndex: return plain * 0.001;
        case cinIndex: case cmidIndex: case coutIndex: return plain * 1e9;
        case ck1Index: case ck2Index: return plain * 1e6;
        case rg1Index: case rg2Index: case rg3Index: return plain * 1e-6;
        default: return plain;
    }
    // clang-format on
}
} // namespace

TEST (EverythingAtOnce, AudioEditorAutomationAndSettingsStayConsistent)
{
    auto processor = makePrepared (2, 48000.0);
    auto& p = *processor;
    auto editor = std::make_unique<PluginEditor> (p);
    editor->setVisible (true);

    std::atomic<bool> stop { false };
    std::atomic<int> automationMoves { 0 };
    std::atomic<int> restores { 0 };
    std::atomic<bool> outputFinite { true };

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    Noise noise (7);
    AudioThread audio ([&] (int) {
        fillNoise (buffer, noise, 0.5f);

        p.processBlock (buffer, midi);

        if (! allFinite (buffer))
            outputFinite.store (false);
    });

    std::thread automation ([&] {
        juce::Random random (11);
        const auto& parameters = p.getParameters();

        while (! stop.load())
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
            automationMoves.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    std::thread settings ([&] {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);

        while (! stop.load())
        {
            juce::MemoryBlock current;
            p.getStateInformation (current);
            p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            saved = current;
            restores.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // The message thread: the editor's own timer, user edits, and a window closed and reopened.
    juce::Random random (3);
    const auto start = juce::Time::getMillisecondCounter();
    bool reopened = false;

    while (juce::Time::getMillisecondCounter() - start < static_cast<juce::uint32> (runMilliseconds))
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (15);

        editor->driveSlider->setValue (random.nextDouble() * 15.0, juce::sendNotificationSync);
        editor->ubSlider->setValue (100.0 + random.nextDouble() * 200.0, juce::sendNotificationSync);
        editor->ck2Slider->setValue (1.0 + random.nextDouble() * 299.0, juce::sendNotificationSync);

        if (random.nextInt (10) == 0)
            editor->bypassToggleButton->triggerClick();

        // The quality changes with no new preparation: the audio thread switches on its own.
        if (random.nextInt (8) == 0)
            p.setQuality (1 << random.nextInt (4));

        if (! reopened && juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32> (runMilliseconds / 2))
        {
            editor.reset();
            editor = std::make_unique<PluginEditor> (p);
            editor->setVisible (true);
            reopened = true;
        }
    }

    stop.store (true);
    audio.stop();
    automation.join();
    settings.join();

    EXPECT_GT (audio.blocks(), 100);
    EXPECT_GT (automationMoves.load(), 100);
    EXPECT_GT (restores.load(), 100);
    EXPECT_TRUE (outputFinite.load());
    EXPECT_TRUE (std::isfinite (p.cathodeVoltage1.load()));
    EXPECT_TRUE (std::isfinite (p.cathodeVoltage2.load()));
    EXPECT_TRUE (std::isfinite (p.meterLevel.load()));

    // Once everything is quiet, one tick shows exactly what the processor holds.
    editor->timerCallback();
    // clang-format off
    const std::pair<juce::Slider*, int> fields[] = {
        { editor->driveSlider.get(), glowstage::driveIndex }, { editor->gainSlider.get(), glowstage::gainIndex },
        { editor->ubSlider.get(), glowstage::ubIndex },       { editor->ra1Slider.get(), glowstage::ra1Index },
        { editor->cinSlider.get(), glowstage::cinIndex },     { editor->ck2Slider.get(), glowstage::ck2Index },
        { editor->rk1Slider.get(), glowstage::rk1Index },     { editor->rg3Slider.get(), glowstage::rg3Index },
    };
    // clang-format on

    for (const auto& [slider, position] : fields)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p.getParameters()[position]);
        EXPECT_NEAR (slider->getValue(), toDisplay (position, parameter->get()), slider->getInterval() * 0.5 + 1e-9)
            << slider->getName().toStdString();
    }

    EXPECT_EQ (editor->bypassToggleButton->getToggleState(), p.bypassState->get());
    editor.reset();
}
