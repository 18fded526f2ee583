#include "tests/editor/EditorHarness.h"

using namespace testing_support;

namespace
{
struct FrameCase
{
    const char* name;
    double lo, hi;
    int frames;
    double skew;
    double value;
    int expectedFrame;
};

int paintedFrame (FilmstripSlider& slider)
{
    const auto image = paintInto (slider.getWidth(), slider.getHeight(), [&] (juce::Graphics& g) { slider.paint (g); });
    return frameFromColour (image.getPixelAt (slider.getWidth() / 2, slider.getHeight() / 2));
}
} // namespace

TEST (FilmstripSlider, FrameFollowsTheValueLinearly)
{
    const FrameCase cases[] = {
        { "knob 0..15 at 0", 0.0, 15.0, 51, 1.0, 0.0, 0 },
        { "knob 0..15 at 7.5", 0.0, 15.0, 51, 1.0, 7.5, 25 },
        { "knob 0..15 at 14.99", 0.0, 15.0, 51, 1.0, 14.99, 49 },
        { "knob 0..15 at 15", 0.0, 15.0, 51, 1.0, 15.0, 50 },
        { "meter 0..1.5 at 1.0 (49.33 truncated)", 0.0, 1.5, 75, 1.0, 1.0, 49 },
        { "meter 0..1.5 at 1.5", 0.0, 1.5, 75, 1.0, 1.5, 74 },
        { "meter 0..1.5 at 0", 0.0, 1.5, 75, 1.0, 0.0, 0 },
        { "knob -60..0 at -30", -60.0, 0.0, 51, 1.0, -30.0, 25 },
        { "skewed knob 0..15 at 7.5 stays linear", 0.0, 15.0, 51, 0.3, 7.5, 25 },
        { "skewed knob 0..15 at 3 stays linear", 0.0, 15.0, 51, 4.0, 3.0, 10 },
        { "value below range is clamped by the slider", 0.0, 15.0, 51, 1.0, -4.0, 0 },
        { "value above range is clamped by the slider", 0.0, 15.0, 51, 1.0, 99.0, 50 },
    };

    for (const auto& c : cases)
    {
        FilmstripSlider slider ("s");
        slider.setFilmstrip (codedVerticalStrip (40, 40, c.frames), c.frames);
        slider.setRange (c.lo, c.hi, 0.0);
        slider.setSkewFactor (c.skew);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        slider.setBounds (0, 0, 40, 40);
        slider.setValue (c.value, juce::dontSendNotification);

        EXPECT_EQ (slider.getFrameIndex(), c.expectedFrame) << c.name;
        EXPECT_EQ (paintedFrame (slider), c.expectedFrame) << c.name;
    }
}

TEST (FilmstripSlider, SetFilmstripDerivesAVerticalFrameGeometry)
{
    FilmstripSlider slider ("driveSlider");
    EXPECT_EQ (slider.getName(), "driveSlider");
    EXPECT_FALSE (slider.filmstrip.isValid());
    EXPECT_EQ (slider.numFrames, 0);
    EXPECT_TRUE (slider.isHorizontal);
    EXPECT_EQ (slider.frameWidth, 0);
    EXPECT_EQ (slider.frameHeight, 0);

    const auto strip = codedVerticalStrip (160, 60, 75);
    slider.setFilmstrip (strip, 75);
    EXPECT_EQ (slider.numFrames, 75);
    EXPECT_FALSE (slider.isHorizontal);
    EXPECT_EQ (slider.frameWidth, 160);
    EXPECT_EQ (slider.frameHeight, 60);
    EXPECT_EQ (slider.filmstrip.getPixelData(), strip.getPixelData()) << "the strip is shared, not copied";

    slider.setFilmstrip (juce::Image(), 75);
    EXPECT_EQ (slider.numFrames, 0) << "an invalid image leaves no frames";
    EXPECT_EQ (slider.frameWidth, 160) << "the rest of the geometry is left as it was";
    EXPECT_EQ (slider.frameHeight, 60);
}

TEST (FilmstripSlider, LeftoverRowsOfAnUnevenStripAreNeverShown)
{
    FilmstripSlider slider ("s");
    slider.setFilmstrip (codedVerticalStrip (40, 40, 51, 2), 51);
    EXPECT_EQ (slider.frameHeight, 40) << "2042 / 51 truncates to 40";
    slider.setRange (0.0, 15.0, 0.0);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    slider.setBounds (0, 0, 40, 40);
    slider.setValue (15.0, juce::dontSendNotification);

    const auto image = paintInto (40, 40, [&] (juce::Graphics& g) { slider.paint (g); });

    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (frameFromColour (image.getPixelAt (x, y)), 50) << "pixel " << x << "," << y;
}

TEST (FilmstripSlider, InvalidOrMissingImageDrawsNothing)
{
    FilmstripSlider never ("never");
    never.setRange (0.0, 1.0, 0.0);
    never.setBounds (0, 0, 40, 40);
    EXPECT_TRUE (isTransparent (paintInto (40, 40, [&] (juce::Graphics& g) { never.paint (g); })));

    FilmstripSlider cleared ("cleared");
    cleared.setFilmstrip (codedVerticalStrip (40, 40, 51), 51);
    cleared.setRange (0.0, 1.0, 0.0);
    cleared.setBounds (0, 0, 40, 40);
    ASSERT_FALSE (isTransparent (paintInto (40, 40, [&] (juce::Graphics& g) { cleared.paint (g); })));
    cleared.setFilmstrip (juce::Image(), 51);
    EXPECT_TRUE (isTransparent (paintInto (40, 40, [&] (juce::Graphics& g) { cleared.paint (g); })));
}

TEST (FilmstripSlider, DestinationLeavesRoomForATextBoxBelow)
{
    struct DestinationCase
    {
        const char* name;
        bool horizontal;
        juce::Slider::TextEntryBoxPosition textBox;
        juce::Rectangle<int> expected;
    };

    const DestinationCase cases[] = {
        { "vertical strip, text box below", false, juce::Slider::TextBoxBelow, { 0, 0, 20, 40 } },
        { "horizontal strip, text box below", true, juce::Slider::TextBoxBelow, { 10, 0, 20, 40 } },
        { "vertical strip, text box above", false, juce::Slider::TextBoxAbove, { 0, 0, 40, 60 } },
        { "vertical strip, no text box", false, juce::Slider::NoTextBox, { 0, 0, 40, 60 } },
        { "horizontal strip, no text box", true, juce::Slider::NoTextBox, { 0, 0, 40, 60 } },
    };

    for (const auto& c : cases)
    {
        FilmstripSlider slider ("s");
        slider.setRange (0.0, 10.0, 0.0);
        slider.setTextBoxStyle (c.textBox, false, 40, 20);
        slider.setBounds (0, 0, 40, 60);
        slider.setValue (7.0, juce::dontSendNotification);

        if (c.horizontal)
        {
            slider.setFilmstrip (codedHorizontalStrip (8, 8, 11), 11);
            slider.isHorizontal = true;
            slider.frameWidth = 8;
            slider.frameHeight = 8;
        }
        else
        {
            slider.setFilmstrip (codedVerticalStrip (8, 8, 11), 11);
        }

        const auto image = paintInto (40, 60, [&] (juce::Graphics& g) { slider.paint (g); });

        juce::Rectangle<int> drawn;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 40; ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    drawn = drawn.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : drawn.getUnion ({ x, y, 1, 1 });

        EXPECT_EQ (drawn, c.expected) << c.name;
        EXPECT_EQ (frameFromColour (image.getPixelAt (c.expected.getCentreX(), c.expected.getCentreY())), 7) << c.name;
    }
}

TEST (ImageToggleButton, ShowsFrameZeroWhenOnAndFrameOneWhenOffWhateverTheMouseDoes)
{
    ImageToggleButton button ("bypassToggleButton");
    EXPECT_EQ (button.getName(), "bypassToggleButton");
    EXPECT_EQ (button.getButtonText(), "bypassToggleButton");
    EXPECT_TRUE (button.isHorizontal);
    EXPECT_EQ (button.frameWidth, 0);

    button.setFilmstrip (codedVerticalStrip (20, 60, 2));
    EXPECT_FALSE (button.isHorizontal);
    EXPECT_EQ (button.frameWidth, 20);
    EXPECT_EQ (button.frameHeight, 60);
    button.setBounds (0, 0, 20, 60);

    for (const bool on : { true, false })
    {
        button.setToggleState (on, juce::dontSendNotification);

        for (const bool highlighted : { false, true })
            for (const bool down : { false, true })
            {
                const auto image = paintInto (20, 60, [&] (juce::Graphics& g) { button.paintButton (g, highlighted, down); });
                const auto caseName = juce::String (on ? "on" : "off") + (highlighted ? " hovered" : "") + (down ? " pressed" : "");

                for (const auto point : { juce::Point<int> (0, 0), juce::Point<int> (10, 30), juce::Point<int> (19, 59) })
                    EXPECT_EQ (frameFromColour (image.getPixelAt (point.x, point.y)), on ? 0 : 1) << caseName;
            }
    }
}

TEST (ImageToggleButton, HorizontalStripAndScalingAndInvalidImage)
{
    ImageToggleButton button ("b");
    button.setBounds (0, 0, 20, 60);

    // A strip of two 10 x 30 frames side by side, shown scaled into the whole button.
    button.setFilmstrip (codedHorizontalStrip (10, 30, 2));
    button.isHorizontal = true;
    button.frameWidth = 10;
    button.frameHeight = 30;
    button.setToggleState (false, juce::dontSendNotification);
    auto image = paintInto (20, 60, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    EXPECT_EQ (frameFromColour (image.getPixelAt (2, 2)), 1);
    EXPECT_EQ (frameFromColour (image.getPixelAt (17, 57)), 1);

    button.setToggleState (true, juce::dontSendNotification);
    image = paintInto (20, 60, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
    EXPECT_EQ (frameFromColour (image.getPixelAt (17, 57)), 0);

    button.setFilmstrip (juce::Image());
    EXPECT_TRUE (isTransparent (paintInto (20, 60, [&] (juce::Graphics& g) { button.paintButton (g, false, false); })));

    ImageToggleButton never ("never");
    never.setBounds (0, 0, 20, 60);
    EXPECT_TRUE (isTransparent (paintInto (20, 60, [&] (juce::Graphics& g) { never.paintButton (g, true, true); })));
}

namespace
{
/** A coded strip whose blue channel names the strip, so a painted pixel tells both the
        frame and the strip it came from. */
juce::Image stripMarked (int frameWidth, int frameHeight, int frames, juce::uint8 blue)
{
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    juce::Graphics g (strip);

    for (int k = 0; k < frames; ++k)
    {
        g.setColour (juce::Colour (static_cast<juce::uint8> (k), static_cast<juce::uint8> (255 - k), blue));
        g.fillRect (0, k * frameHeight, frameWidth, frameHeight);
    }

    return strip;
}

constexpr juce::uint8 unitBlue = 90, finerBlue = 200;

/** Paints at scale screen pixels to the unit and reads the middle of the area. */
template <typename PaintFunction>
juce::Colour paintedAtScale (int width, int height, float scale, PaintFunction&& paintFunction)
{
    const auto image = paintInto (juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale),
                                  [&] (juce::Graphics& g) {
                                      g.addTransform (juce::AffineTransform::scale (scale));
                                      paintFunction (g);
                                  });
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

struct ScaleCase
{
    const char* name;
    float scale;
    juce::uint8 expectedBlue;
};

const ScaleCase scaleCases[] = {
    { "100 %", 1.0f, unitBlue },
    { "125 %", 1.25f, finerBlue },
    { "150 %", 1.5f, finerBlue },
    { "200 %", 2.0f, finerBlue },
    { "300 %", 3.0f, finerBlue },
};
} // namespace

TEST (FinerFilmstrip, DrawnWhereverTheScreenHasMoreThanOnePixelToTheUnit)
{
    FilmstripSlider slider ("s");
    slider.setFilmstrip (stripMarked (40, 40, 51, unitBlue), 51);
    slider.setFinerFilmstrip (stripMarked (80, 80, 51, finerBlue));
    slider.setRange (0.0, 15.0, 0.0);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    slider.setBounds (0, 0, 40, 40);
    slider.setValue (7.5, juce::dontSendNotification);

    ImageToggleButton button ("b");
    button.setFilmstrip (stripMarked (20, 60, 2, unitBlue));
    button.setFinerFilmstrip (stripMarked (40, 120, 2, finerBlue));
    button.setBounds (0, 0, 20, 60);
    button.setToggleState (false, juce::dontSendNotification);

    for (const auto& c : scaleCases)
    {
        const auto knob = paintedAtScale (40, 40, c.scale, [&] (juce::Graphics& g) { slider.paint (g); });
        EXPECT_EQ (knob.getBlue(), c.expectedBlue) << "knob at " << c.name;
        EXPECT_EQ (knob.getRed(), 25) << "knob at " << c.name << ": the same frame from either strip";

        const auto lever = paintedAtScale (20, 60, c.scale, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
        EXPECT_EQ (lever.getBlue(), c.expectedBlue) << "switch at " << c.name;
        EXPECT_EQ (lever.getRed(), 1) << "switch at " << c.name << ": the off frame from either strip";
    }
}

TEST (FinerFilmstrip, OnlyTwiceTheStripIsTakenAndANewStripDropsIt)
{
    // The finer strip offered, in multiples of the control's own frame size and frame count.
    struct SizeCase
    {
        const char* name;
        int widthFactor, heightFactor, missingFrames;
        bool valid, taken;
    };

    const SizeCase cases[] = {
        { "twice the strip", 2, 2, 0, true, true },
        { "the same size", 1, 1, 0, true, false },
        { "twice as wide only", 2, 1, 0, true, false },
        { "one frame fewer", 2, 2, 1, true, false },
        { "invalid", 2, 2, 0, false, false },
    };

    for (const auto& c : cases)
    {
        const auto finer = [&c] (int frameWidth, int frameHeight, int frames) {
            return c.valid ? stripMarked (frameWidth * c.widthFactor, frameHeight * c.heightFactor, frames - c.missingFrames, finerBlue)
                           : juce::Image();
        };

        FilmstripSlider slider ("s");
        slider.setFilmstrip (stripMarked (40, 40, 51, unitBlue), 51);
        slider.setFinerFilmstrip (finer (40, 40, 51));
        slider.setRange (0.0, 15.0, 0.0);
        slider.setBounds (0, 0, 40, 40);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        slider.setValue (15.0, juce::dontSendNotification);

        EXPECT_EQ (slider.finerFilmstrip.isValid(), c.taken) << "knob, " << c.name;
        const auto painted = paintedAtScale (40, 40, 2.0f, [&] (juce::Graphics& g) { slider.paint (g); });
        EXPECT_EQ (painted.getBlue(), c.taken ? finerBlue : unitBlue) << "knob, " << c.name;
        EXPECT_EQ (painted.getRed(), 50) << "knob, " << c.name;

        ImageToggleButton button ("b");
        button.setFilmstrip (stripMarked (20, 60, 2, unitBlue));
        button.setFinerFilmstrip (finer (20, 60, 2));
        button.setBounds (0, 0, 20, 60);
        button.setToggleState (true, juce::dontSendNotification);

        EXPECT_EQ (button.finerFilmstrip.isValid(), c.taken) << "switch, " << c.name;
        const auto lever = paintedAtScale (20, 60, 2.0f, [&] (juce::Graphics& g) { button.paintButton (g, false, false); });
        EXPECT_EQ (lever.getBlue(), c.taken ? finerBlue : unitBlue) << "switch, " << c.name;
        EXPECT_EQ (lever.getRed(), 0) << "switch, " << c.name;
    }

    // A new strip makes the finer copy of the old one stale.
    FilmstripSlider slider ("s");
    slider.setFilmstrip (stripMarked (40, 40, 51, unitBlue), 51);
    slider.setFinerFilmstrip (stripMarked (80, 80, 51, finerBlue));
    ASSERT_TRUE (slider.finerFilmstrip.isValid());
    slider.setFilmstrip (stripMarked (40, 40, 51, unitBlue), 51);
    EXPECT_FALSE (slider.finerFilmstrip.isValid());

    ImageToggleButton button ("b");
    button.setFilmstrip (stripMarked (20, 60, 2, unitBlue));
    button.setFinerFilmstrip (stripMarked (40, 120, 2, finerBlue));
    ASSERT_TRUE (button.finerFilmstrip.isValid());
    button.setFilmstrip (stripMarked (20, 60, 2, unitBlue));
    EXPECT_FALSE (button.finerFilmstrip.isValid());
}
