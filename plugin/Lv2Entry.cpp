// The LV2 entry points of the plug-in and its editor, in place of the framework's LV2 client:
// control ports for the parameters, no feature required, any block length.
// No exception leaves an entry point: a failed instantiation returns null to the host.
#include "plugin/HostEntryGuard.h"
#include "plugin/Lv2EditorWindow.h"
#include "plugin/Lv2PluginInstance.h"
#include "plugin/Lv2Turtle.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <iostream>

#ifndef GLOWSTAGE_LV2_CHANNELS
 #error "GLOWSTAGE_LV2_CHANNELS (1 or 2) comes from plugin/CMakeLists.txt"
#endif

namespace
{
// The list ends at a null pointer. Null comes back both for a feature that is absent and for one
// without data, so callers treat the two alike.
const void* featureData (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features != nullptr)
        for (auto* feature = features; *feature != nullptr; ++feature)
            if (std::strcmp ((*feature)->URI, uri) == 0)
                return (*feature)->data;
    return nullptr;
}

Lv2Turtle::Identity identity()
{
    return { JucePlugin_LV2URI, JucePlugin_Name, JucePlugin_Manufacturer, JucePlugin_ManufacturerWebsite,
             JucePlugin_VersionString, GLOWSTAGE_LV2_CHANNELS, true };
}

/** What the framework's build step asks the library for: a function that writes the bundle's
    description beside it (juce_lv2_helper, run after every link). */
struct DescriptionWriter
{
    int (*write) (const char*);
};

// Returns 0 once the description is written, otherwise 1 with the reason on the error stream.
const DescriptionWriter descriptionWriter { [] (const char* libraryPath) -> int {
    try
    {
        const juce::ScopedJuceInitialiser_GUI initialiser;
        const auto path = juce::String::fromUTF8 (libraryPath);
        // juce::File wants an absolute path, so a relative one is resolved against the working
        // directory.
        const auto library = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
        const auto problem = Lv2Turtle::write (identity(), library);
        if (problem.isEmpty())
            return 0;
        std::cerr << problem << std::endl;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << std::endl;
    }
    return 1;
} };

Lv2PluginInstance* pluginOf (LV2_Handle handle) noexcept
{
    return static_cast<Lv2PluginInstance*> (handle);
}

Lv2EditorWindow* windowOf (LV2UI_Handle handle) noexcept
{
    return static_cast<Lv2EditorWindow*> (handle);
}

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    return HostEntryGuard::call<LV2_Handle> (nullptr, [&]() -> LV2_Handle {
        // Written as a negation so that NaN, which fails every comparison, is refused along with
        // zero, negative rates and those above 10 MHz.
        if (! (sampleRate > 0.0 && sampleRate <= 10.0e6))
            return nullptr;

        // Every feature is optional: without urid:map (lv2proc gives none) no option can be
        // read and no state kept, but the circuit runs.
        const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
        const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
        // Option keys are mapped ids, so the host's block length can be read only with a map;
        // without one, or without a usable option, the default length applies.
        const auto announced = map != nullptr ? Lv2PluginInstance::announcedBlockLength (options, *map) : std::nullopt;
        // The host holds the instance from here on, and the cleanup callback below deletes it.
        return new Lv2PluginInstance (sampleRate, announced.value_or (Lv2PluginInstance::defaultBlockLength),
                                      GLOWSTAGE_LV2_CHANNELS, map, JucePlugin_LV2URI);
    });
}

// Both callbacks turn an exception into LV2_STATE_ERR_UNKNOWN; otherwise the instance's own status
// goes back to the host unchanged.
const LV2_State_Interface stateInterface {
    [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t, const LV2_Feature* const*) {
        return HostEntryGuard::call (LV2_STATE_ERR_UNKNOWN, [&] { return pluginOf (handle)->store (store, state); });
    },
    [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t, const LV2_Feature* const*) {
        return HostEntryGuard::call (LV2_STATE_ERR_UNKNOWN, [&] { return pluginOf (handle)->retrieve (retrieve, state); });
    }
};

// The callbacks stand in the order the LV2 structure fixes. connect and run are noexcept
// themselves and need no guard. The 0 in activate and cleanup only gives the guard a result type,
// as the host gets none. Deactivating does nothing, so the instance stays prepared for the next
// activation.
const LV2_Descriptor pluginDescriptor {
    JucePlugin_LV2URI,
    instantiate,
    [] (LV2_Handle handle, uint32_t port, void* data) { pluginOf (handle)->connect (port, data); },
    [] (LV2_Handle handle) { HostEntryGuard::call (0, [&] { pluginOf (handle)->activate(); return 0; }); },
    [] (LV2_Handle handle, uint32_t numSamples) { pluginOf (handle)->run (numSamples); },
    [] (LV2_Handle) {},
    [] (LV2_Handle handle) { HostEntryGuard::call (0, [&] { delete pluginOf (handle); return 0; }); },
    [] (const char* uri) -> const void* {
        // The host asks by URI and casts the pointer to the structure that URI stands for, so each
        // name must be paired with its own type.
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &stateInterface;
        if (std::strcmp (uri, "https://lv2-extensions.juce.com/turtle_recall") == 0)
            return &descriptionWriter;
        return nullptr;
    }
};

//==============================================================================
uint32_t setUiOptions (LV2_Handle handle, const LV2_Options_Option* options)
{
    // The result type is spelled out because the LV2 status codes are enumerators, while the
    // interface returns a uint32_t.
    return HostEntryGuard::call<uint32_t> (LV2_OPTIONS_ERR_UNKNOWN, [&]() -> uint32_t {
        windowOf (handle)->setOptions (options);
        return LV2_OPTIONS_SUCCESS;
    });
}

// In LV2 a result other than 0 says that the UI has closed, so after an exception the host is told
// to stop calling.
const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle handle) {
    return HostEntryGuard::call (1, [&] { windowOf (handle)->idle(); return 0; });
} };

// The same structure as the host's resize feature, used the other way round: here the host calls
// the UI and passes the UI's handle as first argument, so the handle stored in the structure stays
// null.
LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle handle, int width, int height) {
                                  return HostEntryGuard::call (1, [&] { return windowOf (static_cast<LV2UI_Handle> (handle))->resizeFromHost (width, height); });
                              } };

const LV2_Options_Interface uiOptionsInterface {
    [] (LV2_Handle, LV2_Options_Option*) -> uint32_t { return LV2_OPTIONS_SUCCESS; },
    setUiOptions
};

const LV2UI_Descriptor uiDescriptor {
    JucePlugin_LV2URI ":UI",
    [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
        LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
        return HostEntryGuard::call<LV2UI_Handle> (nullptr, [&]() -> LV2UI_Handle {
            // Instance access hands over the plug-in's own handle, so the UI works directly on the
            // instance in the same process. The cast takes off only the const that featureData()
            // adds.
            auto* plugin = static_cast<Lv2PluginInstance*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));
            auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));
            // The editor cannot do without these four. The features read below may be missing, and
            // Lv2EditorWindow takes null for each of them.
            if (plugin == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
                return nullptr;

            const auto* resize = static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize));
            const auto* map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
            const auto* options = static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options));
            // Owned here until the widget is set, so a throw before the release destroys the
            // window; after it, the cleanup callback does.
            auto window = std::make_unique<Lv2EditorWindow> (*plugin, parent, write, controller, resize, map, options);
            *widget = window->getWindowHandle();
            return window.release();
        });
    },
    [] (LV2UI_Handle handle) { HostEntryGuard::call (0, [&] { delete windowOf (handle); return 0; }); },
    [] (LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        // portEvent() is noexcept and checks size and format itself.
        windowOf (handle)->portEvent (port, size, format, buffer);
    },
    [] (const char* uri) -> const void* {
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;
        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;
        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &uiOptionsInterface;
        return nullptr;
    }
};
} // namespace

// Hosts count the index up from 0 until null comes back, so index 0 gives the one plug-in and 1
// ends the search.
extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &pluginDescriptor : nullptr;
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    // Ends the host's search in the same way: one UI, at index 0.
    return index == 0 ? &uiDescriptor : nullptr;
}
