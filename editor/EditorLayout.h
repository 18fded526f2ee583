#pragma once

#include "processor/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace glowstage
{

/** Where the editor puts its controls and what each one shows, in window units. The editor's
    constructor and resized() read it, and the artwork tool draws the background around the
    same rectangles. */
struct EditorLayout final
{
    static constexpr int width = 640;
    static constexpr int height = 420;

    /** A control whose look is all in its image: the switch, the invisible link over the logo. */
    struct Area
    {
        const char* name;
        int x, y, width, height;

        juce::Rectangle<int> bounds() const { return { x, y, width, height }; }
    };

    /** A slider painted from a filmstrip of `frames` pictures. */
    struct Filmstrip
    {
        const char* name;
        int x, y, width, height;
        int frames;
        double minimum, maximum, step;
        int dragSensitivity;

        juce::Rectangle<int> bounds() const { return { x, y, width, height }; }
    };

    /** A value field: a small rotary knob in one 40 x 20 half, its value text in the other. */
    struct ValueField
    {
        const char* name;
        int parameter; // host index; the field shows it in the parameter's display unit
        int x, y;
        bool textAbove;
        double minimum, maximum, step;
        int dragSensitivity;
        const char* sample; // the widest value text the field can show
        // The unit symbol's left edge from the field's: the text box centres its text within
        // 5 px margins, so the widest text ends at 20 + min (width / 2, 15); a space follows.
        int unitOffset;

        const ParameterUnit& unit() const noexcept { return parameterTable[static_cast<size_t> (parameter)].unit; }

        juce::Rectangle<int> bounds() const { return { x, y, 40, 40 }; }
        juce::Rectangle<int> textBounds() const { return { x, textAbove ? y : y + 20, 40, 20 }; }
    };

    /** A read-out: a label of 42 x 24 with its text from the left. */
    struct ReadOut
    {
        const char* name;
        int x, y;
        const char* unit;
        const char* initialText;
        const char* sample; // a typical text, for the artwork's preview
        // The text starts 5 px in; the unit follows the usual four-character value, leaving
        // room for a fifth character.
        int unitOffset;

        juce::Rectangle<int> bounds() const { return { x, y, 42, 24 }; }
    };

    static constexpr int defaultDragSensitivity = 250;

    static constexpr Area bypassSwitch { "bypassToggleButton", 40, 20, 20, 60 };
    static constexpr Filmstrip driveKnob { "driveSlider", 80, 38, 40, 40, 51, 0.0, 15.0, 0.05, defaultDragSensitivity };
    static constexpr Filmstrip gainKnob { "gainSlider", 130, 38, 40, 40, 51, -60.0, 0.0, 0.1, defaultDragSensitivity };
    // Dragged so slowly that a click on the meter cannot move it.
    static constexpr Filmstrip meter { "vuMeterSlider", 460, 20, 160, 60, 75, 0.0, 1.5, 0.02, 10000000 };
    static constexpr Area logoLink { "", 200, 20, 240, 60 };

    // In the editor's z-order, which is also the order its timer refreshes them.
    static constexpr std::array<ValueField, 14> valueFields { {
        { "ubSlider", ubIndex, 116, 133, false, 100.0, 300.0, 0.1, 2000, "300.0", 39 },
        { "ra1Slider", ra1Index, 166, 144, true, 1.0, 100.0, 0.1, 2000, "100.0", 39 },
        { "ra2Slider", ra2Index, 359, 144, true, 1.0, 100.0, 0.1, 2000, "100.0", 39 },
        { "coutSlider", coutIndex, 460, 147, false, 0.1, 20.0, 0.1, 250, "20.0", 38 },
        { "cmidSlider", cmidIndex, 287, 196, false, 0.1, 20.0, 0.1, 250, "20.0", 38 },
        { "cinSlider", cinIndex, 89, 196, false, 0.1, 20.0, 0.1, 250, "20.0", 38 },
        { "ck1Slider", ck1Index, 242, 325, false, 1.0, 300.0, 0.1, 1500, "300.0", 39 },
        { "ck2Slider", ck2Index, 434, 325, false, 1.0, 300.0, 0.1, 1500, "300.0", 39 },
        { "rk2Slider", rk2Index, 339, 321, false, 0.05, 20.0, 0.01, 3000, "20.00", 39 },
        { "rk1Slider", rk1Index, 148, 321, false, 0.05, 20.0, 0.01, 3000, "20.00", 39 },
        { "rinSlider", rinIndex, 24, 268, false, 10.0, 200.0, 1.0, 250, "200", 36 },
        { "rg1Slider", rg1Index, 87, 292, false, 0.5, 1.0, 0.01, 250, "1.00", 38 },
        { "rg2Slider", rg2Index, 335, 272, true, 0.5, 1.0, 0.01, 250, "1.00", 38 },
        { "rg3Slider", rg3Index, 470, 251, true, 0.5, 1.0, 0.01, 250, "1.00", 38 },
    } };

    // The cathode voltages, then the cathode networks' corner frequencies.
    static constexpr std::array<ReadOut, 4> readOuts { {
        { "bias2Label", 485, 308, units::volt.symbol, "5.0", "5.01", 39 },
        { "bias1Label", 292, 308, units::volt.symbol, "5.0", "7.01", 39 },
        { "cathFrq1Label", 223, 295, units::hertz.symbol, "2.0", "48.23", 39 },
        { "cathFrq2Label", 415, 295, units::hertz.symbol, "2.0", "2.00", 39 },
    } };

    // The framework's label font, in which the editor writes values and read-outs.
    static constexpr float valueFontHeight = 15.0f;

    /** A value field's slider as the editor shows it (the artwork's preview shows the same):
        its range, its text box, and the value text standing on the schematic with no box,
        frame or selection tint. */
    static void styleValueField (juce::Slider& slider, const ValueField& field)
    {
        slider.setRange (field.minimum, field.maximum, field.step);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (field.textAbove ? juce::Slider::TextBoxAbove : juce::Slider::TextBoxBelow, false, 40, 20);
        slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff000000));
        slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00ffffff));
        slider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0x001111ee));
        slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00808080));
    }
};

} // namespace glowstage
