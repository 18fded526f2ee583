#pragma once

#include "editor/EditorLayout.h"
#include "editor/FilmstripSlider.h"
#include "editor/ImageToggleButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class GlowstageAudioProcessor;

/** The fixed-size picture of the preamplifier: a background with the schematic, filmstrip
    controls and value fields on top. Every 50 ms it pulls all values back from the processor,
    so it keeps no parameter state of its own.

    Its layout is always 640 x 420 units. Shown at more than one screen pixel to the unit (a
    display's scale, a host's scale, or the zoom the user picks from the menu on the
    background), it paints from images drawn at two pixels to the unit. */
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
    void mouseDown (const juce::MouseEvent&) override;

    //==============================================================================
    /** The host's scale; the window shows it multiplied by the zoom. */
    void setScaleFactor (float newScale) override;

    //==============================================================================
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback() override;

    //==============================================================================
    static constexpr int editorWidth = glowstage::EditorLayout::width;
    static constexpr int editorHeight = glowstage::EditorLayout::height;
    static constexpr int timerPeriodMs = 50;

    // Children are reachable so the window can be driven and inspected as a host would see it.
    juce::Image knobImage;
    juce::Image switchImage;
    juce::Image meterImage;
    juce::Image backgroundImage;

    // The same four at two pixels to the unit, decoded when first painted at such a scale.
    juce::Image finerKnobImage;
    juce::Image finerSwitchImage;
    juce::Image finerMeterImage;
    juce::Image finerBackgroundImage;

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

    //==============================================================================
    /** The user's zoom, one of ZoomSetting::choices; remembered for the user's next windows. */
    float getZoom() const noexcept { return zoom; }
    void setZoom (float newZoom);

    /** The menu on a right-click on the background: one item per zoom, the current one ticked;
        the item's identifier is zoomMenuFirstItem plus its position among the choices. */
    juce::PopupMenu createZoomMenu() const;
    void zoomMenuItemChosen (int itemId);

    static constexpr int zoomMenuFirstItem = 1;

    /** The right-click menu: the zooms, then the real-time quality and the quality of offline
        renders, each with the current choice ticked and the latency the host compensates in
        its heading. */
    juce::PopupMenu createContextMenu() const;
    void contextMenuItemChosen (int itemId);

    static constexpr int qualityMenuFirstItem = 101;       // + position in QualityOversampler::factors
    static constexpr int renderQualityMenuFirstItem = 201; // "same as real time", then the factors

    /** "Quality (latency 6 samples, 0.13 ms)": the heading of the quality choices. */
    juce::String qualityHeading() const;

private:
    GlowstageAudioProcessor& getGlowstageProcessor() const noexcept;
    void applyScale();
    void loadFinerImages();

    float zoom = 1.0f;
    float hostScale = 1.0f;
    bool finerImagesLoaded = false;

    // The framework paints a Windows window only on the display's vertical blank, which DXGI
    // reports; where no output reports one (Wine on a virtual X server, some remote sessions) a
    // window would never repaint, so the timer flushes what a blank did not.
    bool vBlankSinceTick = false;
    juce::VBlankAttachment vBlank { this, [this] { vBlankSinceTick = true; } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
