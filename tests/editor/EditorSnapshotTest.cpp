#include "tests/editor/EditorHarness.h"

using namespace testing_support;

namespace
{
juce::File outputFile (const char* name)
{
    return juce::File (GLOWSTAGE_TEST_OUTPUT_DIR).getChildFile (name);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

/** Largest channel difference over a rectangle of two images. */
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int worst = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()) });
        }
    return worst;
}

int countDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int threshold)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (largestDifference (a, b, { x, y, 1, 1 }) > threshold)
                ++count;
    return count;
}
} // namespace

TEST (EditorSnapshot, WholeWindowPaintsHeadlesslyWithEveryLayerInPlace)
{
    EditorFixture f (true);
    auto& editor = *f.editor;
    editor.timerCallback();

    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (snapshot.getWidth(), 640);
    ASSERT_EQ (snapshot.getHeight(), 420);
    EXPECT_TRUE (writePng (snapshot, outputFile ("editor-snapshot.png")));

    // What the window is without its children: the layer every control stands on.
    juce::Image bare (juce::Image::ARGB, 640, 420, true);
    {
        juce::Graphics g (bare);
        editor.paint (g);
    }

    // Text is drawn in every value field and read-out after the first tick.
    for (auto* child : editor.getChildren())
    {
        if (dynamic_cast<FilmstripSlider*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr)
            continue;

        auto textArea = child->getBounds();
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            textArea = valueBoxOf (*slider)->getBounds() + slider->getPosition();

        EXPECT_GT (countDifferentPixels (snapshot, bare, textArea, 60), 15) << child->getName() << " shows no text";
    }

#if GLOWSTAGE_TEST_HAS_ARTWORK
    ASSERT_TRUE (editor.backgroundImage.isValid());

    // The background, unscaled, wherever no child covers it.
    int checked = 0;
    for (int y = 0; y < 420; y += 7)
        for (int x = 0; x < 640; x += 7)
        {
            bool covered = false;
            for (auto* child : editor.getChildren())
                covered = covered || child->getBounds().contains (x, y);

            if (covered)
                continue;

            ++checked;
            ASSERT_EQ (snapshot.getPixelAt (x, y).getARGB(), editor.backgroundImage.getPixelAt (x, y).withAlpha ((juce::uint8) 255).getARGB())
                << "background at " << x << "," << y;
        }
    EXPECT_GT (checked, 3000);

    // Each filmstrip control draws exactly its frame over the background.
    struct Layer
    {
        const char* name;
        juce::Rectangle<int> bounds;
        const juce::Image& strip;
        int frameHeight;
        int frame;
    };

    const Layer layers[] = {
        { "switch on (default)", editor.bypassToggleButton->getBounds(), editor.switchImage, 60, 0 },
        { "drive knob at 0 dB", editor.driveSlider->getBounds(), editor.knobImage, 40, 0 },
        { "gain knob at -30 dB", editor.gainSlider->getBounds(), editor.knobImage, 40, 25 },
        { "meter at rest", editor.vuMeterSlider->getBounds(), editor.meterImage, 60, editor.vuMeterSlider->getFrameIndex() },
    };

    ASSERT_EQ (editor.gainSlider->getFrameIndex(), 25);

    for (const auto& layer : layers)
    {
        auto expected = bare.createCopy();
        {
            juce::Graphics g (expected);
            g.drawImage (layer.strip, layer.bounds.getX(), layer.bounds.getY(), layer.bounds.getWidth(), layer.bounds.getHeight(),
                         0, layer.frame * layer.frameHeight, layer.strip.getWidth(), layer.frameHeight);
        }

        EXPECT_LE (largestDifference (snapshot, expected, layer.bounds), 1) << layer.name;
        EXPECT_GT (countDifferentPixels (expected, bare, layer.bounds, 30), 20) << layer.name << ": the frame must show";
    }

    // The meter face is opaque: its window shows no background at all.
    auto meterFrame = editor.meterImage.getClippedImage ({ 0, editor.vuMeterSlider->getFrameIndex() * 60, 160, 60 });
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 160; x += 3)
            ASSERT_EQ (snapshot.getPixelAt (460 + x, 20 + y).getARGB(), meterFrame.getPixelAt (x, y).getARGB()) << x << "," << y;

    // Flipping the switch and turning the knob change exactly their own pictures.
    setPlain (*f.processor, glowstage::bypassStateIndex, 0.0f);
    setPlain (*f.processor, glowstage::driveIndex, 5.6234f);
    editor.timerCallback();
    const auto moved = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_GT (countDifferentPixels (moved, snapshot, editor.bypassToggleButton->getBounds(), 30), 20);
    EXPECT_GT (countDifferentPixels (moved, snapshot, editor.driveSlider->getBounds(), 30), 20);
    EXPECT_EQ (countDifferentPixels (moved, snapshot, editor.gainSlider->getBounds(), 0), 0);
    EXPECT_EQ (countDifferentPixels (moved, snapshot, editor.hyperlinkButton->getBounds(), 0), 0);
#endif
}
