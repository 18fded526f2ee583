#include "editor/PluginEditor.h"
#include "editor/ZoomSetting.h"
#include "processor/QualityOversampler.h"

#include "editor/EditorLayout.h"

#include "processor/CornerFrequency.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"

#include "GlowstageImages.h"

#include <array>
#include <cmath>

using namespace glowstage;

namespace
{
const juce::URL websiteAddress ("https://glowstage.audio");

constexpr int noParameter = -1;

using Layout = EditorLayout;

// The value fields' members, row by row of the layout's table.
constexpr std::array<std::unique_ptr<juce::Slider> PluginEditor::*, Layout::valueFields.size()> valueFieldMembers { {
    // clang-format off
    &PluginEditor::ubSlider, &PluginEditor::ra1Slider, &PluginEditor::ra2Slider, &PluginEditor::coutSlider,
    &PluginEditor::cmidSlider, &PluginEditor::cinSlider, &PluginEditor::ck1Slider, &PluginEditor::ck2Slider,
    &PluginEditor::rk2Slider, &PluginEditor::rk1Slider, &PluginEditor::rinSlider, &PluginEditor::rg1Slider,
    &PluginEditor::rg2Slider, &PluginEditor::rg3Slider,
    // clang-format on
} };

constexpr std::array<std::unique_ptr<juce::Label> PluginEditor::*, Layout::readOuts.size()> readOutMembers { {
    &PluginEditor::bias2Label,
    &PluginEditor::bias1Label,
    &PluginEditor::cathFrq1Label,
    &PluginEditor::cathFrq2Label,
} };

/** One control and its parameter: the parameter holds SI units or linear factors, the control
        shows the parameter's display unit. */
struct ControlMapping
{
    juce::Slider* slider;
    int position;
};

const ParameterUnit& unitOf (const ControlMapping& mapping) noexcept
{
    return parameterTable[static_cast<size_t> (mapping.position)].unit;
}

/** In the order the timer refreshes them. */
std::array<ControlMapping, 3 + Layout::valueFields.size()> controlMappings (const PluginEditor& editor)
{
    std::array<ControlMapping, 3 + Layout::valueFields.size()> mappings { {
        { editor.driveSlider.get(), driveIndex },
        { editor.gainSlider.get(), gainIndex },
        { editor.vuMeterSlider.get(), noParameter },
    } };

    for (size_t i = 0; i < Layout::valueFields.size(); ++i)
        mappings[3 + i] = { (editor.*valueFieldMembers[i]).get(), Layout::valueFields[i].parameter };

    return mappings;
}

juce::AudioParameterFloat* floatParameterAt (juce::AudioProcessor& processor, int position)
{
    if (position < 0)
        return nullptr;

    return dynamic_cast<juce::AudioParameterFloat*> (processor.getParameters()[position]);
}

juce::Image decode (const void* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
}

juce::String formatReadOut (float value)
{
    return juce::String (static_cast<double> (value), 2);
}

} // namespace

//==============================================================================
PluginEditor::PluginEditor (GlowstageAudioProcessor& p)
    : AudioProcessorEditor (p)
{
    // Each window decodes its own copies; no image cache is shared between instances.
    knobImage = decode (GlowstageImages::knob_png, GlowstageImages::knob_pngSize);
    switchImage = decode (GlowstageImages::switch_png, GlowstageImages::switch_pngSize);
    meterImage = decode (GlowstageImages::vumeter_png, GlowstageImages::vumeter_pngSize);
    backgroundImage = decode (GlowstageImages::background_png, GlowstageImages::background_pngSize);

    bypassToggleButton = std::make_unique<ImageToggleButton> (Layout::bypassSwitch.name);
    addAndMakeVisible (bypassToggleButton.get());
    bypassToggleButton->setFilmstrip (switchImage);
    bypassToggleButton->setButtonText ({});
    bypassToggleButton->addListener (this);

    const auto makeFilmstripSlider = [this] (const Layout::Filmstrip& control, const juce::Image& strip,
                                             juce::Slider::SliderStyle style) {
        auto slider = std::make_unique<FilmstripSlider> (control.name);
        addAndMakeVisible (slider.get());
        slider->setFilmstrip (strip, control.frames);
        slider->setRange (control.minimum, control.maximum, control.step);

        if (control.dragSensitivity != Layout::defaultDragSensitivity)
            slider->setMouseDragSensitivity (control.dragSensitivity);

        slider->setSliderStyle (style);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        slider->addListener (this);
        return slider;
    };

    driveSlider = makeFilmstripSlider (Layout::driveKnob, knobImage, juce::Slider::RotaryVerticalDrag);
    gainSlider = makeFilmstripSlider (Layout::gainKnob, knobImage, juce::Slider::RotaryVerticalDrag);
    vuMeterSlider = makeFilmstripSlider (Layout::meter, meterImage, juce::Slider::RotaryHorizontalDrag);

    // Draws nothing: the logo on the background shows through, a click opens the address.
    hyperlinkButton = std::make_unique<juce::HyperlinkButton> (juce::String (Layout::logoLink.name), websiteAddress);
    addAndMakeVisible (hyperlinkButton.get());

    const auto makeValueField = [this] (const Layout::ValueField& field) {
        auto slider = std::make_unique<juce::Slider> (field.name);
        addAndMakeVisible (slider.get());
        Layout::styleValueField (*slider, field);

        if (field.dragSensitivity != Layout::defaultDragSensitivity)
            slider->setMouseDragSensitivity (field.dragSensitivity);

        slider->addListener (this);
        return slider;
    };

    for (size_t i = 0; i < Layout::valueFields.size(); ++i)
        this->*valueFieldMembers[i] = makeValueField (Layout::valueFields[i]);

    const auto makeReadOut = [this] (const Layout::ReadOut& readOut) {
        auto label = std::make_unique<juce::Label> (readOut.name, readOut.initialText);
        addAndMakeVisible (label.get());
        label->setFont (juce::Font (Layout::valueFontHeight, juce::Font::plain));
        label->setJustificationType (juce::Justification::centredLeft);
        label->setEditable (false, false, false);
        return label;
    };

    for (size_t i = 0; i < Layout::readOuts.size(); ++i)
        this->*readOutMembers[i] = makeReadOut (Layout::readOuts[i]);

    setSize (editorWidth, editorHeight);
    setLookAndFeel (&lookAndFeel);

    zoom = ZoomSetting().load();
    applyScale();

    startTimer (timerPeriodMs);
}

PluginEditor::~PluginEditor()
{
    // The look and feel is a member destroyed before the children: no child may still use it.
    setLookAndFeel (nullptr);
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);

    // The editor paints before its children in every pass, so they find the finer strips in time.
    const bool finer = g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f;

    if (finer)
        loadFinerImages();

    const auto& background = finer && finerBackgroundImage.isValid() ? finerBackgroundImage : backgroundImage;

    if (background.isValid())
        g.drawImage (background, 0, 0, editorWidth, editorHeight,
                     0, 0, background.getWidth(), background.getHeight());
}

void PluginEditor::loadFinerImages()
{
    if (finerImagesLoaded)
        return;

    finerImagesLoaded = true;

    finerKnobImage = decode (GlowstageImages::knob2x_png, GlowstageImages::knob2x_pngSize);
    finerSwitchImage = decode (GlowstageImages::switch2x_png, GlowstageImages::switch2x_pngSize);
    finerMeterImage = decode (GlowstageImages::vumeter2x_png, GlowstageImages::vumeter2x_pngSize);
    finerBackgroundImage = decode (GlowstageImages::background2x_png, GlowstageImages::background2x_pngSize);

    // A control holding some other strip (as tests give them) refuses an image not twice its own.
    bypassToggleButton->setFinerFilmstrip (finerSwitchImage);
    driveSlider->setFinerFilmstrip (finerKnobImage);
    gainSlider->setFinerFilmstrip (finerKnobImage);
    vuMeterSlider->setFinerFilmstrip (finerMeterImage);
}

void PluginEditor::resized()
{
    bypassToggleButton->setBounds (Layout::bypassSwitch.bounds());
    driveSlider->setBounds (Layout::driveKnob.bounds());
    gainSlider->setBounds (Layout::gainKnob.bounds());
    vuMeterSlider->setBounds (Layout::meter.bounds());
    hyperlinkButton->setBounds (Layout::logoLink.bounds());

    for (size_t i = 0; i < Layout::valueFields.size(); ++i)
        (this->*valueFieldMembers[i])->setBounds (Layout::valueFields[i].bounds());

    for (size_t i = 0; i < Layout::readOuts.size(); ++i)
        (this->*readOutMembers[i])->setBounds (Layout::readOuts[i].bounds());
}

void PluginEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // clang-format off
    createContextMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this)
                                                              .withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 }),
                                    [safeThis] (int itemId)
                                    {
                                        if (safeThis != nullptr)
                                            safeThis->contextMenuItemChosen (itemId);
                                    });
    // clang-format on
}

//==============================================================================
void PluginEditor::setScaleFactor (float newScale)
{
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    applyScale();
}

void PluginEditor::setZoom (float newZoom)
{
    if (! ZoomSetting::isChoice (newZoom) || newZoom == zoom)
        return;

    zoom = newZoom;
    ZoomSetting().store (zoom);
    applyScale();

    // LV2's wrapper resizes its window only when the editor's size changes, not its scale.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
    {
        setSize (editorWidth, editorHeight + 1);
        setSize (editorWidth, editorHeight);
    }
}

juce::PopupMenu PluginEditor::createZoomMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Zoom");

    for (size_t i = 0; i < ZoomSetting::choices.size(); ++i)
    {
        const auto choice = ZoomSetting::choices[i];
        menu.addItem (zoomMenuFirstItem + static_cast<int> (i), juce::String (juce::roundToInt (choice * 100.0f)) + " %",
                      true, choice == zoom);
    }

    return menu;
}

void PluginEditor::zoomMenuItemChosen (int itemId)
{
    const auto position = itemId - zoomMenuFirstItem;

    // 0 is a dismissed menu.
    if (position >= 0 && position < static_cast<int> (ZoomSetting::choices.size()))
        setZoom (ZoomSetting::choices[static_cast<size_t> (position)]);
}

juce::String PluginEditor::qualityHeading() const
{
    const int latency = getGlowstageProcessor().getQualityLatency();
    auto text = juce::String ("Quality (latency ") + juce::String (latency) + (latency == 1 ? " sample" : " samples");
    if (const double rate = getGlowstageProcessor().getPreparedRate(); latency > 0 && rate > 0.0)
        text << ", " << juce::String (1000.0 * latency / rate, 2) << " ms";
    return text + ")";
}

juce::PopupMenu PluginEditor::createContextMenu() const
{
    auto menu = createZoomMenu();
    menu.addSeparator();
    menu.addSectionHeader (qualityHeading());

    const auto& factors = QualityOversampler::factors;
    for (size_t i = 0; i < factors.size(); ++i)
        menu.addItem (qualityMenuFirstItem + static_cast<int> (i), juce::String (factors[i]) + "x", true,
                      factors[i] == getGlowstageProcessor().getQuality());

    juce::PopupMenu render;
    render.addItem (renderQualityMenuFirstItem, "Same as real time", true, getGlowstageProcessor().getRenderQuality() == 0);
    for (size_t i = 0; i < factors.size(); ++i)
        render.addItem (renderQualityMenuFirstItem + 1 + static_cast<int> (i), juce::String (factors[i]) + "x", true,
                        factors[i] == getGlowstageProcessor().getRenderQuality());
    menu.addSubMenu ("Offline render quality", render);
    return menu;
}

void PluginEditor::contextMenuItemChosen (int itemId)
{
    const auto& factors = QualityOversampler::factors;
    const int count = static_cast<int> (factors.size());

    if (itemId >= qualityMenuFirstItem && itemId < qualityMenuFirstItem + count)
        getGlowstageProcessor().setQuality (factors[static_cast<size_t> (itemId - qualityMenuFirstItem)]);
    else if (itemId == renderQualityMenuFirstItem)
        getGlowstageProcessor().setRenderQuality (0);
    else if (itemId > renderQualityMenuFirstItem && itemId <= renderQualityMenuFirstItem + count)
        getGlowstageProcessor().setRenderQuality (factors[static_cast<size_t> (itemId - renderQualityMenuFirstItem - 1)]);
    else
        zoomMenuItemChosen (itemId);
}

void PluginEditor::applyScale()
{
    // Through the base, which keeps the framework's record of the host's transform in step.
    juce::AudioProcessorEditor::setScaleFactor (hostScale * zoom);
}

//==============================================================================
void PluginEditor::buttonClicked (juce::Button* button)
{
    if (button != bypassToggleButton.get())
        return;

    const float value = button->getToggleState() ? 1.0f : 0.0f;

    // Written even when unchanged, so the host always hears the click.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    processor.setParameterNotifyingHost (bypassStateIndex, value);
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void PluginEditor::sliderValueChanged (juce::Slider* slider)
{
    for (const auto& mapping : controlMappings (*this))
    {
        if (mapping.slider != slider)
            continue;

        auto* parameter = floatParameterAt (processor, mapping.position);

        if (parameter == nullptr)
            return;

        const auto value = static_cast<float> (toPlainValue (unitOf (mapping), slider->getValue()));

        // A move that lands on the value already held sends the host nothing.
        if (value != parameter->get())
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        return;
    }
}

void PluginEditor::timerCallback()
{
    auto& preamp = getGlowstageProcessor();
    const auto& parameters = preamp.getParameters();

    if (auto* toggle = parameters[bypassStateIndex])
        bypassToggleButton->setToggleState (toggle->getValue() >= 0.5f, juce::dontSendNotification);

    for (const auto& mapping : controlMappings (*this))
    {
        if (mapping.slider == vuMeterSlider.get())
        {
            mapping.slider->setValue (static_cast<double> (preamp.meterLevel.load (std::memory_order_relaxed)), juce::dontSendNotification);
            continue;
        }

        if (auto* parameter = floatParameterAt (preamp, mapping.position))
            mapping.slider->setValue (toDisplayValue (unitOf (mapping), static_cast<double> (parameter->get())), juce::dontSendNotification);
    }

    // Labels skip the repaint themselves when the text is unchanged.
    bias1Label->setText (formatReadOut (preamp.cathodeVoltage1.load (std::memory_order_relaxed)), juce::dontSendNotification);
    bias2Label->setText (formatReadOut (preamp.cathodeVoltage2.load (std::memory_order_relaxed)), juce::dontSendNotification);

    const auto showCornerFrequency = [&] (juce::Label& label, int rkPosition, int ckPosition) {
        auto* rk = floatParameterAt (preamp, rkPosition);
        auto* ck = floatParameterAt (preamp, ckPosition);

        if (rk != nullptr && ck != nullptr)
            label.setText (formatReadOut (cathodeCornerFrequency (rk->get(), ck->get())), juce::dontSendNotification);
    };

    showCornerFrequency (*cathFrq1Label, rk1Index, ck1Index);
    showCornerFrequency (*cathFrq2Label, rk2Index, ck2Index);

#if JUCE_WINDOWS
    if (! vBlankSinceTick)
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();
#endif
    vBlankSinceTick = false;
}

GlowstageAudioProcessor& PluginEditor::getGlowstageProcessor() const noexcept
{
    return static_cast<GlowstageAudioProcessor&> (processor);
}
