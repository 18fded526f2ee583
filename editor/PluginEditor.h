#pragma once

#include "editor/FilmstripSlider.h"
#include "editor/ImageToggleButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class GlowstageAudioProcessor;

/** The fixed-size picture of the preamplifier: a background with the schematic, filmstrip
    controls and value fields on top. Every 50 ms it pulls all values back from the processor,
    so it keeps no parameter state of its own. */
class PluginEditor final : public juce::AudioProcessorEditor,
                           public juce::Button::Listener,
                           public juce::Slider::Listener,
                           public juce::Timer
{
public:
    explicit PluginEditor (GlowstageAudioProcessor&);
    ~PluginEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    //==============================================================================
    static constexpr int editorWidth = 640;
    static constexpr int editorHeight = 420;
    static constexpr int timerPeriodMs = 50;

    // Children are reachable so the window can be driven and inspected as a host would see it.
    juce::Image knobImage;
    juce::Image switchImage;
    juce::Image meterImage;
    juce::Image backgroundImage;

    std::unique_ptr<ImageToggleButton> bypassToggleButton;
    std::unique_ptr<FilmstripSlider> driveSlider;
    std::unique_ptr<FilmstripSlider> gainSlider;
    std::unique_ptr<FilmstripSlider> vuMeterSlider;
    std::unique_ptr<juce::HyperlinkButton> hyperlinkButton;

    std::unique_ptr<juce::Slider> ubSlider;
    std::unique_ptr<juce::Slider> ra1Slider;
    std::unique_ptr<juce::Slider> ra2Slider;
    std::unique_ptr<juce::Slider> coutSlider;
    std::unique_ptr<juce::Slider> cmidSlider;
    std::unique_ptr<juce::Slider> cinSlider;
    std::unique_ptr<juce::Slider> ck1Slider;
    std::unique_ptr<juce::Slider> ck2Slider;
    std::unique_ptr<juce::Slider> rk2Slider;
    std::unique_ptr<juce::Slider> rk1Slider;
    std::unique_ptr<juce::Slider> rinSlider;
    std::unique_ptr<juce::Slider> rg1Slider;
    std::unique_ptr<juce::Slider> rg2Slider;
    std::unique_ptr<juce::Slider> rg3Slider;

    std::unique_ptr<juce::Label> bias2Label;
    std::unique_ptr<juce::Label> bias1Label;
    std::unique_ptr<juce::Label> cathFrq1Label;
    std::unique_ptr<juce::Label> cathFrq2Label;

    juce::LookAndFeel_V2 lookAndFeel;

private:
    GlowstageAudioProcessor& getGlowstageProcessor() const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
