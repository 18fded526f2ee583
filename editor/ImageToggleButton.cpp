#include "editor/ImageToggleButton.h"

ImageToggleButton::ImageToggleButton (const juce::String& buttonName)
    : juce::ToggleButton (buttonName)
{
}

ImageToggleButton::~ImageToggleButton() = default;

void ImageToggleButton::setFilmstrip (const juce::Image& image)
{
    filmstrip = image;

    if (filmstrip.isValid())
    {
        isHorizontal = false;
        frameHeight = filmstrip.getHeight() / 2;
        frameWidth = filmstrip.getWidth();
    }

    repaint();
}

void ImageToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (! filmstrip.isValid())
        return;

    int sourceX = 0;
    int sourceY = 0;

    if (! getToggleState())
    {
        if (isHorizontal)
            sourceX = frameWidth;
        else
            sourceY = frameHeight;
    }

    g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(), sourceX, sourceY, frameWidth, frameHeight, false);
}
