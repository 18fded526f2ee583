#pragma once

#include "processor/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <array>
#include <memory>

class Lv2PluginInstance;

/** The editor inside the host's window, for the LV2 UI. The host drives the events through the
    idle interface. A parameter that changes here (the editor, a restored state) is written to
    the host's control port; a port the host moves reaches the parameter through the plug-in. */
class Lv2EditorWindow final : public juce::Component,
                              private juce::ComponentListener
{
public:
    Lv2EditorWindow (Lv2PluginInstance& plugin, void* parentWindow, LV2UI_Write_Function write,
                     LV2UI_Controller controller, const LV2UI_Resize* resize, const LV2_URID_Map* map,
                     const LV2_Options_Option* options);
    ~Lv2EditorWindow() override;

    /** The host's value of a control port. */
    void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer) noexcept;

    /** The host's turn for the events; also tells the host what changed. */
    void idle();

    /** The host resizes the window. */
    int resizeFromHost (int width, int height);

    /** The host's options: ui:scaleFactor is the one read. */
    void setOptions (const LV2_Options_Option* options);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    bool readScale (const LV2_Options_Option* options) noexcept;
    void askHostForSize();
    void writeChangedParameters();

    struct EventLoopHold;
    std::unique_ptr<EventLoopHold> eventLoop;
    Lv2PluginInstance& plugin;
    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
    const LV2UI_Resize* hostResize;
    LV2_URID scaleFactorKey = 0, floatType = 0;
    float scale = 1.0f;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingForHost = false;

    static constexpr size_t numParameters = glowstage::parameterCount;
    std::array<float, numParameters> hostValues {};
    std::array<float, numParameters> seenValues {};

    JUCE_DECLARE_NON_COPYABLE (Lv2EditorWindow)
};
