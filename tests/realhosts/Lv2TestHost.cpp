#include "tests/realhosts/Lv2TestHost.h"

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace
{
constexpr size_t atomBufferBytes = 65536;

struct NodeHolder
{
    explicit NodeHolder (LilvNode* n) : node (n) {}
    ~NodeHolder() { lilv_node_free (node); }
    NodeHolder (const NodeHolder&) = delete;
    NodeHolder& operator= (const NodeHolder&) = delete;
    LilvNode* node;
};
} // namespace

Lv2TestHost::Lv2TestHost (const std::string& uri)
    : pluginUri (uri)
{
    world = lilv_world_new();
    lilv_world_load_all (world);

    const NodeHolder uriNode (lilv_new_uri (world, uri.c_str()));
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode.node);

    if (plugin == nullptr)
    {
        lilv_world_free (world);
        throw std::runtime_error ("no LV2 plug-in " + uri + " on LV2_PATH");
    }
}

Lv2TestHost::~Lv2TestHost()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    lilv_world_free (world);
}

//==============================================================================
LV2_URID Lv2TestHost::map (const char* uri)
{
    const std::lock_guard<std::mutex> lock (uridLock);
    const auto it = uris.find (uri);

    if (it != uris.end())
        return it->second;

    uriNames.emplace_back (uri);
    const auto urid = static_cast<LV2_URID> (uriNames.size());
    uris.emplace (uri, urid);
    return urid;
}

const char* Lv2TestHost::unmap (LV2_URID urid)
{
    const std::lock_guard<std::mutex> lock (uridLock);
    return (urid >= 1 && urid <= uriNames.size()) ? uriNames[urid - 1].c_str() : nullptr;
}

LV2_URID Lv2TestHost::mapCallback (LV2_URID_Map_Handle handle, const char* uri)
{
    return static_cast<Lv2TestHost*> (handle)->map (uri);
}

const char* Lv2TestHost::unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    return static_cast<Lv2TestHost*> (handle)->unmap (urid);
}

//==============================================================================
void Lv2TestHost::instantiate (double sampleRate, int maxBlockLength, Style style)
{
    if (instance != nullptr)
        throw std::runtime_error ("the plug-in is already instantiated");

    if (maxBlockLength <= 0)
        throw std::runtime_error ("the block length must be positive");

    maxBlock = maxBlockLength;
    minBlock = 1;
    sequenceSize = static_cast<int64_t> (atomBufferBytes);
    sampleRateOption = static_cast<float> (sampleRate);

    // Audacity's Int is eight bytes wide, the value in the first four (little-endian).
    const auto intType = map (LV2_ATOM__Int);
    const uint32_t intSize = style == Style::audacity ? 8 : sizeof (int32_t);
    const auto intOption = [&] (const char* key, int64_t* value) -> LV2_Options_Option {
        return { LV2_OPTIONS_INSTANCE, 0, map (key), intSize, intType, value };
    };
    options.clear();
    if (style != Style::lv2file)
    {
        options.push_back (intOption (LV2_BUF_SIZE__maxBlockLength, &maxBlock));
        options.push_back (intOption (LV2_BUF_SIZE__minBlockLength, &minBlock));
        if (style == Style::audacity)
            options.push_back (intOption (LV2_BUF_SIZE__nominalBlockLength, &maxBlock));
    }
    options.push_back (intOption (LV2_BUF_SIZE__sequenceSize, &sequenceSize));
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, map (LV2_PARAMETERS__sampleRate), sizeof (float), map (LV2_ATOM__Float), &sampleRateOption });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    mapFeature = { LV2_URID__map, &mapFeatureData };
    unmapFeature = { LV2_URID__unmap, &unmapFeatureData };
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    scheduleFeature = { LV2_WORKER__schedule, &scheduleFeatureData };
    if (style == Style::lv2file)
        features = { &mapFeature, &unmapFeature, &optionsFeature, nullptr };
    else
        features = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &scheduleFeature, nullptr };

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());

    if (instance == nullptr)
        throw std::runtime_error ("the plug-in refused to instantiate");

    const NodeHolder audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
    const NodeHolder controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
    const NodeHolder atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
    const NodeHolder inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
    const NodeHolder optionalProperty (lilv_new_uri (world, LV2_CORE__connectionOptional));
    const NodeHolder designation (lilv_new_uri (world, LV2_CORE__designation));

    if (lilv_plugin_has_latency (plugin))
        latencyPort = lilv_plugin_get_latency_port_index (plugin);

    atomInputBuffer.assign (atomBufferBytes / sizeof (uint64_t), 0);
    atomOutputBuffer.assign (atomBufferBytes / sizeof (uint64_t), 0);

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);

        if (lilv_port_is_a (plugin, port, audioClass.node))
        {
            (isInput ? audioInputs : audioOutputs).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, controlClass.node))
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            auto& control = controlPorts[i];
            control.index = i;
            control.buffer.assign (1, defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f);
            lilv_node_free (defaultValue);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            controlSymbols[symbol] = i;
            if (! isInput && i != latencyPort)
                outputSymbols[symbol] = i;
            LilvNodes* designations = lilv_port_get_value (plugin, port, designation.node);
            if (isInput && lilv_nodes_size (designations) == 0)
                parameters.push_back (symbol);
            lilv_nodes_free (designations);
            lilv_instance_connect_port (instance, i, control.buffer.data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass.node))
        {
            if (isInput && atomInput == UINT32_MAX)
            {
                atomInput = i;
                lilv_instance_connect_port (instance, i, atomInputBuffer.data());
            }
            else if (! isInput && atomOutput == UINT32_MAX)
            {
                atomOutput = i;
                lilv_instance_connect_port (instance, i, atomOutputBuffer.data());
            }
            else
            {
                throw std::runtime_error ("the plug-in has more atom ports than this host serves");
            }
        }
        else if (! lilv_port_has_property (plugin, port, optionalProperty.node))
        {
            throw std::runtime_error ("the plug-in has a port of a kind this host does not serve");
        }
    }

    worker = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));
    lilv_instance_activate (instance);
}

std::vector<std::string> Lv2TestHost::parameterSymbols() const
{
    return parameters;
}

std::map<std::string, float> Lv2TestHost::outputValues() const
{
    std::map<std::string, float> values;
    for (const auto& [symbol, index] : outputSymbols)
        values[symbol] = controlPorts.at (index).buffer[0];
    return values;
}

void Lv2TestHost::setControl (const std::string& symbol, float value)
{
    const auto it = controlSymbols.find (symbol);
    if (it == controlSymbols.end())
        throw std::runtime_error ("the plug-in has no control port " + symbol);
    controlPorts[it->second].buffer[0] = value;
}

//==============================================================================
void Lv2TestHost::run (const float* const* inputs, float* const* outputs, int numSamples)
{
    if (instance == nullptr)
        throw std::runtime_error ("run before instantiate");

    if (numSamples <= 0 || numSamples > maxBlock)
        throw std::runtime_error ("block length outside the bounds given to the plug-in");

    for (size_t c = 0; c < audioInputs.size(); ++c)
        lilv_instance_connect_port (instance, audioInputs[c], const_cast<float*> (inputs[c]));

    for (size_t c = 0; c < audioOutputs.size(); ++c)
        lilv_instance_connect_port (instance, audioOutputs[c], outputs[c]);

    if (atomInput != UINT32_MAX)
    {
        auto* in = reinterpret_cast<LV2_Atom_Sequence*> (atomInputBuffer.data());
        in->atom.type = map (LV2_ATOM__Sequence);
        in->atom.size = sizeof (LV2_Atom_Sequence_Body);
        in->body = { 0, 0 };
    }

    if (atomOutput != UINT32_MAX)
    {
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (atomOutputBuffer.data());
        out->atom.type = map (LV2_ATOM__Chunk);
        out->atom.size = static_cast<uint32_t> (atomBufferBytes - sizeof (LV2_Atom));
    }

    lilv_instance_run (instance, static_cast<uint32_t> (numSamples));
    deliverWorkResponses();

    if (latencyPort != UINT32_MAX)
        latencyValue = controlPorts[latencyPort].buffer[0];
}

// The worker runs scheduled work at once, on the calling thread, and hands the responses back
// after the run: enough for a plug-in that loads its models through it.
LV2_Worker_Status Lv2TestHost::scheduleWork (LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data)
{
    auto& self = *static_cast<Lv2TestHost*> (handle);
    if (self.worker == nullptr || self.worker->work == nullptr)
        return LV2_WORKER_ERR_UNKNOWN;
    return self.worker->work (lilv_instance_get_handle (self.instance), respond, handle, size, data);
}

LV2_Worker_Status Lv2TestHost::respond (LV2_Worker_Respond_Handle handle, uint32_t size, const void* data)
{
    auto& self = *static_cast<Lv2TestHost*> (handle);
    const auto* bytes = static_cast<const uint8_t*> (data);
    self.workResponses.emplace_back (bytes, bytes + size);
    return LV2_WORKER_SUCCESS;
}

void Lv2TestHost::deliverWorkResponses()
{
    if (worker == nullptr)
        return;

    auto responses = std::move (workResponses);
    workResponses.clear();
    for (const auto& response : responses)
        if (worker->work_response != nullptr)
            worker->work_response (lilv_instance_get_handle (instance), static_cast<uint32_t> (response.size()), response.data());
    if (worker->end_run != nullptr)
        worker->end_run (lilv_instance_get_handle (instance));
}

//==============================================================================
const void* Lv2TestHost::getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    auto& self = *static_cast<Lv2TestHost*> (user);
    const auto it = self.controlSymbols.find (symbol);

    if (it == self.controlSymbols.end())
    {
        *size = 0;
        *type = 0;
        return nullptr;
    }

    *size = sizeof (float);
    *type = self.map (LV2_ATOM__Float);
    return self.controlPorts[it->second].buffer.data();
}

void Lv2TestHost::setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type)
{
    auto& self = *static_cast<Lv2TestHost*> (user);
    const auto it = self.controlSymbols.find (symbol);

    if (it != self.controlSymbols.end() && size == sizeof (float) && type == self.map (LV2_ATOM__Float))
        std::memcpy (self.controlPorts[it->second].buffer.data(), value, sizeof (float));
}

std::string Lv2TestHost::saveState()
{
    if (instance == nullptr)
        throw std::runtime_error ("save before instantiate");

    LilvState* state = lilv_state_new_from_instance (plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr,
                                                     nullptr, getPortValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                                                     features.data());
    if (state == nullptr)
        throw std::runtime_error ("the plug-in gave no state");

    char* text = lilv_state_to_string (world, &mapFeatureData, &unmapFeatureData, state, "urn:glowstage:test:state", nullptr);
    std::string result = text != nullptr ? text : "";
    lilv_free (text);
    lilv_state_free (state);
    return result;
}

void Lv2TestHost::restoreState (const std::string& text)
{
    if (instance == nullptr)
        throw std::runtime_error ("restore before instantiate");

    LilvState* state = lilv_state_new_from_string (world, &mapFeatureData, text.c_str());

    if (state == nullptr)
        throw std::runtime_error ("the saved state cannot be read");

    lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
    lilv_state_free (state);
}

std::vector<Lv2TestHost::Preset> Lv2TestHost::presets()
{
    const NodeHolder presetClass (lilv_new_uri (world, LV2_PRESETS__Preset));
    const NodeHolder label (lilv_new_uri (world, LILV_NS_RDFS "label"));
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass.node);
    std::vector<Preset> result;

    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* node = lilv_nodes_get (related, i);
        lilv_world_load_resource (world, node);
        LilvNode* name = lilv_world_get (world, node, label.node, nullptr);
        result.push_back ({ lilv_node_as_uri (node), name != nullptr ? lilv_node_as_string (name) : "" });
        lilv_node_free (name);
    }

    lilv_nodes_free (related);
    std::sort (result.begin(), result.end(), [] (const Preset& a, const Preset& b) { return a.uri < b.uri; });
    return result;
}

void Lv2TestHost::applyPreset (const std::string& presetUri)
{
    if (instance == nullptr)
        throw std::runtime_error ("preset before instantiate");

    const NodeHolder node (lilv_new_uri (world, presetUri.c_str()));
    lilv_world_load_resource (world, node.node);
    LilvState* state = lilv_state_new_from_world (world, &mapFeatureData, node.node);

    if (state == nullptr)
        throw std::runtime_error ("no preset " + presetUri);

    lilv_state_restore (state, instance, setPortValue, this, 0, features.data());
    lilv_state_free (state);
}
