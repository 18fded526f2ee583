// The message thread needs the window system's declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/Lv2PluginInstance.h"

#include "processor/CornerFrequency.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cstring>
#include <limits>

// Keeps JUCE's message thread alive: instances in one process share it, and it goes with the last
// holder.
struct Lv2PluginInstance::MessageThreadHold
{
    juce::SharedResourcePointer<juce::MessageThread> thread;
};

using glowstage::Lv2PortLayout;
using glowstage::parameterTable;

// Builds and sizes everything but leaves the preparation to activate() or the first run(). The
// block length is at least 1, as run() advances by it and would never finish with 0.
Lv2PluginInstance::Lv2PluginInstance (double sampleRate, int maxBlockLength, int numChannels, const LV2_URID_Map* map, const char* pluginUri)
    : messageThread (std::make_unique<MessageThreadHold>()),
      layout (numChannels),
      maxBlock (std::max (1, maxBlockLength))
{
    auto created = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_LV2);
    glowstage.reset (dynamic_cast<GlowstageAudioProcessor*> (created.get()));
    if (glowstage == nullptr)
        throw std::runtime_error ("the plug-in's processor is not the preamplifier");
    // Given up only after the cast has succeeded: when it fails, created still owns the processor
    // and deletes it as the exception leaves.
    created.release();

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (numChannels));
    glowstage->setBusesLayout (buses);
    glowstage->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    rate = sampleRate;

    // Allocated once for the longest piece, so that run() only copies into it.
    scratch.setSize (numChannels, maxBlock);
    scratch.clear();

    // A port still at its default counts as unchanged, so it leaves the parameter alone.
    for (size_t i = 0; i < parameterTable.size(); ++i)
        lastPortValues[i] = Lv2PortLayout::defaultPortValue (i);
    // NaN equals nothing, so it marks a parameter for which no restored value is awaited.
    restoredPortValues.fill (std::numeric_limits<float>::quiet_NaN());

    if (map != nullptr)
    {
        const auto uri = juce::String (pluginUri);
        // The keys are built from the plug-in's URI and name the stored properties; changing the
        // suffixes would leave saved sessions unread.
        stateKey = map->map (map->handle, (uri + ":StateString").toRawUTF8());
        programKey = map->map (map->handle, (uri + ":Program").toRawUTF8());
        stringType = map->map (map->handle, LV2_ATOM__String);
        intType = map->map (map->handle, LV2_ATOM__Int);
    }
}

Lv2PluginInstance::~Lv2PluginInstance()
{
    // Only a prepared processor has resources to release.
    if (prepared)
        glowstage->releaseResources();
}

void Lv2PluginInstance::activate()
{
    // Prepared once, as the plug-in always was: hosts activate and deactivate an instance
    // around every render and export, and each preparation would restart the circuit.
    if (prepared)
        return;

    // The circuit settles (warm-up) with the values the host has put on the ports by now, as
    // the renderer settles it with the values of its command line. A host that connects the
    // controls only after activating (lv2file) has it settled at its first block instead, once,
    // before any audio: settled with the defaults, it would start with the jump to its values.
    const bool controlsConnected = std::any_of (parameterPorts.begin(), parameterPorts.end(), [] (auto* port) { return port != nullptr; });
    // Decided anew at each activation until a preparation succeeds, so controls connected in the
    // meantime are taken into account.
    settleAtFirstBlock = ! controlsConnected;
    if (controlsConnected)
        prepare();
}

void Lv2PluginInstance::prepare()
{
    // The ports come first because prepareToPlay() settles the circuit with the parameters as they
    // stand. The flag comes last, so a throw leaves the instance unprepared.
    applyPortValues();
    glowstage->prepareToPlay (rate, maxBlock);
    prepared = true;
}

std::optional<int> Lv2PluginInstance::announcedBlockLength (const LV2_Options_Option* options, const LV2_URID_Map& map) noexcept
{
    if (options == nullptr)
        return std::nullopt;

    const auto intType = map.map (map.handle, LV2_ATOM__Int);
    const auto longType = map.map (map.handle, LV2_ATOM__Long);

    // Looks up one key. The first entry with that key and a value decides: a wrong type or range
    // ends the search without a result rather than trying later entries.
    const auto read = [&] (const char* key) -> std::optional<int> {
        const auto urid = map.map (map.handle, key);
        // The list ends at an entry with neither key nor value.
        for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        {
            if (option->key != urid || option->value == nullptr)
                continue;

            int64_t value = 0;
            if (option->type == intType && option->size >= sizeof (int32_t))
            {
                // Some hosts give an Int eight bytes wide; its value is the first four.
                int32_t narrow = 0;
                // Copied bytewise, as the option's pointer promises no alignment.
                std::memcpy (&narrow, option->value, sizeof (narrow));
                value = narrow;
            }
            else if (option->type == longType && option->size == sizeof (int64_t))
            {
                std::memcpy (&value, option->value, sizeof (value));
            }
            else
            {
                return std::nullopt;
            }

            // From 1 to 1048576 samples. The upper limit also keeps the narrowing to int exact and
            // bounds the scratch buffer.
            if (value < 1 || value > (1 << 20))
                return std::nullopt;
            return static_cast<int> (value);
        }
        return std::nullopt;
    };

    // The maximum goes before the nominal length: with 1024 and 256 announced, 1024 is taken. The
    // nominal one serves when the maximum is missing or unusable.
    if (auto length = read (LV2_BUF_SIZE__maxBlockLength))
        return length;
    return read (LV2_BUF_SIZE__nominalBlockLength);
}

// Only keeps the pointer; the values are read and written during later calls. Null disconnects a
// port, and a number that matches no port changes nothing.
void Lv2PluginInstance::connect (uint32_t port, void* data) noexcept
{
    auto* value = static_cast<float*> (data);

    for (int c = 0; c < layout.channels(); ++c)
    {
        if (port == layout.audioInput (c))
            audioIn[static_cast<size_t> (c)] = value;
        else if (port == layout.audioOutput (c))
            audioOut[static_cast<size_t> (c)] = value;
    }

    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (port == layout.parameter (i))
            parameterPorts[i] = value;

    for (int r = 0; r < Lv2PortLayout::numReadOuts; ++r)
        if (port == layout.readOut (r))
            readOutPorts[static_cast<size_t> (r)] = value;

    if (port == layout.latency())
        latencyPort = value;
    else if (port == layout.freeWheeling())
        freeWheelingPort = value;
    else if (port == layout.enabled())
        enabledPort = value;
}

// Applies only ports that have moved since the last look, so a port at rest does not undo a change
// made in the editor or by a restored state.
void Lv2PluginInstance::applyPortValues() noexcept
{
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        const auto* port = parameterPorts[i];
        if (port == nullptr)
            continue;

        const float value = *port;
        if (value == lastPortValues[i] || ! std::isfinite (value))
            continue;
        // Remembered before the restore check, so that a skipped value is not looked at again in
        // the next block.
        lastPortValues[i] = value;
        // After a restore the host may move its ports to the values that belong to it, and the
        // parameter already holds these, perhaps more finely than the port can say. With 0.7
        // awaited, a first move to 0.7 is skipped; after a move to 0.6, a later 0.7 is applied,
        // since any move ends the waiting.
        const bool agreesWithRestore = value == restoredPortValues[i];
        restoredPortValues[i] = std::numeric_limits<float>::quiet_NaN();
        if (agreesWithRestore)
            continue;

        // The parameter object clamps, snaps and guards the value, as when the editor or the
        // renderer sets it; the host is the one being told, so nobody else is notified.
        auto* parameter = glowstage->getParameters()[static_cast<int> (i)];
        const auto plain = Lv2PortLayout::plainValue (i, value);
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->convertFrom0to1 (ranged->getValue()) != plain)
                parameter->setValue (ranged->convertTo0to1 (plain));
    }
}

// Notes, for each parameter, the port value that would stand for what it holds now, so that
// applyPortValues() can recognise it when the host sends it.
void Lv2PluginInstance::rememberRestoredPortValues() noexcept
{
    const auto& parameters = glowstage->getParameters();
    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (i)]);
        const auto held = parameter->convertFrom0to1 (parameter->getValue());
        // The function passed in tells what the parameter would hold if set to a value, its
        // snapping included.
        restoredPortValues[i] = Lv2PortLayout::portValueHolding (i, held, [parameter] (float value) {
            return parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
        });
    }
}

void Lv2PluginInstance::writeReadOuts() noexcept
{
    auto& p = *glowstage;
    // The order is that of the read-out ports, since the index below serves for both. The relaxed
    // loads suffice because each reading stands alone.
    const float values[Lv2PortLayout::numReadOuts] = {
        p.cathodeVoltage1.load (std::memory_order_relaxed),
        p.cathodeVoltage2.load (std::memory_order_relaxed),
        glowstage::cathodeCornerFrequency (p.floatParameter (glowstage::rk1Index)->get(), p.floatParameter (glowstage::ck1Index)->get()),
        glowstage::cathodeCornerFrequency (p.floatParameter (glowstage::rk2Index)->get(), p.floatParameter (glowstage::ck2Index)->get()),
        Lv2PortLayout::levelPortValue (p.meterLevel.load (std::memory_order_relaxed)),
    };

    for (int r = 0; r < Lv2PortLayout::numReadOuts; ++r)
        if (auto* port = readOutPorts[static_cast<size_t> (r)])
            *port = std::isfinite (values[r]) ? values[r] : 0.0f;

    if (latencyPort != nullptr)
        *latencyPort = static_cast<float> (p.getLatencySamples());
}

void Lv2PluginInstance::run (uint32_t numSamples) noexcept
{
    if (settleAtFirstBlock)
    {
        // Cleared before the attempt, so a preparation that throws is not tried again at every
        // block; the outputs then stay silent below.
        settleAtFirstBlock = false;
        try
        {
            prepare();
        }
        catch (...)
        {
        }
    }

    if (! prepared)
    {
        // Run before activate, against the rules: silence rather than an unprepared circuit.
        for (int c = 0; c < layout.channels(); ++c)
            if (auto* destination = audioOut[static_cast<size_t> (c)])
                std::fill (destination, destination + numSamples, 0.0f);
        return;
    }

    // Read once per call, as LV2 control ports hold one value for the whole run.
    applyPortValues();
    // An unconnected free-wheeling port means real time, and an unconnected enabled port means
    // enabled; otherwise above 0.5 is on.
    glowstage->setNonRealtime (freeWheelingPort != nullptr && *freeWheelingPort > 0.5f);
    const bool enabled = enabledPort == nullptr || *enabledPort > 0.5f;
    const int channels = layout.channels();

    for (uint32_t done = 0; done < numSamples;)
    {
        // Blocks longer than the buffer go in pieces: 1200 samples with a maxBlock of 512 run as
        // 512, 512 and 176.
        const int length = static_cast<int> (std::min<uint32_t> (numSamples - done, static_cast<uint32_t> (maxBlock)));

        for (int c = 0; c < channels; ++c)
        {
            auto* destination = scratch.getWritePointer (c);
            // All inputs of a piece are copied before any output is written, so the host may use
            // one buffer for both. An unconnected input is silence.
            if (const auto* source = audioIn[static_cast<size_t> (c)])
                std::copy (source + done, source + done + static_cast<uint32_t> (length), destination);
            else
                std::fill (destination, destination + length, 0.0f);
        }

        // Refers to the scratch memory rather than owning samples, so it can have the length of
        // the piece.
        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), channels, length);
        if (enabled)
            glowstage->processBlock (block, midi);
        else
            glowstage->processBlockBypassed (block, midi);

        for (int c = 0; c < channels; ++c)
            if (auto* destination = audioOut[static_cast<size_t> (c)])
                std::copy (block.getReadPointer (c), block.getReadPointer (c) + length, destination + done);

        done += static_cast<uint32_t> (length);
    }

    // After the last piece, so the ports show the state at the end of the block.
    writeReadOuts();
}

LV2_State_Status Lv2PluginInstance::store (LV2_State_Store_Function storeValue, LV2_State_Handle handle)
{
    // A zero key means the host gave no map, without which no property can be named.
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock chunk;
    glowstage->getStateInformation (chunk);
    const auto text = chunk.toBase64Encoding();
    // The size counts the terminating zero. Base64 text holds no pointers and does not depend on
    // byte order, hence the two flags.
    return storeValue (handle, stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

// Looks for a program number first and for the state string only if there is none of the right
// type and size.
LV2_State_Status Lv2PluginInstance::retrieve (LV2_State_Retrieve_Function retrieveValue, LV2_State_Handle handle)
{
    if (stateKey == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;

    // A program number, as presets of the first releases held it.
    if (const auto* program = retrieveValue (handle, programKey, &size, &type, &flags); program != nullptr && type == intType && size == sizeof (int32_t))
    {
        int32_t index = 0;
        std::memcpy (&index, program, sizeof (index));
        glowstage->setCurrentProgram (index);
        return LV2_STATE_SUCCESS;
    }

    const auto* data = retrieveValue (handle, stateKey, &size, &type, &flags);
    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    // The string may or may not count its terminating zero.
    const auto* text = static_cast<const char*> (data);
    // Stops at the first zero or at the size given: "abc" gives 3 whether the host reports 3 or 4
    // bytes.
    const auto length = static_cast<size_t> (std::find (text, text + size, '\0') - text);
    // Decoded in full before the processor is touched, so unreadable text leaves its state as it
    // was.
    juce::MemoryBlock chunk;
    if (! chunk.fromBase64Encoding (juce::String::fromUTF8 (text, static_cast<int> (length))))
        return LV2_STATE_ERR_UNKNOWN;

    glowstage->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    // Must follow the restore, since it reads the values the parameters have just taken.
    rememberRestoredPortValues();
    return LV2_STATE_SUCCESS;
}
