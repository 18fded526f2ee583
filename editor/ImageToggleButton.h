#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle button painted from a two-frame strip: frame 0 while on, frame 1 while off.
    Hover and press leave the picture alone. */
class ImageToggleButton final : public juce::ToggleButton
{
public:
    explicit ImageToggleButton (const juce::String& buttonName);
    ~ImageToggleButton() override;

    /** Takes a strip of two frames stacked top to bottom; an invalid image draws nothing. */
    void setFilmstrip (const juce::Image& image);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Image filmstrip;
    bool isHorizontal = true;
    int frameWidth = 0;
    int frameHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageToggleButton)
};
