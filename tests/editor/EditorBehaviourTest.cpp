#include "tests/editor/EditorHarness.h"

#include <functional>

using namespace testing_support;
using namespace glowstage;

namespace
{
juce::Slider& sliderNamed (PluginEditor& editor, const char* name)
{
    auto* slider = dynamic_cast<juce::Slider*> (childNamed (editor, name));
    if (slider == nullptr)
        throw std::runtime_error (std::string ("no slider ") + name);
    return *slider;
}

std::vector<float> allPlainValues (juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (int i = 0; i < p.getParameters().size(); ++i)
        values.push_back (plainOf (p, i));
    return values;
}

/** Counts clicks seen by anyone listening to the switch. */
struct ClickCounter final : public juce::Button::Listener
{
    int clicks = 0;
    void buttonClicked (juce::Button*) override { ++clicks; }
};

struct EditorBehaviour : public ::testing::Test
{
    EditorBehaviour()
    {
        f.processor->addListener (&host);
        f.editor->timerCallback();
        host.changes.clear();
    }

    ~EditorBehaviour() override
    {
        f.processor->removeListener (&host);
    }

    PluginEditor& editor() { return *f.editor; }
    GlowstageAudioProcessor& processor() { return *f.processor; }

    EditorFixture f;
    HostRecorder host;
};
} // namespace

//==============================================================================
TEST_F (EditorBehaviour, EveryParameterChangedFromOutsideShowsAfterOneTick)
{
    struct Case
    {
        const char* slider;
        int position;
        float plainValue;
        double shown;
        const char* text;
        int frame; // filmstrip controls only
    };

    const Case cases[] = {
        { "driveSlider", driveIndex, 1.0f, 0.0, "0.00", 0 },
        { "driveSlider", driveIndex, 5.6234f, 15.0, "15.00", 50 },
        { "driveSlider", driveIndex, 1.9952624f, 6.0, "6.00", 20 },
        { "gainSlider", gainIndex, 0.0316228f, -30.0, "-30.0", 25 },
        { "gainSlider", gainIndex, 0.001f, -60.0, "-60.0", 0 },
        { "gainSlider", gainIndex, 1.0f, 0.0, "0.0", 50 },
        { "ubSlider", ubIndex, 187.3f, 187.3, "187.3", -1 },
        { "ra1Slider", ra1Index, 47000.0f, 47.0, "47.0", -1 },
        { "ra2Slider", ra2Index, 2200.0f, 2.2, "2.2", -1 },
        { "coutSlider", coutIndex, 4.7e-9f, 4.7, "4.7", -1 },
        { "cmidSlider", cmidIndex, 2.2e-8f, 20.0, "20.0", -1 },
        { "cinSlider", cinIndex, 1e-10f, 0.1, "0.1", -1 },
        { "ck1Slider", ck1Index, 2.2e-5f, 22.0, "22.0", -1 },
        { "ck2Slider", ck2Index, 6.53e-5f, 65.3, "65.3", -1 },
        { "rk2Slider", rk2Index, 820.0f, 0.82, "0.82", -1 },
        { "rk1Slider", rk1Index, 1500.0f, 1.5, "1.50", -1 },
        { "rinSlider", rinIndex, 68000.0f, 68.0, "68", -1 },
        { "rg1Slider", rg1Index, 680000.0f, 0.68, "0.68", -1 },
        { "rg2Slider", rg2Index, 500000.0f, 0.5, "0.50", -1 },
        { "rg3Slider", rg3Index, 910000.0f, 0.91, "0.91", -1 },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.slider) + " <- " + juce::String (c.plainValue, 7);
        auto& slider = sliderNamed (editor(), c.slider);
        setPlain (processor(), c.position, c.plainValue);
        host.changes.clear();

        editor().timerCallback();

        EXPECT_NEAR (slider.getValue(), c.shown, 1e-9) << name;
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), juce::String (c.text)) << name;
        if (auto* box = valueBoxOf (slider))
            EXPECT_EQ (box->getText(), juce::String (c.text)) << name;
        if (c.frame >= 0)
            EXPECT_EQ (dynamic_cast<FilmstripSlider&> (slider).getFrameIndex(), c.frame) << name;
        EXPECT_TRUE (host.changes.empty()) << name << ": the tick itself must write nothing";
    }
}

TEST_F (EditorBehaviour, UserEditsWriteTheParameterInItsOwnUnit)
{
    struct Case
    {
        const char* slider;
        double displayValue;
        int position;
        float written;
    };

    const Case cases[] = {
        // The float 1.9952624 comes from ln 10 in single precision; the double ln 10 gives 1.9952623.
        { "driveSlider", 6.0, driveIndex, 1.9952624f },
        { "driveSlider", 15.0, driveIndex, 5.6234f },
        { "gainSlider", -60.0, gainIndex, 0.001f },
        { "gainSlider", -6.0, gainIndex, 0.5011872f },
        { "ubSlider", 123.4, ubIndex, 123.4f },
        { "ra1Slider", 33.3, ra1Index, 33300.0f },
        { "ra2Slider", 100.0, ra2Index, 100000.0f },
        { "coutSlider", 0.1, coutIndex, 1e-10f },
        { "cmidSlider", 4.7, cmidIndex, 4.7e-9f },
        { "cinSlider", 15.0, cinIndex, 1.5e-8f },
        { "ck1Slider", 10.0, ck1Index, 1e-5f },
        { "ck2Slider", 300.0, ck2Index, 3e-4f },
        { "rk2Slider", 0.05, rk2Index, 50.0f },
        { "rk1Slider", 2.7, rk1Index, 2700.0f },
        { "rinSlider", 150.0, rinIndex, 150000.0f },
        { "rg1Slider", 0.75, rg1Index, 750000.0f },
        { "rg2Slider", 0.5, rg2Index, 500000.0f },
        { "rg3Slider", 0.99, rg3Index, 990000.0f },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.slider) + " = " + juce::String (c.displayValue);
        auto& slider = sliderNamed (editor(), c.slider);
        host.changes.clear();

        slider.setValue (c.displayValue, juce::sendNotificationSync);

        ASSERT_EQ (host.changes.size(), 1u) << name << ": the host hears one change";
        EXPECT_EQ (host.changes[0].index, c.position) << name;

        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor().getParameters()[c.position]);
        EXPECT_EQ (host.changes[0].normalisedValue, parameter->convertTo0to1 (c.written)) << name;
        EXPECT_NEAR (parameter->get(), c.written, std::abs (c.written) * 2e-7f) << name;

        // Reading it back changes nothing and tells the host nothing.
        const double before = slider.getValue();
        editor().timerCallback();
        EXPECT_EQ (slider.getValue(), before) << name;
        EXPECT_EQ (host.changes.size(), 1u) << name;
    }

    EXPECT_EQ (host.gestures, 0) << "edits are written without change gestures";
}

TEST_F (EditorBehaviour, DecibelRoundTripNeverMovesTheKnob)
{
    for (int step = 0; step <= 300; ++step)
    {
        const double dB = step * 0.05;
        editor().driveSlider->setValue (dB, juce::sendNotificationSync);
        editor().timerCallback();
        ASSERT_NEAR (editor().driveSlider->getValue(), dB, 1e-9) << dB << " dB must survive the round trip";
    }
}

TEST_F (EditorBehaviour, TypingIntoAValueFieldWritesTheSnappedValue)
{
    struct Case
    {
        const char* slider;
        float startPlain;
        int position;
        const char* typed;
        const char* shown;
        float written;
    };

    const Case cases[] = {
        { "ck2Slider", 1e-4f, ck2Index, "65.3", "65.3", 6.53e-5f },
        { "ubSlider", 250.0f, ubIndex, "500", "300.0", 300.0f },
        { "ubSlider", 250.0f, ubIndex, "12", "100.0", 100.0f },
        { "rk1Slider", 630.0f, rk1Index, "1.234", "1.23", 1230.0f },
        { "rinSlider", 100000.0f, rinIndex, "47.6kOhm", "48", 48000.0f },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.slider) + " typed " + c.typed;
        auto& slider = sliderNamed (editor(), c.slider);
        setPlain (processor(), c.position, c.startPlain);
        editor().timerCallback();
        host.changes.clear();

        typeInto (slider, c.typed);

        EXPECT_EQ (valueBoxOf (slider)->getText(), juce::String (c.shown)) << name;
        ASSERT_EQ (host.changes.size(), 1u) << name;
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor().getParameters()[c.position]);
        EXPECT_NEAR (parameter->get(), c.written, c.written * 2e-7f) << name;

        editor().timerCallback();
        EXPECT_EQ (valueBoxOf (slider)->getText(), juce::String (c.shown)) << name << " after the next tick";
        EXPECT_EQ (host.changes.size(), 1u) << name;
    }
}

TEST_F (EditorBehaviour, AChangeThatLeavesTheFloatAloneSendsNothing)
{
    // The host moved ub to 200 a moment before the user typed the same number.
    setPlain (processor(), ubIndex, 200.0f);
    host.changes.clear();
    ASSERT_EQ (editor().ubSlider->getValue(), 250.0);
    typeInto (*editor().ubSlider, "200");
    EXPECT_EQ (editor().ubSlider->getValue(), 200.0);
    EXPECT_TRUE (host.changes.empty());

    // A drag that ends where the parameter already is.
    editor().timerCallback();
    editor().driveSlider->setValue (3.0, juce::dontSendNotification);
    editor().driveSlider->setValue (0.0, juce::sendNotificationSync);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (processor().floatParameter (driveIndex)->get(), 1.0f);
}

TEST_F (EditorBehaviour, MeterFollowsMeterLevelOnTheStepAndWithinRange)
{
    struct Case
    {
        float level;
        double shown;
        int frame;
    };

    const Case cases[] = {
        { 0.0f, 0.0, 0 },
        { 0.75f, 0.76, 37 },
        { 1.0f, 1.0, 49 },
        { 2.0f, 1.5, 74 },
        { 1.5f, 1.5, 74 },
        { 0.011f, 0.02, 0 },
    };

    for (const auto& c : cases)
    {
        processor().meterLevel.store (c.level);
        editor().timerCallback();
        EXPECT_NEAR (editor().vuMeterSlider->getValue(), c.shown, 1e-12) << "meterLevel " << c.level;
        EXPECT_EQ (editor().vuMeterSlider->getFrameIndex(), c.frame) << "meterLevel " << c.level;
    }

    EXPECT_TRUE (host.changes.empty());
}

TEST_F (EditorBehaviour, WheelOverTheMeterMovesTheNeedleUntilTheNextTickAndWritesNothing)
{
    processor().meterLevel.store (0.0f);
    editor().timerCallback();
    const auto before = allPlainValues (processor());

    auto& meter = *editor().vuMeterSlider;
    const auto centre = meter.getLocalBounds().getCentre().toFloat();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;

    for (int i = 0; i < 3; ++i)
    {
        const auto when = juce::Time (juce::Time::currentTimeMillis() + 100 * i);
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &meter, &meter, when, centre, when, 0, false);
        meter.mouseWheelMove (event, wheel);
    }

    EXPECT_GT (meter.getValue(), 0.0) << "the wheel moves the needle";
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (allPlainValues (processor()), before);

    editor().timerCallback();
    EXPECT_EQ (meter.getValue(), 0.0) << "the next tick shows meterLevel again";
}

TEST_F (EditorBehaviour, SwitchWritesBypassStateAndFollowsAutomationSilently)
{
    ClickCounter clicks;
    editor().bypassToggleButton->addListener (&clicks);

    // Defaults: circuit on.
    EXPECT_TRUE (editor().bypassToggleButton->getToggleState());

    // A click flips the toggle and writes 0 or 1 with host notification, even if unchanged.
    editor().bypassToggleButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_EQ (clicks.clicks, 1);
    EXPECT_FALSE (editor().bypassToggleButton->getToggleState());
    EXPECT_FALSE (processor().bypassState->get());
    ASSERT_EQ (host.changes.size(), 1u);
    EXPECT_EQ (host.changes[0].index, bypassStateIndex);
    EXPECT_EQ (host.changes[0].normalisedValue, 0.0f);

    editor().bypassToggleButton->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_TRUE (processor().bypassState->get());
    ASSERT_EQ (host.changes.size(), 2u);
    EXPECT_EQ (host.changes[1].normalisedValue, 1.0f);

    editor().buttonClicked (editor().bypassToggleButton.get());
    EXPECT_EQ (host.changes.size(), 3u) << "the value is written even when it equals the current one";

    // Host automation to 0: the switch turns off on the next tick, and nobody hears a click.
    setPlain (processor(), bypassStateIndex, 0.0f);
    host.changes.clear();
    editor().timerCallback();
    EXPECT_FALSE (editor().bypassToggleButton->getToggleState());
    EXPECT_EQ (clicks.clicks, 2);
    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (host.gestures, 0);

    editor().bypassToggleButton->removeListener (&clicks);
}

TEST_F (EditorBehaviour, ReadOutsFormatTwoDecimals)
{
    const struct
    {
        const char* name;
        float first, second;
        float rk1, ck1, rk2, ck2;
        const char* bias1;
        const char* bias2;
        const char* frequency1;
        const char* frequency2;
    } cases[] = {
        { "defaults", 5.0152f, 7.0149f, 630.0f, 1.26e-4f, 1220.0f, 6.53e-5f, "5.02", "7.01", "2.00", "2.00" },
        { "rounding down", 2.00498f, 0.5f, 1000.0f, 1e-5f, 50.0f, 3e-4f, "2.00", "0.50", "15.92", "10.61" },
        { "negative and large", -1.234f, 123.456f, 50.0f, 1e-6f, 20000.0f, 3e-4f, "-1.23", "123.46", "3183.10", "0.03" },
    };

    for (const auto& c : cases)
    {
        processor().cathodeVoltage1.store (c.first);
        processor().cathodeVoltage2.store (c.second);
        setPlain (processor(), rk1Index, c.rk1);
        setPlain (processor(), ck1Index, c.ck1);
        setPlain (processor(), rk2Index, c.rk2);
        setPlain (processor(), ck2Index, c.ck2);
        editor().timerCallback();

        EXPECT_EQ (editor().bias1Label->getText(), juce::String (c.bias1)) << c.name;
        EXPECT_EQ (editor().bias2Label->getText(), juce::String (c.bias2)) << c.name;
        EXPECT_EQ (editor().cathFrq1Label->getText(), juce::String (c.frequency1)) << c.name;
        EXPECT_EQ (editor().cathFrq2Label->getText(), juce::String (c.frequency2)) << c.name;
    }
}

TEST (EditorAfterPreparation, DefaultsShowTheSettledOperatingPoint)
{
    EditorFixture f (true);
    f.editor->timerCallback();

    EXPECT_EQ (f.editor->bias1Label->getText(), "5.01");
    EXPECT_EQ (f.editor->bias2Label->getText(), "7.01");
    EXPECT_EQ (f.editor->cathFrq1Label->getText(), "2.00");
    EXPECT_EQ (f.editor->cathFrq2Label->getText(), "2.00");
    EXPECT_TRUE (f.editor->bypassToggleButton->getToggleState());
    EXPECT_EQ (valueBoxOf (*f.editor->ubSlider)->getText(), "250.0");
    EXPECT_EQ (valueBoxOf (*f.editor->ck2Slider)->getText(), "65.3");
    EXPECT_EQ (valueBoxOf (*f.editor->rk2Slider)->getText(), "1.22");
    EXPECT_EQ (f.editor->gainSlider->getValue(), -30.0);
}

TEST (EditorAfterPreparation, ANewWindowShowsTheCurrentSettingsAfterOneTick)
{
    auto p = testing_support::makePrepared (2, 44100.0);
    setPlain (*p, ra2Index, 22000.0f);

    for (int window = 0; window < 3; ++window)
    {
        PluginEditor editor (*p);
        editor.stopTimer();
        EXPECT_EQ (editor.ra2Slider->getValue(), 1.0) << "window " << window;
        editor.timerCallback();
        EXPECT_EQ (editor.ra2Slider->getValue(), 22.0) << "window " << window;
    }
}

//==============================================================================
TEST_F (EditorBehaviour, TicksRepaintOnlyWhatChanged)
{
    struct Case
    {
        const char* what;
        std::function<void (GlowstageAudioProcessor&)> change;
        std::vector<const char*> repainted;
    };

    const Case cases[] = {
        { "nothing", [] (auto&) {}, {} },
        { "ub", [] (auto& p) { setPlain (p, ubIndex, 180.0f); }, { "ubSlider" } },
        { "ub within one step", [] (auto& p) { setPlain (p, ubIndex, 180.02f); }, {} },
        { "drive", [] (auto& p) { setPlain (p, driveIndex, 2.0f); }, { "driveSlider" } },
        { "meter level", [] (auto& p) { p.meterLevel.store (0.5f); }, { "vuMeterSlider" } },
        { "first cathode", [] (auto& p) { p.cathodeVoltage1.store (4.2f); }, { "bias1Label" } },
        { "second cathode below the shown digits", [] (auto& p) { p.cathodeVoltage2.store (p.cathodeVoltage2.load() + 0.0001f); }, {} },
        { "ck1 moves its field and the first corner frequency", [] (auto& p) { setPlain (p, ck1Index, 2e-5f); }, { "ck1Slider", "cathFrq1Label" } },
        { "switch", [] (auto& p) { setPlain (p, bypassStateIndex, 0.0f); }, { "bypassToggleButton" } },
        { "nothing again", [] (auto&) {}, {} },
    };

    auto* probe = new RepaintProbe();
    editor().setVisible (true);
    editor().setCachedComponentImage (probe);

    for (const auto& c : cases)
    {
        c.change (processor());
        probe->clear();
        editor().timerCallback();

        EXPECT_EQ (probe->wholeWindow, 0) << c.what;

        juce::RectangleList<int> allowed;
        for (const auto* name : c.repainted)
            allowed.add (childNamed (editor(), name)->getBounds());

        if (c.repainted.empty())
            EXPECT_TRUE (probe->areas.empty()) << c.what << ": " << probe->areas.size() << " repaint(s)";

        for (const auto& area : probe->areas)
            EXPECT_TRUE (allowed.containsRectangle (area)) << c.what << ": repainted " << area.toString();

        for (const auto* name : c.repainted)
        {
            const auto bounds = childNamed (editor(), name)->getBounds();
            EXPECT_TRUE (std::any_of (probe->areas.begin(), probe->areas.end(), [&] (auto& a) { return a.intersects (bounds); }))
                << c.what << ": " << name << " was not repainted";
        }
    }

    editor().setCachedComponentImage (nullptr);
}

TEST (EditorIdle, AWindowWithNothingChangingRepaintsNothingWhileItsTimerRuns)
{
    auto p = testing_support::makePrepared (2, 48000.0);
    PluginEditor editor (*p);
    editor.setVisible (true);

    // Bring every control up to date, and let the messages that follows settle.
    editor.timerCallback();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    auto* probe = new RepaintProbe();
    editor.setCachedComponentImage (probe);
    probe->clear();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (probe->wholeWindow, 0);
    EXPECT_TRUE (probe->areas.empty()) << probe->areas.size() << " repaint(s), first " << probe->areas.front().toString();

    // The same running window does repaint when something moves.
    p->meterLevel.store (1.0f);
    for (int wait = 0; wait < 100 && probe->areas.empty(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (probe->areas.empty());
    EXPECT_EQ (editor.vuMeterSlider->getValue(), 1.0);

    editor.setCachedComponentImage (nullptr);
}
