// Opens the plug-in's LV2 UI in an X window the way a host does, with the ui:scaleFactor option:
//   glowstage_lv2_ui_host [--restore-state FILE] <plug-in URI> <scale> <screen checker> [<picture scale>]
// instantiates the plug-in and its UI (urid:map, ui:parent, instance-access, ui:idleInterface,
// ui:resize, options), runs the UI's idle callback for a while, prints the UI window's size and
// the size it asked its host for, then has the checker compare the window with the editor's own
// rendering at that scale (or at the picture scale, where the user's zoom multiplies it). Exits non-zero when anything fails. LV2_PATH must name the bundle.
// With --restore-state it restores the saved state into the running plug-in while the UI is open
// and prints "write PORT VALUE" for each control value the UI then writes to its host.
#include "tests/realhosts/Lv2TestHost.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace
{
struct Requested
{
    int width = 0, height = 0;
};

int requestSize (LV2UI_Feature_Handle handle, int width, int height)
{
    auto* requested = static_cast<Requested*> (handle);
    requested->width = width;
    requested->height = height;
    return 0;
}

void writeToPlugin (LV2UI_Controller, uint32_t port, uint32_t size, uint32_t protocol, const void* buffer)
{
    if (protocol == 0 && size == sizeof (float))
        std::cout << "write " << port << " " << *static_cast<const float*> (buffer) << std::endl;
}

int fail (const std::string& message)
{
    std::cerr << "glowstage_lv2_ui_host: " << message << std::endl;
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    std::string restoreFrom;
    if (argc > 2 && std::string (argv[1]) == "--restore-state")
    {
        restoreFrom = argv[2];
        argc -= 2;
        argv += 2;
    }

    if (argc != 4 && argc != 5)
    {
        std::cerr << "usage: glowstage_lv2_ui_host [--restore-state FILE] <plug-in URI> <scale> <screen checker> [<picture scale>]" << std::endl;
        return 2;
    }

    const std::string uri = argv[1];
    float scale = std::strtof (argv[2], nullptr);
    const std::string checker = argv[3];
    const std::string pictureScale = argc == 5 ? argv[4] : argv[2];

    if (! (scale >= 1.0f && scale <= 4.0f))
        return fail ("the scale must lie between 1 and 4");

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return fail ("no X display");

    // A bare server has no window manager, so the window-manager atoms the framework looks up
    // (and then uses unchecked) do not exist yet; this connection keeps them alive.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE" })
        XInternAtom (display, name, False);

    try
    {
        Lv2TestHost host (uri);
        host.instantiate (48000.0, 512);

        auto* uis = lilv_plugin_get_uis (host.lilvPlugin());
        const LilvUI* ui = nullptr;

        LILV_FOREACH (uis, i, uis)
        ui = lilv_uis_get (uis, i);

        if (ui == nullptr)
            return fail ("the plug-in has no UI");

        const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        void* library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        const std::string bundlePath = std::string (bundle) + "/";
        lilv_free (binary);
        lilv_free (bundle);

        if (library == nullptr)
            return fail (std::string ("cannot load the UI: ") + dlerror());

        const auto getDescriptor = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        const LV2UI_Descriptor* descriptor = nullptr;

        for (uint32_t i = 0; getDescriptor != nullptr && (descriptor = getDescriptor (i)) != nullptr; ++i)
            if (uiUri == descriptor->URI)
                break;

        if (descriptor == nullptr)
            return fail ("no descriptor for " + uiUri);

        const auto parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 2040, 1500, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        Requested requested;
        LV2UI_Resize resize { &requested, requestSize };
        LV2_Options_Option options[] = {
            { LV2_OPTIONS_INSTANCE, 0, host.mapUri (LV2_UI__scaleFactor), sizeof (float), host.mapUri (LV2_ATOM__Float), &scale },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (static_cast<uintptr_t> (parent)) };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, host.instanceHandle() };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
        const LV2_Feature* features[] = { host.uridMapFeature(), &parentFeature, &instanceFeature, &idleFeature,
                                          &resizeFeature, &optionsFeature, nullptr };

        LV2UI_Widget widget = nullptr;
        auto* handle = descriptor->instantiate (descriptor, uri.c_str(), bundlePath.c_str(), writeToPlugin, nullptr, &widget, features);

        if (handle == nullptr || widget == nullptr)
            return fail ("the UI did not instantiate");

        const auto* idle = descriptor->extension_data != nullptr
                               ? static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface))
                               : nullptr;

        if (idle == nullptr)
            return fail ("the UI has no idle interface");

        // A host calls idle at its frame rate; give the UI time for its first ticks and paints.
        for (int i = 0; i < 60; ++i)
        {
            idle->idle (handle);
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        }

        if (! restoreFrom.empty())
        {
            std::ifstream in (restoreFrom, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            if (! in)
                return fail ("cannot read " + restoreFrom);
            host.restoreState (text.str());
            std::cout.precision (9);
            for (int i = 0; i < 20; ++i)
            {
                idle->idle (handle);
                std::this_thread::sleep_for (std::chrono::milliseconds (25));
            }
        }

        const auto window = static_cast<::Window> (reinterpret_cast<uintptr_t> (widget));
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        std::cout << "UI window " << attributes.width << " x " << attributes.height << ", asked for "
                  << requested.width << " x " << requested.height << std::endl;

        const auto command = "\"" + checker + "\" " + std::to_string (window) + " " + pictureScale;
        const int checked = std::system (command.c_str());

        descriptor->cleanup (handle);
        XDestroyWindow (display, parent);
        XCloseDisplay (display);

        if (checked != 0)
            return fail ("the UI window is not the editor's own rendering at " + pictureScale);

        return 0;
    }
    catch (const std::exception& e)
    {
        return fail (e.what());
    }
}
