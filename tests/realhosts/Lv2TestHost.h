#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

/** A minimal LV2 host: urid map and unmap, options with the block lengths, bounded block
    length (or the features and options of another host, below), audio ports, atom ports left
    empty, the control ports at their defaults or set by symbol, and state save and restore. */
class Lv2TestHost final
{
public:
    /** Loads every bundle on LV2_PATH (or the default path) and finds the plug-in. Throws
        std::runtime_error with a one-line message when it cannot. */
    explicit Lv2TestHost (const std::string& pluginUri);
    ~Lv2TestHost();

    /** The features and options other hosts give: ours (block lengths as 4-byte atom:Int,
        bounded block length), lv2file's (options without block lengths, nothing bounded),
        Audacity's (block lengths as atom:Int 8 bytes wide, bounded). */
    enum class Style
    {
        plain,
        lv2file,
        audacity
    };

    /** Creates the instance and activates it. */
    void instantiate (double sampleRate, int maxBlockLength, Style style = Style::plain);

    int numAudioInputs() const noexcept { return static_cast<int> (audioInputs.size()); }
    int numAudioOutputs() const noexcept { return static_cast<int> (audioOutputs.size()); }

    /** The symbols of the control inputs that no host designation claims: the parameters. */
    std::vector<std::string> parameterSymbols() const;

    /** Sets a control input port by its symbol. Throws for an unknown symbol. */
    void setControl (const std::string& symbol, float value);

    /** One block: `inputs` and `outputs` hold one pointer per audio port. */
    void run (const float* const* inputs, float* const* outputs, int numSamples);

    /** The value on the latency port after the last run, or -1 without one. */
    float latency() const noexcept { return latencyValue; }

    /** The output control ports (but latency) by symbol, after the last run. */
    std::map<std::string, float> outputValues() const;

    std::string saveState();
    void restoreState (const std::string& text);

    /** For a UI host: the plug-in as lilv knows it, the running instance's handle (what
        instance-access passes), and the urid map feature the instance was given. */
    const LilvPlugin* lilvPlugin() const noexcept { return plugin; }
    LV2_Handle instanceHandle() const noexcept { return instance != nullptr ? lilv_instance_get_handle (instance) : nullptr; }
    const LV2_Feature* uridMapFeature() const noexcept { return &mapFeature; }
    LV2_URID mapUri (const char* uri) { return map (uri); }

    struct Preset
    {
        std::string uri;
        std::string label;
    };

    /** The presets the world knows for the plug-in (pset:Preset with lv2:appliesTo), each
        loaded as a host loads it, sorted by URI. */
    std::vector<Preset> presets();

    /** Loads the preset's own data and restores its state into the instance, as a host does
        when one is chosen from its menu. Throws for an unknown preset. */
    void applyPreset (const std::string& presetUri);

private:
    struct Port
    {
        uint32_t index;
        std::vector<float> buffer; // for control ports: one value
    };

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);
    static LV2_URID mapCallback (LV2_URID_Map_Handle, const char*);
    static const char* unmapCallback (LV2_URID_Unmap_Handle, LV2_URID);
    static const void* getPortValue (const char* symbol, void* user, uint32_t* size, uint32_t* type);
    static void setPortValue (const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);

    static LV2_Worker_Status scheduleWork (LV2_Worker_Schedule_Handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle, uint32_t size, const void* data);
    void deliverWorkResponses();

    std::string pluginUri;
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    std::mutex uridLock;
    std::unordered_map<std::string, LV2_URID> uris;
    std::vector<std::string> uriNames;

    LV2_URID_Map mapFeatureData { this, mapCallback };
    LV2_URID_Unmap unmapFeatureData { this, unmapCallback };
    int64_t maxBlock = 0, minBlock = 0, sequenceSize = 0; // read as 4 or 8 bytes
    float sampleRateOption = 0.0f;
    std::vector<LV2_Options_Option> options;
    LV2_Worker_Schedule scheduleFeatureData { this, scheduleWork };
    const LV2_Worker_Interface* worker = nullptr;
    std::vector<std::vector<uint8_t>> workResponses;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {}, scheduleFeature {};
    std::vector<const LV2_Feature*> features;

    std::vector<uint32_t> audioInputs, audioOutputs;
    std::map<uint32_t, Port> controlPorts;
    std::map<std::string, uint32_t> controlSymbols;
    uint32_t atomInput = UINT32_MAX, atomOutput = UINT32_MAX;
    std::vector<uint64_t> atomInputBuffer, atomOutputBuffer; // 8-byte aligned atom storage
    std::map<std::string, uint32_t> outputSymbols;
    std::vector<std::string> parameters;
    float latencyValue = -1.0f;
    uint32_t latencyPort = UINT32_MAX;
};
