// The zoom and the choice of images by scale: the menu, the framework's scale transform over an
// unchanged layout, the user's settings file (never the plug-in's saved state), the host's scale
// combined with the zoom, and the finer images painted wherever the editor is shown enlarged.
#include "editor/ZoomSetting.h"
#include "tests/editor/EditorHarness.h"
#include "tests/support/ImageSharpness.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace
{
float transformScale (const juce::Component& c)
{
    return std::sqrt (std::abs (c.getTransform().getDeterminant()));
}

std::vector<juce::Rectangle<int>> childBounds (const juce::Component& c)
{
    std::vector<juce::Rectangle<int>> bounds;
    for (auto* child : c.getChildren())
        bounds.push_back (child->getBounds());
    return bounds;
}

juce::MemoryBlock chunkOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

/** Tests here change the user's zoom; the one the run started with is put back. */
struct UserZoom : public ::testing::Test
{
    void TearDown() override { ZoomSetting().store (ambient); }
    const float ambient = ZoomSetting().load();
};

using EditorZoom = UserZoom;
} // namespace

TEST_F (EditorZoom, SettingsStayInAPrivateHomeWhileTestsRun)
{
#if defined(_WIN32)
    GTEST_SKIP() << "the framework keeps Windows settings in the profile: the private Wine prefix keeps them";
#endif
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    EXPECT_TRUE (home.getFileName().startsWith ("glowstage-home-")) << home.getFullPathName();
    EXPECT_TRUE (ZoomSetting::defaultFile().isAChildOf (home)) << ZoomSetting::defaultFile().getFullPathName();
}

TEST_F (EditorZoom, EveryNewEditorOpensAtTheUsersZoom)
{
    // The whole program runs again as a user of 200 %: its editors must really be zoomed.
    const auto requested = juce::SystemStats::getEnvironmentVariable ("GLOWSTAGE_TEST_ZOOM", "1").getFloatValue();
    EXPECT_EQ (ambient, requested);

    EditorFixture f;
    EXPECT_EQ (f.editor->getZoom(), requested);
    EXPECT_FLOAT_EQ (transformScale (*f.editor), requested);
}

TEST_F (EditorZoom, MenuOffersTheFourZoomsWithTheCurrentOneTicked)
{
    EditorFixture f;
    auto& editor = *f.editor;
    const auto layout = childBounds (editor);

    struct Choice
    {
        int itemId;
        const char* text;
        float zoom;
    };
    const Choice choices[] = { { 1, "100 %", 1.0f }, { 2, "125 %", 1.25f }, { 3, "150 %", 1.5f }, { 4, "200 %", 2.0f } };

    for (const auto& chosen : choices)
    {
        editor.zoomMenuItemChosen (chosen.itemId);
        EXPECT_EQ (editor.getZoom(), chosen.zoom) << chosen.text;
        EXPECT_FLOAT_EQ (transformScale (editor), chosen.zoom) << chosen.text;
        EXPECT_EQ (editor.getTransform(), juce::AffineTransform::scale (chosen.zoom)) << chosen.text;
        EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (0, 0, 640, 420)) << chosen.text << ": the layout keeps its units";
        EXPECT_EQ (childBounds (editor), layout) << chosen.text;
        EXPECT_EQ (editor.getBoundsInParent().getWidth(), juce::roundToInt (640 * chosen.zoom)) << chosen.text;
        EXPECT_EQ (editor.getBoundsInParent().getHeight(), juce::roundToInt (420 * chosen.zoom)) << chosen.text;

        std::vector<std::pair<juce::String, bool>> items;
        const auto menu = editor.createZoomMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (! item.isSectionHeader)
                items.emplace_back (item.text, item.isTicked);
            else
                EXPECT_EQ (item.text, "Zoom");
        }

        ASSERT_EQ (items.size(), 4u);
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].first, choices[i].text);
            EXPECT_EQ (items[i].second, &choices[i] == &chosen) << choices[i].text << " with " << chosen.text << " chosen";
        }
    }

    // A dismissed menu and unknown items change nothing.
    for (const int itemId : { 0, 5, -1 })
    {
        editor.zoomMenuItemChosen (itemId);
        EXPECT_EQ (editor.getZoom(), 2.0f) << itemId;
    }

    editor.setZoom (1.75f);
    EXPECT_EQ (editor.getZoom(), 2.0f) << "only the four zooms are taken";

    editor.zoomMenuItemChosen (1);
    EXPECT_TRUE (editor.getTransform().isIdentity()) << "at 100 % the editor has no transform at all";
}

TEST_F (EditorZoom, RememberedForTheUsersNextWindowsButNeverInTheSavedState)
{
    auto processor = testing_support::makeProcessor (2, 2);
    ZoomSetting().store (1.0f);
    const auto before = chunkOf (*processor);

    {
        PluginEditor editor (*processor);
        EXPECT_EQ (editor.getZoom(), 1.0f);
        editor.zoomMenuItemChosen (3);
        EXPECT_EQ (editor.getZoom(), 1.5f);
    }

    EXPECT_EQ (chunkOf (*processor), before) << "the zoom belongs to the screen, not to the project";
    EXPECT_TRUE (ZoomSetting::defaultFile().existsAsFile());
    EXPECT_EQ (ZoomSetting().load(), 1.5f);

    // Another instance, and a window opened later, start at the user's zoom.
    auto other = testing_support::makeProcessor (2, 2);
    PluginEditor second (*other);
    EXPECT_EQ (second.getZoom(), 1.5f);
    EXPECT_FLOAT_EQ (transformScale (second), 1.5f);

    PluginEditor third (*processor);
    EXPECT_EQ (third.getZoom(), 1.5f);
}

TEST_F (EditorZoom, HostScaleAndZoomMultiply)
{
    EditorFixture f;
    auto& editor = *f.editor;
    editor.zoomMenuItemChosen (1);

    struct ScaleCase
    {
        const char* name;
        float hostScale;
        float zoom;
        float expected;
    };
    const ScaleCase cases[] = {
        { "host 200 %, zoom 100 %", 2.0f, 1.0f, 2.0f },
        { "host 200 %, zoom 150 %", 2.0f, 1.5f, 3.0f },
        { "host 125 %, zoom 200 %", 1.25f, 2.0f, 2.5f },
        { "host 100 %, zoom 125 %", 1.0f, 1.25f, 1.25f },
        { "a host scale of zero is taken as 100 %", 0.0f, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        editor.setScaleFactor (c.hostScale);
        editor.setZoom (c.zoom);
        EXPECT_FLOAT_EQ (transformScale (editor), c.expected) << c.name;
        EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (0, 0, 640, 420)) << c.name;
    }

    // The host's scale alone is not the user's: it is never stored.
    editor.setZoom (1.0f);
    editor.setScaleFactor (2.0f);
    EXPECT_EQ (ZoomSetting().load(), 1.0f);
}

TEST (ZoomSettingFile, UnreadableOrForeignContentReadsAsOneHundredPercent)
{
    const auto folder = juce::File::createTempFile ("zoom-setting");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Editor.settings");
    const ZoomSetting setting (file);

    EXPECT_EQ (setting.load(), 1.0f) << "no file yet";

    struct ContentCase
    {
        const char* name;
        const char* text;
        float expected;
    };
    const ContentCase cases[] = {
        { "not XML", "zoom=2", 1.0f },
        { "empty", "", 1.0f },
        { "a zoom not offered", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"editorZoom\" val=\"1.75\"/></PROPERTIES>", 1.0f },
        { "negative", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"editorZoom\" val=\"-2\"/></PROPERTIES>", 1.0f },
        { "not a number", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"editorZoom\" val=\"huge\"/></PROPERTIES>", 1.0f },
        { "150 %", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"editorZoom\" val=\"1.5\"/></PROPERTIES>", 1.5f },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text)) << c.name;
        EXPECT_EQ (setting.load(), c.expected) << c.name;
    }

    for (const float choice : ZoomSetting::choices)
    {
        EXPECT_TRUE (setting.store (choice)) << choice;
        EXPECT_EQ (setting.load(), choice) << choice;
    }

    EXPECT_FALSE (setting.store (3.0f)) << "a zoom not offered is refused";
    EXPECT_FALSE (setting.store (0.0f));
    EXPECT_EQ (setting.load(), 2.0f) << "a refused zoom leaves the stored one";

    // A settings folder that cannot be made: nothing is written, nothing breaks.
    const auto blocker = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where the folder should be"));
    const ZoomSetting unwritable (blocker.getChildFile ("Glowstage").getChildFile ("Editor.settings"));
    EXPECT_FALSE (unwritable.store (2.0f));
    EXPECT_EQ (unwritable.load(), 1.0f);

    folder.deleteRecursively();
}

namespace
{
/** load() on another thread, given five seconds; a reader stuck opening a FIFO is let go by
    opening the FIFO's other end. */
bool loadsPromptly (const ZoomSetting& setting, const juce::File& file, float& zoom)
{
    auto result = std::async (std::launch::async, [&] { return setting.load(); });
    if (result.wait_for (std::chrono::seconds (5)) == std::future_status::ready)
    {
        zoom = result.get();
        return true;
    }
#if ! JUCE_WINDOWS
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close (fd);
#endif
    result.wait();
    return false;
}
} // namespace

// Only a regular file of a sensible size is read: a FIFO held the Standalone (and would hold a
// host opening the editor) for good in open(), a file of megabytes for half a minute. What is
// not a regular file is not replaced either.
TEST (ZoomSettingFile, OnlyARegularFileOfASensibleSizeIsReadOrReplaced)
{
    const auto folder = juce::File::createTempFile ("zoom-setting");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Editor.settings");
    const ZoomSetting setting (file);
    const juce::String head = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"editorZoom\" val=\"1.5\"/></PROPERTIES>";
    const auto padded = [&] (int length) { return head + juce::String::repeatedString (" ", length - head.length()); };

    // clang-format off
    struct PathCase { const char* name; std::function<bool()> make; float loaded; bool stored; };
    const PathCase cases[] = {
#if ! JUCE_WINDOWS // Windows has no FIFO in its file system, and links need rights users lack
        { "a FIFO", [&] { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; }, 1.0f, false },
#endif
        { "a folder", [&] { return file.createDirectory().wasOk(); }, 1.0f, false },
#if ! JUCE_WINDOWS
        { "a link to a regular file", [&] {
              const auto target = folder.getChildFile ("target");
              return target.replaceWithText (head) && target.createSymbolicLink (file, true); }, 1.5f, true },
        { "a link to a FIFO", [&] {
              const auto target = folder.getChildFile ("fifo");
              return ::mkfifo (target.getFullPathName().toRawUTF8(), 0600) == 0 && target.createSymbolicLink (file, true); }, 1.0f, false },
#endif
        { "a file at the size limit", [&] { return file.replaceWithText (padded (ZoomSetting::maxFileBytes)); }, 1.5f, true },
        { "a file past the size limit", [&] { return file.replaceWithText (padded (ZoomSetting::maxFileBytes + 1)); }, 1.0f, true },
        { "a file of megabytes", [&] { return file.replaceWithText (padded (8 << 20)); }, 1.0f, true },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (c.make()) << c.name;

        float zoom = 0.0f;
        ASSERT_TRUE (loadsPromptly (setting, file, zoom)) << c.name << ": the load waited";
        EXPECT_EQ (zoom, c.loaded) << c.name;

        EXPECT_EQ (setting.store (2.0f), c.stored) << c.name;
        float after = 0.0f;
        ASSERT_TRUE (loadsPromptly (setting, file, after)) << c.name << ": the load after the store waited";
        EXPECT_EQ (after, c.stored ? 2.0f : c.loaded) << c.name;
    }
    folder.deleteRecursively();
}

TEST_F (EditorZoom, EnlargedTheEditorPaintsFromTheFinerImages)
{
#if GLOWSTAGE_TEST_HAS_ARTWORK
    EditorFixture f (true);
    auto& editor = *f.editor;
    editor.timerCallback();

    const auto single = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const auto twice = editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);
    ASSERT_EQ (twice.getWidth(), 1280);
    ASSERT_EQ (twice.getHeight(), 840);
    ASSERT_TRUE (editor.finerBackgroundImage.isValid()) << "decoded once the editor was painted at 200 %";
    EXPECT_EQ (editor.finerKnobImage.getWidth(), 80);
    EXPECT_EQ (editor.finerMeterImage.getHeight(), 9000);
    EXPECT_EQ (editor.driveSlider->finerFilmstrip.getPixelData(), editor.finerKnobImage.getPixelData());
    EXPECT_EQ (editor.gainSlider->finerFilmstrip.getPixelData(), editor.finerKnobImage.getPixelData());
    EXPECT_EQ (editor.vuMeterSlider->finerFilmstrip.getPixelData(), editor.finerMeterImage.getPixelData());
    EXPECT_EQ (editor.bypassToggleButton->finerFilmstrip.getPixelData(), editor.finerSwitchImage.getPixelData());

    // Where no control stands, each snapshot is its background pixel for pixel.
    for (const auto point : { juce::Point<int> (10, 10), juce::Point<int> (320, 60), juce::Point<int> (600, 380), juce::Point<int> (30, 400) })
    {
        EXPECT_EQ (single.getPixelAt (point.x, point.y), editor.backgroundImage.getPixelAt (point.x, point.y)) << point.toString();

        for (const auto offset : { juce::Point<int> (0, 0), juce::Point<int> (1, 1) })
        {
            const auto p = point * 2 + offset;
            EXPECT_EQ (twice.getPixelAt (p.x, p.y), editor.finerBackgroundImage.getPixelAt (p.x, p.y)) << p.toString();
        }
    }

    // The knob and the meter at 200 % are their finer frames, not the coarse ones enlarged.
    const auto driveArea = editor.driveSlider->getBounds() * 2;
    const auto drawnKnob = twice.getClippedImage (driveArea);
    const auto frame = editor.finerKnobImage.getClippedImage ({ 0, editor.driveSlider->getFrameIndex() * 80, 80, 80 });
    const auto backdrop = editor.finerBackgroundImage.getClippedImage (driveArea);
    juce::Image expectedKnob (juce::Image::ARGB, 80, 80, true);
    {
        juce::Graphics g (expectedKnob);
        g.drawImageAt (backdrop, 0, 0);
        g.drawImageAt (frame, 0, 0);
    }
    EXPECT_LT (testing_support::meanDifference (drawnKnob, expectedKnob), 0.5);

    const double finer = testing_support::edgeEnergy (twice);
    const double blown = testing_support::edgeEnergy (testing_support::blownUp (single));
    std::cout << "edge energy at 200 %: " << finer << ", the 100 % snapshot blown up: " << blown << std::endl;
    EXPECT_GT (finer, 1.5 * blown) << "sharper than the 100 % picture enlarged";
#else
    GTEST_SKIP() << "the artwork is not embedded in this build";
#endif
}

TEST_F (EditorZoom, AHostsScaleChoosesTheImagesAsTheZoomDoes)
{
#if GLOWSTAGE_TEST_HAS_ARTWORK
    // A host's scale reaches the editor through setScaleFactor, inside the wrapper's own
    // component; the wrapper's picture is then the editor's rendering at that scale.
    struct ScaleCase
    {
        const char* name;
        float hostScale;
        float zoom;
    };
    const ScaleCase cases[] = {
        { "host 200 %", 2.0f, 1.0f },
        { "zoom 200 %", 1.0f, 2.0f },
        { "host 125 %", 1.25f, 1.0f },
        { "host 100 %", 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = testing_support::makePrepared (2, 48000.0);
        PluginEditor editor (*processor);
        editor.stopTimer();
        editor.setZoom (c.zoom);
        editor.setScaleFactor (c.hostScale);
        editor.timerCallback();

        juce::Component wrapper;
        wrapper.addAndMakeVisible (editor);
        const auto area = wrapper.getLocalArea (&editor, editor.getLocalBounds());
        wrapper.setSize (area.getWidth(), area.getHeight());
        const float scale = c.hostScale * c.zoom;
        EXPECT_EQ (wrapper.getWidth(), juce::roundToInt (640 * scale));

        const auto inHost = wrapper.createComponentSnapshot (wrapper.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (editor.finerBackgroundImage.isValid(), scale > 1.0f) << "the finer images only where they are needed";

        const auto own = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        ASSERT_EQ (own.getBounds(), inHost.getBounds());
        EXPECT_LT (testing_support::meanDifference (inHost, own), 0.5);

        wrapper.removeChildComponent (&editor);
    }
#else
    GTEST_SKIP() << "the artwork is not embedded in this build";
#endif
}

TEST_F (EditorZoom, AnLv2WindowHearsOfANewZoomAsAChangeOfSize)
{
    // LV2's wrapper asks the host for a new window size only when the editor reports a resize.
    struct SizeListener final : public juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
        {
            if (wasResized && c.getParentComponent() != nullptr)
                lastSize = c.getParentComponent()->getLocalArea (&c, c.getLocalBounds()).getBottomRight();
        }

        juce::Point<int> lastSize;
    };

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    auto processor = testing_support::makeProcessor (2, 2);
    // The type sticks until it is set again: the processors of later tests are plain ones.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor->wrapperType, juce::AudioProcessor::wrapperType_LV2);

    PluginEditor editor (*processor);
    editor.stopTimer();
    editor.setZoom (1.0f);
    juce::Component wrapper;
    wrapper.addAndMakeVisible (editor);
    SizeListener listener;
    editor.addComponentListener (&listener);

    for (const auto [zoom, width, height] : { std::tuple { 2.0f, 1280, 840 }, { 1.25f, 800, 525 }, { 1.0f, 640, 420 } })
    {
        editor.setZoom (zoom);
        EXPECT_EQ (listener.lastSize, juce::Point<int> (width, height)) << "zoom " << zoom;
        EXPECT_EQ (editor.getLocalBounds(), juce::Rectangle<int> (0, 0, 640, 420)) << "zoom " << zoom;
    }

    editor.removeComponentListener (&listener);
    wrapper.removeChildComponent (&editor);
}

TEST_F (EditorZoom, AtOneHundredPercentNothingFinerIsDecoded)
{
    EditorFixture f (true);
    auto& editor = *f.editor;
    editor.zoomMenuItemChosen (1);
    editor.timerCallback();
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (snapshot.isValid());

    EXPECT_FALSE (editor.finerBackgroundImage.isValid());
    EXPECT_FALSE (editor.finerMeterImage.isValid());
    EXPECT_FALSE (editor.vuMeterSlider->finerFilmstrip.isValid());
}
