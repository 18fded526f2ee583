// The editor in a real window on an X server, driven by real mouse and keyboard events from
// xdotool. Run through run-under-xvfb.sh, which provides the server.
#include <juce_events/juce_events.h>
#include "editor/PluginEditor.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/ProcessorHarness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Runs xdotool while the message loop keeps the window alive, then lets the events land. */
    bool xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);

        juce::ChildProcess process;
        if (! process.start (command))
            return false;

        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (process.isRunning() && juce::Time::getMillisecondCounter() < deadline)
            pump (10);

        if (process.isRunning())
        {
            process.kill();
            return false;
        }

        pump (250);
        return process.getExitCode() == 0;
    }

    /** Keeps the message loop running until the condition holds; a loaded machine may be slow. */
    template <typename Condition>
    bool eventually (Condition&& condition, int milliseconds = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            pump (20);
        }
        return true;
    }

    juce::StringArray at (juce::Point<int> screenPoint)
    {
        return { "mousemove", juce::String (screenPoint.x), juce::String (screenPoint.y) };
    }

    /** The screen area as the X server shows it. */
    juce::Image grabScreen (juce::Rectangle<int> area)
    {
        juce::Image result;
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return result;

        if (auto* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                    static_cast<unsigned int> (area.getWidth()), static_cast<unsigned int> (area.getHeight()),
                                    AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            const auto channel = [] (unsigned long pixel, unsigned long mask)
            {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++shift; }
                return static_cast<juce::uint8> (((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
            };

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (shot, x, y);
                    result.setPixelAt (x, y, juce::Colour (channel (pixel, shot->red_mask), channel (pixel, shot->green_mask),
                                                           channel (pixel, shot->blue_mask)));
                }

            XDestroyImage (shot);
        }

        XCloseDisplay (display);
        return result;
    }

    double fractionAlike (const juce::Image& a, const juce::Image& b)
    {
        int alike = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y);
                const auto q = b.getPixelAt (x, y);
                if (std::abs (p.getRed() - q.getRed()) <= 8 && std::abs (p.getGreen() - q.getGreen()) <= 8
                    && std::abs (p.getBlue() - q.getBlue()) <= 8)
                    ++alike;
            }
        return alike / static_cast<double> (a.getWidth() * a.getHeight());
    }

    double decibels (float linear)
    {
        return 20.0 * std::log10 (static_cast<double> (linear));
    }
} // namespace

TEST (EditorWindow, RealMouseAndKeyboardChangeTheParameters)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        << "needs an X server: run through run-under-xvfb.sh";

    auto processor = testing_support::makePrepared (2, 48000.0);
    auto editor = std::make_unique<PluginEditor> (*processor);

    editor->setTopLeftPosition (60, 40);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    pump (500);

    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto window = juce::String (static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())));
    ASSERT_TRUE (xdotool ({ "windowfocus", "--sync", window }));

    const auto onScreen = [&] (juce::Component& c, juce::Point<int> local) { return c.localPointToGlobal (local); };
    const auto centreOf = [&] (juce::Component& c) { return onScreen (c, c.getLocalBounds().getCentre()); };

    ASSERT_TRUE (processor->bypassState->get());
    EXPECT_TRUE (eventually ([&] { return editor->bypassToggleButton->getToggleState(); })) << "the first ticks show the circuit on";

    // Click the switch: the circuit goes to bypass.
    {
        auto args = at (centreOf (*editor->bypassToggleButton));
        args.addArray ({ "click", "1" });
        ASSERT_TRUE (xdotool (args));
    }
    EXPECT_TRUE (eventually ([&] { return ! processor->bypassState->get(); })) << "clicking the switch writes bypassState = 0";
    EXPECT_FALSE (editor->bypassToggleButton->getToggleState());

    // Drag the drive knob up by 100 of its 250 pixels: 6 dB.
    {
        const auto start = centreOf (*editor->driveSlider);
        auto args = at (start);
        args.addArray ({ "mousedown", "1" });
        for (int dy = 10; dy <= 100; dy += 10)
        {
            args.addArray ({ "sleep", "0.03" });
            args.addArray (at (start.translated (0, -dy)));
        }
        args.addArray ({ "sleep", "0.05", "mouseup", "1" });
        ASSERT_TRUE (xdotool (args));
    }
    eventually ([&] { return std::abs (decibels (processor->drive->get()) - 6.0) <= 0.3; });
    EXPECT_NEAR (decibels (processor->drive->get()), 6.0, 0.3) << "drive = " << processor->drive->get();
    EXPECT_NEAR (editor->driveSlider->getValue(), 6.0, 0.3);

    // Click the supply voltage's value, type a number and Return.
    {
        auto& field = *editor->ubSlider;
        const auto textBox = field.getLookAndFeel().getSliderLayout (field).textBoxBounds;
        auto args = at (onScreen (field, textBox.getCentre()));
        args.addArray ({ "click", "1" });
        ASSERT_TRUE (xdotool (args));
        ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "220" }));
        ASSERT_TRUE (xdotool ({ "key", "Return" }));
    }
    eventually ([&] { return processor->ub->get() == 220.0f; });
    EXPECT_FLOAT_EQ (processor->ub->get(), 220.0f);
    EXPECT_EQ (editor->ubSlider->getTextFromValue (editor->ubSlider->getValue()), "220.0");

    // The wheel over the meter moves nothing the host could see.
    const auto ubBefore = processor->ub->get();
    const auto driveBefore = processor->drive->get();
    {
        auto args = at (centreOf (*editor->vuMeterSlider));
        args.addArray ({ "click", "4", "click", "4" });
        ASSERT_TRUE (xdotool (args));
    }
    EXPECT_EQ (processor->ub->get(), ubBefore);
    EXPECT_EQ (processor->drive->get(), driveBefore);
    EXPECT_FALSE (processor->bypassState->get());

    // Park the pointer away from the controls, then take the picture.
    ASSERT_TRUE (xdotool ({ "mousemove", "1000", "760" }));
    pump (200);

    const auto screenArea = editor->getScreenBounds();
    const auto screenshot = grabScreen (screenArea);
    ASSERT_TRUE (screenshot.isValid());

    const auto file = juce::File (GLOWSTAGE_TEST_OUTPUT_DIR).getChildFile ("editor-window.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        ASSERT_TRUE (stream.openedOk() && png.writeImageToStream (screenshot, stream)) << file.getFullPathName();
    }
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;

    // What the server shows is the editor as it paints itself now.
    const auto painted = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_GT (fractionAlike (screenshot, painted), 0.98);

    editor->removeFromDesktop();
    editor.reset();
    pump (100);
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A bare server has no window manager, so the window-manager atoms the framework looks up
    // (and then uses unchecked) do not exist yet; a desktop always has them. This connection
    // stays open so the server keeps them.
    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE" })
            XInternAtom (display, name, False);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    if (display != nullptr)
        XCloseDisplay (display);

    return result;
}
