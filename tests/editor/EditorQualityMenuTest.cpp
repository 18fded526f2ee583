// The quality choices in the right-click menu, below the zooms: the current one ticked, the
// latency the host compensates in the heading.

#include "tests/editor/EditorHarness.h"

#include "editor/ZoomSetting.h"
#include "processor/QualityOversampler.h"

using namespace testing_support;

namespace
{
// Flat picture of the context menu. Each vector keeps menu order, so a position in it can be
// compared with the position of a factor in the factors array.
struct MenuItems
{
    juce::StringArray headings;
    std::vector<std::pair<int, bool>> quality; // item id, ticked
    std::vector<std::pair<int, bool>> render;
};

// Walks the menu depth first. The items gathered so far go into the recursion by value and come
// back extended, so headings of both levels share one list. Entries inside a submenu count as
// render choices; at the top level, ids below qualityMenuFirstItem, such as the zooms, are
// dropped.
MenuItems itemsOf (const juce::PopupMenu& menu, bool inRenderMenu = false, MenuItems items = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            items.headings.add (item.text);
        else if (item.subMenu != nullptr)
            items = itemsOf (*item.subMenu, true, items);
        else if (inRenderMenu)
            items.render.emplace_back (item.itemID, item.isTicked);
        else if (item.itemID >= PluginEditor::qualityMenuFirstItem)
            items.quality.emplace_back (item.itemID, item.isTicked);
    }
    return items;
}
} // namespace

TEST (EditorQualityMenu, ChoosingAQualityTicksItAndShowsItsLatency)
{
    // Choosing a zoom further down changes the user's setting, so the value found here is put back
    // at the end. The ASSERTs all come before that choice, so an early return has nothing to
    // restore.
    const float ambientZoom = ZoomSetting().load();
    EditorFixture f (true);
    auto& editor = *f.editor;
    auto& p = *f.processor;

    const auto& factors = QualityOversampler::factors;
    for (size_t i = 0; i < factors.size(); ++i)
    {
        SCOPED_TRACE (factors[i]);
        editor.contextMenuItemChosen (PluginEditor::qualityMenuFirstItem + (int) i);
        EXPECT_EQ (p.getQuality(), factors[i]);
        EXPECT_EQ (p.getLatencySamples(), QualityOversampler::latencyFor (factors[i]));

        const auto items = itemsOf (editor.createContextMenu());
        ASSERT_EQ (items.headings.size(), 2);
        EXPECT_EQ (items.headings[0], "Zoom");
        const int latency = QualityOversampler::latencyFor (factors[i]);
        EXPECT_TRUE (items.headings[1].startsWith ("Quality (latency " + juce::String (latency) + " samples")) << items.headings[1];
        const auto milliseconds = juce::String (1000.0 * latency / 48000.0, 2) + " ms)";
        // The two sides are compared as booleans: with a latency of 48 samples the heading must
        // end in "1.00 ms)", and with none it must not end in "0.00 ms)".
        EXPECT_EQ (items.headings[1].endsWith (milliseconds), latency > 0) << items.headings[1];
        // Stops the test before the loop below could index past the end of the vector.
        ASSERT_EQ (items.quality.size(), factors.size());
        for (size_t j = 0; j < factors.size(); ++j)
            EXPECT_EQ (items.quality[j].second, i == j) << j;
    }

    // The offline choice: "same as real time" first, then the factors; the latency is the larger.
    editor.contextMenuItemChosen (PluginEditor::qualityMenuFirstItem);           // 1x
    // Offset 0 is "same as real time", so offset 4 is the fourth factor, and it must be the ticked
    // last entry below.
    editor.contextMenuItemChosen (PluginEditor::renderQualityMenuFirstItem + 4); // 8x
    EXPECT_EQ (p.getRenderQuality(), 8);
    EXPECT_EQ (p.getLatencySamples(), QualityOversampler::latencyFor (8));
    auto items = itemsOf (editor.createContextMenu());
    ASSERT_EQ (items.render.size(), factors.size() + 1);
    EXPECT_TRUE (items.render.back().second);
    EXPECT_FALSE (items.render.front().second);

    // Following real time is held as a render quality of 0. With 1x still chosen for real time,
    // the larger of the two latencies drops back to 0.
    editor.contextMenuItemChosen (PluginEditor::renderQualityMenuFirstItem);
    EXPECT_EQ (p.getRenderQuality(), 0);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // The zooms still answer, and a dismissed menu or an unknown item changes nothing.
    editor.contextMenuItemChosen (PluginEditor::zoomMenuFirstItem + 1);
    EXPECT_EQ (editor.getZoom(), 1.25f);
    // The state left above, 1x and 0, is what each of these ids must leave alone.
    for (const int itemId : { 0, 105, 206, 100 })
    {
        editor.contextMenuItemChosen (itemId);
        EXPECT_EQ (p.getQuality(), 1) << itemId;
        EXPECT_EQ (p.getRenderQuality(), 0) << itemId;
    }
    editor.setZoom (ambientZoom);
}
