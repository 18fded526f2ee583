#include "tests/support/AudioThread.h"
#include "tests/vst3/Vst3TestHost.h"

#if defined(_WIN32)
 #include <windows.h>
#else
 #include <X11/Xlib.h>
#endif

#include <atomic>
#include <thread>

namespace
{
#if defined(_WIN32)
std::atomic<int> xErrors { 0 }; // no X server: nothing can report one

void prepareDisplay() {}

/** Shown windows of the given client size below `parent` (every level). */
int countShownDescendants (void* parent, int width, int height)
{
    struct Search
    {
        int width, height, found;
    } search { width, height, 0 };
    EnumChildWindows (
        static_cast<HWND> (parent),
        [] (HWND child, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*> (data);
            RECT r {};
            if (IsWindowVisible (child) && GetClientRect (child, &r) && r.right - r.left == s.width
                && r.bottom - r.top == s.height)
                ++s.found;
            return TRUE;
        },
        reinterpret_cast<LPARAM> (&search));
    return search.found;
}
#else
// Without a handler Xlib ends the process at the first error. A test executable is no JUCE
// application, so neither JUCE copy installs one: do what a toolkit host does, and record.
std::atomic<int> xErrors { 0 };
int recordXError (Display* d, XErrorEvent* e)
{
    ++xErrors;
    std::fprintf (stderr, "X error %d, request %d.%d, resource 0x%lx\n", e->error_code, e->request_code,
                  e->minor_code, e->resourceid);
    return 0;
}

/** A desktop's window manager creates these atoms; JUCE only looks them up, and on a bare
        X server it would send requests naming atom 0. Made before either JUCE copy connects. */
void createWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                              "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS" })
        XInternAtom (display, name, False);
    XSync (display, False);
    XCloseDisplay (display);
}

/** Mapped windows of the given size below `parent`, on a connection of the test's own. */
int countMappedDescendants (Display* display, Window parent, int width, int height)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int found = 0;
    if (XQueryTree (display, parent, &root, &up, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.width == width && attributes.height == height)
            ++found;
        found += countMappedDescendants (display, children[i], width, height);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

void prepareDisplay()
{
    XSetErrorHandler (recordXError);
    createWindowManagerAtoms();
}

int countShownDescendants (void* parent, int width, int height)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;
    const int found = countMappedDescendants (display, reinterpret_cast<Window> (parent), width, height);
    XCloseDisplay (display);
    return found;
}
#endif
} // namespace

using namespace testing_support;
using testing_support::AudioThread;
using testing_support::makeProcessor;

// Runs on a private X server (see CMakeLists.txt), under Wine for the Windows build.
TEST (Vst3Editor, OpensAndClosesRepeatedlyWhileAudioRuns)
{
    prepareDisplay();
    constexpr int blockSize = 256;
    auto instance = load (2, 2);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    const auto values = settings (0.25f);
    applySettings (*instance, values);
    instance->prepareToPlay (48000.0, blockSize);
    auto direct = makeProcessor (2, 2);
    applySettings (*direct, values);
    direct->prepareToPlay (48000.0, blockSize);

    // The audio thread runs a fixed noise sequence through the hosted plug-in and through the
    // processor directly, block after block until told to stop: the editor coming and going
    // must not change a single sample.
    const auto input = noise (2, blockSize * 16, 51);
    std::atomic<int> differingBlocks { 0 };
    juce::AudioBuffer<float> hosted (2, blockSize), expected (2, blockSize);
    juce::MidiBuffer midi;
    AudioThread audio ([&] (int b) {
        for (int c = 0; c < 2; ++c)
        {
            hosted.copyFrom (c, 0, input, c, (b % 16) * blockSize, blockSize);
            expected.copyFrom (c, 0, input, c, (b % 16) * blockSize, blockSize);
        }
        instance->processBlock (hosted, midi);
        direct->processBlock (expected, midi);
        if (! firstDifference (hosted, expected, 2).empty())
            ++differingBlocks;
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    });

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        const int blocksBefore = audio.blocks();
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        juce::Component window;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        EXPECT_EQ (editor->getWidth(), 640);
        EXPECT_EQ (editor->getHeight(), 420);
        ASSERT_NE (window.getPeer(), nullptr);
        // The host's embedding window and, inside it, the plug-in's own, both at the editor's size.
        EXPECT_EQ (countShownDescendants (window.getWindowHandle(), 640, 420), 2);
        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_GT (audio.blocks(), blocksBefore) << "the audio thread stood still";
    }
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    EXPECT_EQ (xErrors.load(), 0);
    audio.stop();
    instance->releaseResources();
    EXPECT_GT (audio.blocks(), 0);
    EXPECT_EQ (differingBlocks.load(), 0) << "of " << audio.blocks() << " blocks";
}
