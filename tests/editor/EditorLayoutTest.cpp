#include "tests/editor/EditorHarness.h"

#include <map>

using namespace testing_support;

namespace
{
enum class Kind
{
    toggle,
    filmstrip,
    link,
    valueField,
    readOut
};

struct ChildRow
{
    const char* name;
    Kind kind;
    juce::Rectangle<int> bounds;
    double lo, hi, step;
    juce::Slider::SliderStyle style;
    juce::Slider::TextEntryBoxPosition textBox;
    int drag;
    int decimals;
    const char* initialText;
};

constexpr auto rotaryV = juce::Slider::RotaryVerticalDrag;
constexpr auto rotaryH = juce::Slider::RotaryHorizontalDrag;
constexpr auto below = juce::Slider::TextBoxBelow;
constexpr auto above = juce::Slider::TextBoxAbove;
constexpr auto none = juce::Slider::NoTextBox;

// The window's children in z-order, bottom first.
// clang-format off
const ChildRow childTable[] = {
    { "bypassToggleButton", Kind::toggle,     { 40, 20, 20, 60 },   0, 0, 0, rotaryV, none, 0, 0, "" },
    { "driveSlider",        Kind::filmstrip,  { 80, 38, 40, 40 },   0, 15, 0.05, rotaryV, none, 250, 2, "" },
    { "gainSlider",         Kind::filmstrip,  { 130, 38, 40, 40 },  -60, 0, 0.1, rotaryV, none, 250, 1, "" },
    { "vuMeterSlider",      Kind::filmstrip,  { 460, 20, 160, 60 }, 0, 1.5, 0.02, rotaryH, none, 10000000, 2, "" },
    { "",                   Kind::link,       { 200, 20, 240, 60 }, 0, 0, 0, rotaryV, none, 0, 0, "" },
    { "ubSlider",   Kind::valueField, { 116, 133, 40, 40 }, 100, 300, 0.1, rotaryV, below, 2000, 1, "" },
    { "ra1Slider",  Kind::valueField, { 166, 144, 40, 40 }, 1, 100, 0.1, rotaryV, above, 2000, 1, "" },
    { "ra2Slider",  Kind::valueField, { 359, 144, 40, 40 }, 1, 100, 0.1, rotaryV, above, 2000, 1, "" },
    { "coutSlider", Kind::valueField, { 460, 147, 40, 40 }, 0.1, 20, 0.1, rotaryV, below, 250, 1, "" },
    { "cmidSlider", Kind::valueField, { 287, 196, 40, 40 }, 0.1, 20, 0.1, rotaryV, below, 250, 1, "" },
    { "cinSlider",  Kind::valueField, { 89, 196, 40, 40 },  0.1, 20, 0.1, rotaryV, below, 250, 1, "" },
    { "ck1Slider",  Kind::valueField, { 242, 325, 40, 40 }, 1, 300, 0.1, rotaryV, below, 1500, 1, "" },
    { "ck2Slider",  Kind::valueField, { 434, 325, 40, 40 }, 1, 300, 0.1, rotaryV, below, 1500, 1, "" },
    { "rk2Slider",  Kind::valueField, { 339, 321, 40, 40 }, 0.05, 20, 0.01, rotaryV, below, 3000, 2, "" },
    { "rk1Slider",  Kind::valueField, { 148, 321, 40, 40 }, 0.05, 20, 0.01, rotaryV, below, 3000, 2, "" },
    { "rinSlider",  Kind::valueField, { 24, 268, 40, 40 },  10, 200, 1, rotaryV, below, 250, 0, "" },
    { "rg1Slider",  Kind::valueField, { 87, 292, 40, 40 },  0.5, 1, 0.01, rotaryV, below, 250, 2, "" },
    { "rg2Slider",  Kind::valueField, { 335, 272, 40, 40 }, 0.5, 1, 0.01, rotaryV, above, 250, 2, "" },
    { "rg3Slider",  Kind::valueField, { 470, 251, 40, 40 }, 0.5, 1, 0.01, rotaryV, above, 250, 2, "" },
    { "bias2Label",    Kind::readOut, { 485, 308, 42, 24 }, 0, 0, 0, rotaryV, none, 0, 0, "5.0" },
    { "bias1Label",    Kind::readOut, { 292, 308, 42, 24 }, 0, 0, 0, rotaryV, none, 0, 0, "5.0" },
    { "cathFrq1Label", Kind::readOut, { 223, 295, 42, 24 }, 0, 0, 0, rotaryV, none, 0, 0, "2.0" },
    { "cathFrq2Label", Kind::readOut, { 415, 295, 42, 24 }, 0, 0, 0, rotaryV, none, 0, 0, "2.0" },
};
// clang-format on

void checkSlider (const ChildRow& row, juce::Slider& slider)
{
    EXPECT_EQ (slider.getMinimum(), row.lo) << row.name;
    EXPECT_EQ (slider.getMaximum(), row.hi) << row.name;
    EXPECT_EQ (slider.getInterval(), row.step) << row.name;
    EXPECT_EQ (slider.getSliderStyle(), row.style) << row.name;
    EXPECT_EQ (slider.getTextBoxPosition(), row.textBox) << row.name;
    EXPECT_EQ (slider.getMouseDragSensitivity(), row.drag) << row.name;
    EXPECT_EQ (slider.getNumDecimalPlacesToDisplay(), row.decimals) << row.name;
    EXPECT_EQ (slider.getSkewFactor(), 1.0) << row.name;
    EXPECT_TRUE (slider.isTextBoxEditable()) << row.name;
}
} // namespace

TEST (EditorLayout, ChildrenMatchTheComponentTableInZOrder)
{
    auto p = testing_support::makeProcessor (2, 2);
    PluginEditor editor (*p);

    EXPECT_EQ (editor.getWidth(), 640);
    EXPECT_EQ (editor.getHeight(), 420);
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (&editor.getLookAndFeel(), &editor.lookAndFeel);
    EXPECT_EQ (&editor.getAudioProcessor()->getParameters(), &p->getParameters());
    ASSERT_EQ (editor.getNumChildComponents(), static_cast<int> (std::size (childTable)));

    for (int i = 0; i < editor.getNumChildComponents(); ++i)
    {
        const auto& row = childTable[i];
        auto* child = editor.getChildComponent (i);
        SCOPED_TRACE (juce::String ("child ") + juce::String (i) + " " + row.name);

        EXPECT_EQ (child->getName(), juce::String (row.name));
        EXPECT_EQ (child->getBounds(), row.bounds);
        EXPECT_TRUE (child->isVisible());
        EXPECT_EQ (&child->getLookAndFeel(), &editor.lookAndFeel) << "children inherit the window's look and feel";

        switch (row.kind)
        {
            case Kind::toggle:
            {
                auto* button = dynamic_cast<ImageToggleButton*> (child);
                ASSERT_NE (button, nullptr);
                EXPECT_EQ (button, editor.bypassToggleButton.get());
                EXPECT_TRUE (button->getButtonText().isEmpty());
                EXPECT_EQ (button->filmstrip.getPixelData(), editor.switchImage.getPixelData());
                break;
            }
            case Kind::filmstrip:
            {
                auto* slider = dynamic_cast<FilmstripSlider*> (child);
                ASSERT_NE (slider, nullptr);
                checkSlider (row, *slider);
                EXPECT_EQ (slider->getTextBoxWidth(), 80);
                EXPECT_EQ (slider->getTextBoxHeight(), 20);
                const auto& strip = slider == editor.vuMeterSlider.get() ? editor.meterImage : editor.knobImage;
                EXPECT_EQ (slider->filmstrip.getPixelData(), strip.getPixelData());
                if (strip.isValid())
                    EXPECT_EQ (slider->numFrames, slider == editor.vuMeterSlider.get() ? 75 : 51);
                break;
            }
            case Kind::link:
            {
                auto* link = dynamic_cast<juce::HyperlinkButton*> (child);
                ASSERT_NE (link, nullptr);
                EXPECT_EQ (link, editor.hyperlinkButton.get());
                EXPECT_TRUE (link->getButtonText().isEmpty()) << "the logo underneath shows through";
                EXPECT_EQ (link->getURL().toString (false), "https://glowstage.audio");
                break;
            }
            case Kind::valueField:
            {
                auto* slider = dynamic_cast<juce::Slider*> (child);
                ASSERT_NE (slider, nullptr);
                EXPECT_EQ (dynamic_cast<FilmstripSlider*> (child), nullptr);
                checkSlider (row, *slider);
                EXPECT_EQ (slider->getTextBoxWidth(), 40);
                EXPECT_EQ (slider->getTextBoxHeight(), 20);
                EXPECT_EQ (slider->findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff000000));
                EXPECT_EQ (slider->findColour (juce::Slider::textBoxBackgroundColourId), juce::Colour (0x00ffffff));
                EXPECT_EQ (slider->findColour (juce::Slider::textBoxHighlightColourId), juce::Colour (0x001111ee));
                EXPECT_EQ (slider->findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00808080));
                EXPECT_EQ (slider->findColour (juce::Slider::textBoxTextColourId), editor.lookAndFeel.findColour (juce::Slider::textBoxTextColourId));
                break;
            }
            case Kind::readOut:
            {
                auto* label = dynamic_cast<juce::Label*> (child);
                ASSERT_NE (label, nullptr);
                EXPECT_EQ (label->getText(), juce::String (row.initialText));
                EXPECT_EQ (label->getFont().getHeight(), 15.0f);
                EXPECT_EQ (label->getFont().getStyleFlags(), juce::Font::plain);
                EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centredLeft));
                EXPECT_FALSE (label->isEditableOnSingleClick());
                EXPECT_FALSE (label->isEditableOnDoubleClick());
                EXPECT_FALSE (label->doesLossOfFocusDiscardChanges());
                EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colours::black);
                EXPECT_TRUE (label->findColour (juce::Label::backgroundColourId).isTransparent());
                break;
            }
        }
    }
}

TEST (EditorLayout, StartsTheFiftyMillisecondTimer)
{
    auto p = testing_support::makeProcessor (2, 2);
    PluginEditor editor (*p);
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 50);
}

TEST (EditorLayout, BeforeTheFirstTickControlsShowConstructionValuesNotTheProcessor)
{
    auto p = testing_support::makeProcessor (2, 2);
    // Far from the minima, so a constructor that read the processor would be caught.
    setPlain (*p, glowstage::bypassStateIndex, 1.0f);
    setPlain (*p, glowstage::driveIndex, 3.0f);
    setPlain (*p, glowstage::ubIndex, 200.0f);
    setPlain (*p, glowstage::rk1Index, 5000.0f);
    p->meterLevel.store (1.0f);
    p->cathodeVoltage1.store (3.3f);

    PluginEditor editor (*p);
    editor.stopTimer();
    giveCodedStripsWithoutArtwork (editor);

    EXPECT_FALSE (editor.bypassToggleButton->getToggleState());
    EXPECT_EQ (editor.driveSlider->getValue(), 0.0);
    EXPECT_EQ (editor.driveSlider->getFrameIndex(), 0);
    EXPECT_EQ (editor.gainSlider->getValue(), 0.0);
    EXPECT_EQ (editor.gainSlider->getFrameIndex(), 50);
    EXPECT_EQ (editor.vuMeterSlider->getValue(), 0.0);
    EXPECT_EQ (editor.vuMeterSlider->getFrameIndex(), 0);

    for (int i = 0; i < editor.getNumChildComponents(); ++i)
    {
        auto* slider = dynamic_cast<juce::Slider*> (editor.getChildComponent (i));
        if (slider == nullptr || dynamic_cast<FilmstripSlider*> (slider) != nullptr)
            continue;

        EXPECT_EQ (slider->getValue(), slider->getMinimum()) << slider->getName();
        EXPECT_EQ (slider->getTextFromValue (slider->getValue()), valueBoxOf (*slider)->getText()) << slider->getName();
    }

    EXPECT_EQ (valueBoxOf (*editor.ubSlider)->getText(), "100.0");
    EXPECT_EQ (valueBoxOf (*editor.rk1Slider)->getText(), "0.05");
    EXPECT_EQ (valueBoxOf (*editor.rinSlider)->getText(), "10");
    EXPECT_EQ (editor.bias1Label->getText(), "5.0");
    EXPECT_EQ (editor.bias2Label->getText(), "5.0");
    EXPECT_EQ (editor.cathFrq1Label->getText(), "2.0");
    EXPECT_EQ (editor.cathFrq2Label->getText(), "2.0");
}

TEST (EditorLayout, ValueFieldKnobSitsBesideItsTextBox)
{
    EditorFixture f;
    auto& editor = *f.editor;

    for (auto* slider : { editor.ra1Slider.get(), editor.ra2Slider.get(), editor.rg2Slider.get(), editor.rg3Slider.get() })
    {
        const auto layout = editor.lookAndFeel.getSliderLayout (*slider);
        EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 20, 40, 20)) << slider->getName();
        EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 0, 40, 20)) << slider->getName();
    }

    for (auto* slider : { editor.ubSlider.get(), editor.ck1Slider.get(), editor.rinSlider.get() })
    {
        const auto layout = editor.lookAndFeel.getSliderLayout (*slider);
        EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 40, 20)) << slider->getName();
        EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 20, 40, 20)) << slider->getName();
    }
}

TEST (EditorLayout, ClosingDetachesTheLookAndFeelBeforeAnyChildIsDeleted)
{
    struct DeletionLog final : public juce::ComponentListener
    {
        struct Event
        {
            juce::Component* component;
            int editorChildren;
            bool parentUsesDefaultLookAndFeel;
        };

        PluginEditor* editor = nullptr;
        std::vector<Event> events;

        void componentBeingDeleted (juce::Component& c) override
        {
            // Only the window's base is touched here: its members may already be gone.
            auto* parent = c.getParentComponent();
            events.push_back ({ &c, editor->getNumChildComponents(),
                                parent != nullptr && &parent->getLookAndFeel() == &juce::LookAndFeel::getDefaultLookAndFeel() });
        }
    };

    auto p = testing_support::makeProcessor (2, 2);
    auto editor = std::make_unique<PluginEditor> (*p);
    auto* editorPointer = editor.get();

    DeletionLog log;
    log.editor = editorPointer;

    std::vector<juce::Component*> children;
    for (auto* child : editor->getChildren())
    {
        children.push_back (child);
        child->addComponentListener (&log);
    }

    auto* oldValueBox = valueBoxOf (*editor->ubSlider);
    ASSERT_NE (oldValueBox, nullptr);
    oldValueBox->addComponentListener (&log);
    editor->addComponentListener (&log);
    const int childCount = editor->getNumChildComponents();

    editor.reset();

    ASSERT_FALSE (log.events.empty());
    const auto& first = log.events.front();
    EXPECT_EQ (first.component, oldValueBox)
        << "detaching the look and feel rebuilds the value boxes before anything else goes";
    EXPECT_EQ (first.editorChildren, childCount) << "no child was deleted before the look and feel was detached";
    EXPECT_TRUE (first.parentUsesDefaultLookAndFeel) << "the value field no longer sees the window's look and feel";

    ASSERT_EQ (log.events.back().component, editorPointer);

    for (auto* child : children)
    {
        const auto found = std::find_if (log.events.begin(), log.events.end() - 1,
                                         [child] (const auto& e) { return e.component == child; });
        EXPECT_NE (found, log.events.end() - 1) << child->getName() << " must be deleted before the window";
    }
}

TEST (EditorLayout, EachWindowDecodesItsOwnImages)
{
#if GLOWSTAGE_TEST_HAS_ARTWORK
    auto p1 = testing_support::makeProcessor (2, 2);
    auto p2 = testing_support::makeProcessor (2, 2);
    PluginEditor a (*p1);
    PluginEditor b (*p2);

    const struct
    {
        const char* name;
        const juce::Image& first;
        const juce::Image& second;
        int w, h;
    } images[] = {
        { "knob", a.knobImage, b.knobImage, 40, 2040 },
        { "switch", a.switchImage, b.switchImage, 20, 120 },
        { "meter", a.meterImage, b.meterImage, 160, 4500 },
        { "background", a.backgroundImage, b.backgroundImage, 640, 420 },
    };

    for (const auto& image : images)
    {
        ASSERT_TRUE (image.first.isValid()) << image.name << " must decode";
        EXPECT_EQ (image.first.getWidth(), image.w) << image.name;
        EXPECT_EQ (image.first.getHeight(), image.h) << image.name;
        EXPECT_NE (image.first.getPixelData(), image.second.getPixelData()) << image.name << " is not shared between windows";
        EXPECT_EQ (image.first.getPixelAt (image.w / 2, image.h / 2), image.second.getPixelAt (image.w / 2, image.h / 2)) << image.name;
    }
#else
    GTEST_SKIP() << "the artwork is not embedded in this build";
#endif
}

TEST (EditorLayout, WithoutABackgroundTheWindowIsPlainWhite)
{
    EditorFixture f;
    f.editor->backgroundImage = juce::Image();
    const auto snapshot = f.editor->createComponentSnapshot (f.editor->getLocalBounds(), false);

    for (const auto point : { juce::Point<int> (2, 2), juce::Point<int> (320, 110), juce::Point<int> (630, 410) })
        EXPECT_EQ (snapshot.getPixelAt (point.x, point.y), juce::Colours::white) << point.toString();
}
