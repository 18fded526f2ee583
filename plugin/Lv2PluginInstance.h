#pragma once

#include "processor/GlowstageAudioProcessor.h"
#include "processor/Lv2PortLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <memory>
#include <optional>

/** One LV2 instance of the processor. Control ports carry the parameters in the
    editor's units; a port's value reaches its parameter at the start of the block in which it
    changed, so a state restored in between stays until the host moves the port. Blocks longer
    than the one prepared for are processed in pieces. */
class Lv2PluginInstance final
{
public:
    /** Block length prepared for when the host announces none. */
    static constexpr int defaultBlockLength = 8192;

    /** Without a map (a host with no feature at all) the state cannot be saved or restored. */
    Lv2PluginInstance (double sampleRate, int maxBlockLength, int numChannels, const LV2_URID_Map* map, const char* pluginUri);
    ~Lv2PluginInstance();

    /** The block length the host's options announce (bufs:maxBlockLength, else
        bufs:nominalBlockLength), as an atom:Int of 4 or 8 bytes or an atom:Long. */
    static std::optional<int> announcedBlockLength (const LV2_Options_Option* options, const LV2_URID_Map& map) noexcept;

    void connect (uint32_t port, void* data) noexcept;

    /** Prepares the processor, the first time, after applying the values on the ports. */
    void activate();

    void run (uint32_t numSamples) noexcept;

    LV2_State_Status store (LV2_State_Store_Function, LV2_State_Handle);
    LV2_State_Status retrieve (LV2_State_Retrieve_Function, LV2_State_Handle);

    GlowstageAudioProcessor& processor() noexcept { return *glowstage; }
    const glowstage::Lv2PortLayout& portLayout() const noexcept { return layout; }

private:
    void prepare();
    void applyPortValues() noexcept;
    void rememberRestoredPortValues() noexcept;
    void writeReadOuts() noexcept;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The message thread the framework's plug-ins run beside the host's (Linux); an editor
    // stops it while the host drives the events.
    struct MessageThreadHold;
    std::unique_ptr<MessageThreadHold> messageThread;
    std::unique_ptr<GlowstageAudioProcessor> glowstage;
    glowstage::Lv2PortLayout layout;
    int maxBlock;
    double rate = 44100.0;
    bool prepared = false, settleAtFirstBlock = false;

    std::array<const float*, 2> audioIn {};
    std::array<float*, 2> audioOut {};
    std::array<const float*, glowstage::parameterTable.size()> parameterPorts {};
    std::array<float, glowstage::parameterTable.size()> lastPortValues {};
    // After a restore: the port value that stands for each restored value (NaN: none). A host
    // that then sets it (lilv sets a preset's port values after its state) leaves the state as
    // it is; the port's next change, whatever it is, counts again.
    std::array<float, glowstage::parameterTable.size()> restoredPortValues {};
    std::array<float*, glowstage::Lv2PortLayout::numReadOuts> readOutPorts {};
    float* latencyPort = nullptr;
    const float* freeWheelingPort = nullptr;
    const float* enabledPort = nullptr;

    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;

    LV2_URID stateKey = 0, programKey = 0, stringType = 0, intType = 0;

    JUCE_DECLARE_NON_COPYABLE (Lv2PluginInstance)
};
