// The DSP module first: the window system's headers define None, a name it declares.
#include <juce_dsp/juce_dsp.h>

// The host-driven event loop needs the window system's declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/Lv2EditorWindow.h"

#include "plugin/Lv2PluginInstance.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <lv2/atom/atom.h>

using glowstage::Lv2PortLayout;
using glowstage::parameterTable;

// Only declared in the header, so that whoever includes it needs none of the Linux event loop's
// headers.
struct Lv2EditorWindow::EventLoopHold
{
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> loop;
};

// The event loop is declared before the editor, so it exists first and goes last. A throw from
// here becomes a null UI handle in the entry point's guard.
Lv2EditorWindow::Lv2EditorWindow (Lv2PluginInstance& pluginIn, void* parentWindow, LV2UI_Write_Function write,
                                  LV2UI_Controller controllerIn, const LV2UI_Resize* resize, const LV2_URID_Map* map,
                                  const LV2_Options_Option* options)
    : eventLoop (std::make_unique<EventLoopHold>()),
      plugin (pluginIn),
      writeFunction (write),
      controller (controllerIn),
      hostResize (resize),
      editor (plugin.processor().createEditorIfNeeded())
{
    if (editor == nullptr)
        throw std::runtime_error ("the plug-in made no editor");

    // Until the host says otherwise, its ports hold what the parameters hold.
    const auto& parameters = plugin.processor().getParameters();
    for (size_t i = 0; i < numParameters; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
        // Both arrays start from the parameters, so the first idle() writes only what has changed
        // since.
        seenValues[i] = hostValues[i] = Lv2PortLayout::portValue (i, ranged->convertFrom0to1 (ranged->getValue()));
    }

    // Without a map both ids stay 0, and readScale() then leaves the scale at 1.
    if (map != nullptr)
    {
        scaleFactorKey = map->map (map->handle, LV2_UI__scaleFactor);
        floatType = map->map (map->handle, LV2_ATOM__Float);
    }
    readScale (options);

    setOpaque (true);
    addAndMakeVisible (*editor);
    editor->setScaleFactor (scale);
    // The editor's size as seen through its scale: 400 by 300 at scale 2 makes a window of 800 by
    // 600.
    const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
    setSize (bounds.getWidth(), bounds.getHeight());

    setVisible (false);
    addToDesktop (0, parentWindow);
    // Listening starts after the first sizing, so the host is asked once, at the end, when the
    // window is already inside its parent.
    editor->addComponentListener (this);
    setVisible (true);
    askHostForSize();
}

Lv2EditorWindow::~Lv2EditorWindow()
{
    // The listener goes first, so that no callback comes from a dying editor; the processor must
    // hear of the deletion before it happens.
    editor->removeComponentListener (this);
    plugin.processor().editorBeingDeleted (editor.get());
    editor.reset();
    removeFromDesktop();
}

void Lv2EditorWindow::portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer) noexcept
{
    // Format 0 is LV2's plain float for a control port; anything else is dropped.
    if (format != 0 || bufferSize != sizeof (float) || buffer == nullptr)
        return;

    // Only noted here: the parameter itself changes when the plug-in reads its port in run().
    for (size_t i = 0; i < numParameters; ++i)
        if (port == plugin.portLayout().parameter (i))
            hostValues[i] = *static_cast<const float*> (buffer);
}

void Lv2EditorWindow::writeChangedParameters()
{
    const auto& parameters = plugin.processor().getParameters();
    for (size_t i = 0; i < numParameters; ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
        const auto held = ranged->convertFrom0to1 (ranged->getValue());
        const auto value = Lv2PortLayout::portValue (i, held);
        if (value == seenValues[i])
            continue;
        // Marked as seen even when nothing is written below, so each change is judged once.
        seenValues[i] = value;

        // A change the host's own port made reaches here after the plug-in has applied it; the
        // port already says so, within the parameter's snapping.
        const auto hostHeld = ranged->convertFrom0to1 (ranged->convertTo0to1 (Lv2PortLayout::plainValue (i, hostValues[i])));
        // Compared after the parameter's own rounding: if it snaps to tenths and plain and port
        // values coincide, a port at 0.52 already stands for a held 0.5.
        if (hostHeld == held)
            continue;

        hostValues[i] = value;
        writeFunction (controller, plugin.portLayout().parameter (i), sizeof (float), 0, &value);
    }
}

void Lv2EditorWindow::idle()
{
    // Events come first, so that an edit made in them reaches the host in the same turn.
    eventLoop->loop->processPendingEvents();
    writeChangedParameters();
}

int Lv2EditorWindow::resizeFromHost (int width, int height)
{
    // Keeps the editor's resulting resize from asking the host for a size again. The setter in
    // resized() nests inside this one and restores true, not false.
    const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
    setSize (width, height);
    return 0;
}

bool Lv2EditorWindow::readScale (const LV2_Options_Option* options) noexcept
{
    bool changed = false;
    if (options == nullptr || scaleFactorKey == 0)
        return changed;

    // The list ends at key 0. A scale outside 0.5 to 8, or NaN, is passed over and the former one
    // stays.
    for (auto* option = options; option->key != 0; ++option)
        if (option->key == scaleFactorKey && option->type == floatType && option->size == sizeof (float) && option->value != nullptr)
        {
            const auto value = *static_cast<const float*> (option->value);
            if (value >= 0.5f && value <= 8.0f)
            {
                changed = changed || value != scale;
                scale = value;
            }
        }
    return changed;
}

void Lv2EditorWindow::setOptions (const LV2_Options_Option* options)
{
    if (readScale (options))
    {
        editor->setScaleFactor (scale);
        askHostForSize();
    }
}

void Lv2EditorWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Lv2EditorWindow::resized()
{
    const juce::ScopedValueSetter<bool> scope (resizingForHost, true);
    // The way back through the scale: a window of 600 by 450 at 1.5 gives the editor 400 by 300,
    // which its constrainer may still alter.
    const auto area = editor->getLocalArea (this, getLocalBounds());
    editor->setBoundsConstrained ({ area.getWidth(), area.getHeight() });
}

void Lv2EditorWindow::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && ! resizingForHost)
        askHostForSize();
}

void Lv2EditorWindow::askHostForSize()
{
    const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
    // The resize feature is optional; the window takes the editor's size in either case.
    if (hostResize != nullptr && hostResize->ui_resize != nullptr)
        hostResize->ui_resize (hostResize->handle, bounds.getWidth(), bounds.getHeight());
    setSize (bounds.getWidth(), bounds.getHeight());
    repaint();
}
