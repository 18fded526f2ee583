// The editor in a real window on an X server, driven by real mouse and keyboard events from
// xdotool, at 100 % and zoomed to 200 %. Run through run-under-xvfb.sh, which provides the server.
#include <juce_events/juce_events.h>
#include "editor/PluginEditor.h"
#include "editor/ZoomSetting.h"
#include "processor/GlowstageAudioProcessor.h"
#include "tests/support/ImageSharpness.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/ProcessorHarness.h"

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
        const auto channel = [] (unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return static_cast<juce::uint8> (((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
        };

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (shot, x, y);
                const juce::Colour colour (channel (pixel, shot->red_mask), channel (pixel, shot->green_mask),
                                           channel (pixel, shot->blue_mask));
                result.setPixelAt (x, y, colour);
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

juce::Point<int> nativeWindowSize (juce::ComponentPeer& peer)
{
    juce::Point<int> size;

    if (auto* display = XOpenDisplay (nullptr))
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()), &attributes) != 0)
            size = { attributes.width, attributes.height };

        XCloseDisplay (display);
    }

    return size;
}

/** A host's window around the editor, sized to it as the plug-in wrappers size theirs: to the
        editor's bounds after its scale transform. */
class HostWindow final : public juce::Component,
                         private juce::ComponentListener
{
public:
    explicit HostWindow (juce::AudioProcessor& processor)
        : editor (std::make_unique<PluginEditor> (dynamic_cast<GlowstageAudioProcessor&> (processor)))
    {
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        fitToEditor();
        // Low enough that a knob dragged up at 200 % stays on the screen.
        setTopLeftPosition (60, 300);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~HostWindow() override
    {
        editor->removeComponentListener (this);
        removeFromDesktop();
    }

    std::unique_ptr<PluginEditor> editor;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { fitToEditor(); }

    void fitToEditor()
    {
        const auto area = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (area.getWidth(), area.getHeight());
    }
};

juce::String windowId (juce::Component& window)
{
    return juce::String (static_cast<juce::uint64> (reinterpret_cast<juce::pointer_sized_uint> (window.getPeer()->getNativeHandle())));
}

class EditorWindow : public ::testing::TestWithParam<float>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            << "needs an X server: run through run-under-xvfb.sh";
    }
};
} // namespace

TEST_P (EditorWindow, RealMouseAndKeyboardChangeTheParameters)
{
    const float zoom = GetParam();
    ASSERT_TRUE (ZoomSetting().store (zoom));

    auto processor = testing_support::makePrepared (2, 48000.0);
    auto host = std::make_unique<HostWindow> (*processor);
    auto* editor = host->editor.get();
    pump (500);

    auto* peer = host->getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_EQ (editor->getZoom(), zoom);
    EXPECT_EQ (nativeWindowSize (*peer), juce::Point<int> (juce::roundToInt (640 * zoom), juce::roundToInt (420 * zoom)))
        << "the window is the editor at its zoom";
    ASSERT_TRUE (xdotool ({ "windowfocus", "--sync", windowId (*host) }));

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

    // Drag the drive knob up by 100 of its 250 units: 6 dB (on the screen, 100 units at the zoom).
    {
        const auto start = centreOf (*editor->driveSlider);
        auto args = at (start);
        args.addArray ({ "mousedown", "1" });
        for (int dy = 10; dy <= 100; dy += 10)
        {
            args.addArray ({ "sleep", "0.03" });
            args.addArray (at (start.translated (0, -juce::roundToInt ((float) dy * zoom))));
        }
        args.addArray ({ "sleep", "0.05", "mouseup", "1" });
        ASSERT_TRUE (xdotool (args));
    }
    eventually ([&] { return std::abs (decibels (processor->floatParameter (glowstage::driveIndex)->get()) - 6.0) <= 0.3; });
    EXPECT_NEAR (decibels (processor->floatParameter (glowstage::driveIndex)->get()), 6.0, 0.3) << "drive = " << processor->floatParameter (glowstage::driveIndex)->get();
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
    eventually ([&] { return processor->floatParameter (glowstage::ubIndex)->get() == 220.0f; });
    EXPECT_FLOAT_EQ (processor->floatParameter (glowstage::ubIndex)->get(), 220.0f);
    EXPECT_EQ (editor->ubSlider->getTextFromValue (editor->ubSlider->getValue()), "220.0");

    // The wheel over the meter moves nothing the host could see.
    const auto ubBefore = processor->floatParameter (glowstage::ubIndex)->get();
    const auto driveBefore = processor->floatParameter (glowstage::driveIndex)->get();
    {
        auto args = at (centreOf (*editor->vuMeterSlider));
        args.addArray ({ "click", "4", "click", "4" });
        ASSERT_TRUE (xdotool (args));
    }
    EXPECT_EQ (processor->floatParameter (glowstage::ubIndex)->get(), ubBefore);
    EXPECT_EQ (processor->floatParameter (glowstage::driveIndex)->get(), driveBefore);
    EXPECT_FALSE (processor->bypassState->get());

    // Park the pointer away from the window, then take the picture.
    ASSERT_TRUE (xdotool ({ "mousemove", "1590", "1190" }));
    pump (200);

    const auto screenArea = host->getScreenBounds();
    const auto screenshot = grabScreen (screenArea);
    ASSERT_TRUE (screenshot.isValid());
    ASSERT_EQ (screenshot.getWidth(), juce::roundToInt (640 * zoom));

    const auto file = juce::File (GLOWSTAGE_TEST_OUTPUT_DIR).getChildFile (zoom == 1.0f ? "editor-window.png" : "editor-window-zoomed.png");
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        ASSERT_TRUE (stream.openedOk() && png.writeImageToStream (screenshot, stream)) << file.getFullPathName();
    }
    std::cout << "screenshot: " << file.getFullPathName() << std::endl;

    // What the server shows is the editor as it paints itself now, at its zoom.
    const auto painted = editor->createComponentSnapshot (editor->getLocalBounds(), true, zoom);
    ASSERT_EQ (painted.getBounds(), screenshot.getBounds());
    EXPECT_GT (fractionAlike (screenshot, painted), 0.98);

    if (zoom > 1.0f)
    {
        // Drawn at the screen's resolution, not the 100 % picture blown up.
        const auto single = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const double onScreen = testing_support::edgeEnergy (screenshot);
        const double blown = testing_support::edgeEnergy (testing_support::blownUp (single));
        std::cout << "edge energy on the screen at " << zoom * 100.0f << " %: " << onScreen
                  << ", the 100 % picture blown up: " << blown << std::endl;
        EXPECT_GT (onScreen, 1.5 * blown);
    }

    host.reset();
    pump (100);
}

INSTANTIATE_TEST_SUITE_P (Zooms, EditorWindow, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& info) { return "zoom" + std::to_string (juce::roundToInt (info.param * 100.0f)); });

TEST_F (EditorWindow, ZoomMenuResizesTheWindowAndTheChoiceSurvivesReopening)
{
    ASSERT_TRUE (ZoomSetting().store (1.0f));
    auto processor = testing_support::makePrepared (2, 48000.0);
    auto host = std::make_unique<HostWindow> (*processor);
    pump (500);
    ASSERT_EQ (nativeWindowSize (*host->getPeer()), juce::Point<int> (640, 420));
    ASSERT_TRUE (xdotool ({ "windowfocus", "--sync", windowId (*host) }));

    // A right-click on the frame below the schematic, where no control stands.
    const auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    {
        auto args = at (host->editor->localPointToGlobal (juce::Point<int> (320, 413)));
        args.addArray ({ "click", "3" });
        ASSERT_TRUE (xdotool (args));
    }

    // The menu's rows: the zoom heading and its four, a separator, the quality heading and its
    // four, and the offline render quality's submenu.
    constexpr int menuRows = 12;
    juce::Component* menu = nullptr;
    // clang-format off
    ASSERT_TRUE (eventually ([&]
    {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != host.get() && c->isShowing() && c->getNumChildComponents() == menuRows)
                menu = c;
        return menu != nullptr;
    })) << "no menu opened (" << desktop.getNumComponents() - windowsBefore << " new windows)";
    // clang-format on

    // Its items: the heading, then 100, 125, 150 and 200 %, top to bottom.
    auto* item200 = menu->getChildComponent (4);
    ASSERT_NE (item200, nullptr);
    // The menu takes a click only once its own timer has seen the pointer over the item, which
    // a loaded (or sanitized) run may not have done in time: click again while it stays open.
    const auto centre = item200->getScreenBounds().getCentre();
    const juce::Component::SafePointer<juce::Component> openMenu (menu);
    for (int attempt = 0; attempt < 4 && host->editor->getZoom() != 2.0f; ++attempt)
    {
        auto args = at (centre + juce::Point<int> (attempt, 0));
        args.addArray ({ "sleep", "0.4", "click", "1" });
        ASSERT_TRUE (xdotool (args));
        if (eventually ([&] { return host->editor->getZoom() == 2.0f; }, 1500))
            break;
        if (openMenu == nullptr || ! openMenu->isShowing())
            break;
    }

    EXPECT_TRUE (eventually ([&] { return host->editor->getZoom() == 2.0f; })) << "choosing 200 % zooms the editor";
    EXPECT_TRUE (eventually ([&] { return nativeWindowSize (*host->getPeer()) == juce::Point<int> (1280, 840); }))
        << "the window is now " << nativeWindowSize (*host->getPeer()).toString();
    EXPECT_EQ (host->editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 640, 420)) << "the layout keeps its units";

    // Closed and opened again, on another instance too: still 200 %.
    host.reset();
    pump (200);
    auto other = testing_support::makePrepared (2, 48000.0);
    host = std::make_unique<HostWindow> (*other);
    pump (500);
    EXPECT_EQ (host->editor->getZoom(), 2.0f);
    EXPECT_EQ (nativeWindowSize (*host->getPeer()), juce::Point<int> (1280, 840));

    host.reset();
    pump (100);
}

int main (int argc, char** argv)
{
    // The zoom is kept in the user's settings: here in a private HOME, never the real user's.
    const testing_support::PrivateHome home;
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
