#pragma once

#include "editor/PluginEditor.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#if __has_include("GlowstageImages.h")
 #define GLOWSTAGE_TEST_HAS_ARTWORK 1
#else
 #define GLOWSTAGE_TEST_HAS_ARTWORK 0
#endif

namespace testing_support
{
/** Frame k of a coded strip is filled with a colour that names k, so a painted pixel tells
        which frame was drawn. */
inline juce::Colour frameColour (int k)
{
    return juce::Colour (static_cast<juce::uint8> (k), static_cast<juce::uint8> (255 - k), static_cast<juce::uint8> (90));
}

inline int frameFromColour (juce::Colour c)
{
    if (c.getAlpha() != 255 || c.getBlue() != 90 || c.getRed() + c.getGreen() != 255)
        return -1;

    return c.getRed();
}

inline juce::Image codedVerticalStrip (int frameWidth, int frameHeight, int frames, int extraRows = 0)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frames + extraRows, true);
    juce::Graphics g (strip);

    for (int k = 0; k < frames; ++k)
    {
        g.setColour (frameColour (k));
        g.fillRect (0, k * frameHeight, frameWidth, frameHeight);
    }

    if (extraRows > 0)
    {
        g.setColour (juce::Colours::magenta);
        g.fillRect (0, frameHeight * frames, frameWidth, extraRows);
    }

    return strip;
}

inline juce::Image codedHorizontalStrip (int frameWidth, int frameHeight, int frames)
{
    juce::Image strip (juce::Image::ARGB, frameWidth * frames, frameHeight, true);
    juce::Graphics g (strip);

    for (int k = 0; k < frames; ++k)
    {
        g.setColour (frameColour (k));
        g.fillRect (k * frameWidth, 0, frameWidth, frameHeight);
    }

    return strip;
}

/** Paints only the component's own paint routine (no children) into a transparent image. */
template <typename PaintFunction>
juce::Image paintInto (int width, int height, PaintFunction&& paintFunction)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paintFunction (g);
    return image;
}

inline bool isTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

inline juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;

    return nullptr;
}

inline juce::Label* valueBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

/** Types into a value field as a user does: click opens the box, the text replaces the
        selection, Return commits it. */
inline void typeInto (juce::Slider& slider, const juce::String& text)
{
    auto* box = valueBoxOf (slider);
    ASSERT_NE (box, nullptr) << slider.getName();
    box->showEditor();
    auto* textEditor = box->getCurrentTextEditor();
    ASSERT_NE (textEditor, nullptr) << slider.getName();
    textEditor->insertTextAtCaret (text);
    textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // The text editor delivers Return through the message queue.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

inline void setPlain (juce::AudioProcessor& p, int position, float plainValue)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[position]);
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float plainOf (juce::AudioProcessor& p, int position)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[position]);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : -1.0f;
}

/** Everything the host hears from the processor. */
struct HostRecorder final : public juce::AudioProcessorListener
{
    struct Change
    {
        int index;
        float normalisedValue;
    };

    std::vector<Change> changes;
    int gestures = 0;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
};

/** Stands in for the window's cache so every repaint request that reaches the editor is seen. */
struct RepaintProbe final : public juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    int wholeWindow = 0;

    void paint (juce::Graphics&) override {}
    // clang-format off
    bool invalidateAll() override { ++wholeWindow; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}

    void clear() { areas.clear(); wholeWindow = 0; }
    // clang-format on
};

/** Frame selection needs strips; a build without the artwork gets coded ones of the real geometry. */
inline void giveCodedStripsWithoutArtwork (PluginEditor& editor)
{
    if (editor.knobImage.isValid())
        return;

    const auto knob = codedVerticalStrip (40, 40, 51);
    editor.driveSlider->setFilmstrip (knob, 51);
    editor.gainSlider->setFilmstrip (knob, 51);
    editor.vuMeterSlider->setFilmstrip (codedVerticalStrip (160, 60, 75), 75);
    editor.bypassToggleButton->setFilmstrip (codedVerticalStrip (20, 60, 2));
}

/** A processor with a stereo layout and an editor whose timer is driven by hand. */
struct EditorFixture
{
    explicit EditorFixture (bool prepared = false)
        : processor (prepared ? testing_support::makePrepared (2, 48000.0) : testing_support::makeProcessor (2, 2)),
          editor (std::make_unique<PluginEditor> (*processor))
    {
        editor->stopTimer();
        giveCodedStripsWithoutArtwork (*editor);
    }

    ~EditorFixture()
    {
        editor.reset();
    }

    std::unique_ptr<GlowstageAudioProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};
} // namespace testing_support
