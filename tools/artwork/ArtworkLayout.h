#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the editor puts its controls (window coordinates). The artwork is drawn around these
// rectangles, so they must stay identical to the editor's resized().
namespace glowstage::artwork
{
    // A value field: a small rotary knob in one 40 x 20 half, its value text in the other.
    struct ValueField
    {
        const char* name;
        int x, y;
        bool textAbove;
        const char* unit;    // UTF-8
        const char* sample;  // the widest value text the field can show
        double minimum, maximum, step;
        // The unit symbol's left edge from the field's: the text box centres its text within
        // 5 px margins, so the widest text ends at 20 + min (width / 2, 15); a space follows.
        int unitOffset;

        juce::Rectangle<int> bounds() const      { return { x, y, 40, 40 }; }
        juce::Rectangle<int> textBounds() const  { return { x, textAbove ? y : y + 20, 40, 20 }; }
        juce::Rectangle<int> knobBounds() const  { return { x, textAbove ? y + 20 : y, 40, 20 }; }
    };

    // A read-out: a label of 42 x 24 with its text from the left.
    struct ReadOut
    {
        const char* name;
        int x, y;
        const char* unit;
        const char* sample;
        // The text starts 5 px in; the unit follows the usual four-character value, leaving
        // room for a fifth character.
        int unitOffset;

        juce::Rectangle<int> bounds() const { return { x, y, 42, 24 }; }
    };

    inline constexpr ValueField valueFields[] =
    {
        { "ubSlider",   116, 133, false, "V",           "300.0", 100.0, 300.0, 0.1, 39 },
        { "ra1Slider",  166, 144, true,  "k\xce\xa9",   "100.0", 1.0, 100.0, 0.1, 39 },
        { "ra2Slider",  359, 144, true,  "k\xce\xa9",   "100.0", 1.0, 100.0, 0.1, 39 },
        { "coutSlider", 460, 147, false, "nF",          "20.0",  0.1, 20.0, 0.1, 38 },
        { "cmidSlider", 287, 196, false, "nF",          "20.0",  0.1, 20.0, 0.1, 38 },
        { "cinSlider",   89, 196, false, "nF",          "20.0",  0.1, 20.0, 0.1, 38 },
        { "ck1Slider",  242, 325, false, "\xc2\xb5" "F", "300.0", 1.0, 300.0, 0.1, 39 },
        { "ck2Slider",  434, 325, false, "\xc2\xb5" "F", "300.0", 1.0, 300.0, 0.1, 39 },
        { "rk2Slider",  339, 321, false, "k\xce\xa9",   "20.00", 0.05, 20.0, 0.01, 39 },
        { "rk1Slider",  148, 321, false, "k\xce\xa9",   "20.00", 0.05, 20.0, 0.01, 39 },
        { "rinSlider",   24, 268, false, "k\xce\xa9",   "200",   10.0, 200.0, 1.0, 36 },
        { "rg1Slider",   87, 292, false, "M\xce\xa9",   "1.00",  0.5, 1.0, 0.01, 38 },
        { "rg2Slider",  335, 272, true,  "M\xce\xa9",   "1.00",  0.5, 1.0, 0.01, 38 },
        { "rg3Slider",  470, 251, true,  "M\xce\xa9",   "1.00",  0.5, 1.0, 0.01, 38 },
    };

    inline constexpr ReadOut readOuts[] =
    {
        { "bias2Label",    485, 308, "V",  "5.01",  39 },
        { "bias1Label",    292, 308, "V",  "7.01",  39 },
        { "cathFrq1Label", 223, 295, "Hz", "48.23", 39 },
        { "cathFrq2Label", 415, 295, "Hz", "2.00",  39 },
    };

    inline const juce::Rectangle<int> switchBounds  { 40, 20, 20, 60 };
    inline const juce::Rectangle<int> driveBounds   { 80, 38, 40, 40 };
    inline const juce::Rectangle<int> gainBounds    { 130, 38, 40, 40 };
    inline const juce::Rectangle<int> meterBounds   { 460, 20, 160, 60 };
    inline const juce::Rectangle<int> logoBounds    { 200, 20, 240, 60 };

    inline constexpr int windowWidth = 640;
    inline constexpr int windowHeight = 420;

    // Label and slider text boxes inset their text by the framework's label border: 1 px at
    // top and bottom, 5 px at the sides.
    inline constexpr int labelBorderTop = 1;

    // The framework's label font, in which the editor writes values and read-outs.
    inline constexpr float valueFontHeight = 15.0f;
}
