#include "tools/artwork/PreviewComposer.h"
#include "tools/artwork/ArtworkLayout.h"
#include "tools/artwork/KnobArtwork.h"
#include "tools/artwork/MeterArtwork.h"
#include "tools/artwork/SwitchArtwork.h"

namespace glowstage::artwork
{
namespace
{
    class PreviewWindow final : public juce::Component
    {
    public:
        PreviewWindow (const juce::Image& backgroundToUse, const juce::Image& knob, const juce::Image& switchStrip, const juce::Image& meter)
            : background (backgroundToUse)
        {
            const auto frame = [] (const juce::Image& strip, int index, int width, int height) {
                return strip.getClippedImage ({ 0, index * height, width, height });
            };

            // Drive mid-way, gain at its end, switch on, meter at 0 VU.
            tiles.push_back ({ frame (knob, 25, KnobArtwork::frameSize, KnobArtwork::frameSize), driveBounds });
            tiles.push_back ({ frame (knob, 50, KnobArtwork::frameSize, KnobArtwork::frameSize), gainBounds });
            tiles.push_back ({ frame (switchStrip, 0, SwitchArtwork::frameWidth, SwitchArtwork::frameHeight), switchBounds });
            tiles.push_back ({ frame (meter, 49, MeterArtwork::frameWidth, MeterArtwork::frameHeight), meterBounds });

            for (const auto& field : valueFields)
            {
                auto slider = std::make_unique<juce::Slider> (field.name);
                addAndMakeVisible (*slider);
                EditorLayout::styleValueField (*slider, field);
                slider->setValue (juce::String (field.sample).getDoubleValue(), juce::dontSendNotification);
                slider->setBounds (field.bounds());
                sliders.push_back (std::move (slider));
            }

            for (const auto& readOut : readOuts)
            {
                auto label = std::make_unique<juce::Label> (readOut.name, readOut.sample);
                addAndMakeVisible (*label);
                label->setFont (juce::Font (valueFontHeight, juce::Font::plain));
                label->setJustificationType (juce::Justification::centredLeft);
                label->setBounds (readOut.bounds());
                labels.push_back (std::move (label));
            }

            setSize (windowWidth, windowHeight);
            setLookAndFeel (&lookAndFeel);
        }

        ~PreviewWindow() override
        {
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            g.drawImageAt (background, 0, 0);

            for (const auto& tile : tiles)
                g.drawImage (tile.image, tile.bounds.toFloat());
        }

    private:
        struct Tile
        {
            juce::Image image;
            juce::Rectangle<int> bounds;
        };

        juce::LookAndFeel_V2 lookAndFeel;
        juce::Image background;
        std::vector<Tile> tiles;
        std::vector<std::unique_ptr<juce::Slider>> sliders;
        std::vector<std::unique_ptr<juce::Label>> labels;
    };
} // namespace

juce::Image PreviewComposer::compose (const juce::Image& background, const juce::Image& knob,
                                      const juce::Image& switchStrip, const juce::Image& meter)
{
    PreviewWindow window (background, knob, switchStrip, meter);
    return window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
}
} // namespace glowstage::artwork
