#pragma once

#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace testing_support
{
using glowstage::parameterCount;
using Values = std::array<float, parameterCount>;

inline Values valuesOf (GlowstageAudioProcessor& p)
{
    Values v {};
    const auto& params = p.getParameters();
    for (size_t i = 0; i < parameterCount; ++i)
    {
        if (i == 0)
            v[i] = p.bypassState->get() ? 1.0f : 0.0f;
        else
            v[i] = dynamic_cast<juce::AudioParameterFloat&> (*params[(int) i]).get();
    }
    return v;
}

inline juce::AudioParameterFloat& floatParameter (GlowstageAudioProcessor& p, size_t index)
{
    return dynamic_cast<juce::AudioParameterFloat&> (*p.getParameters()[(int) index]);
}

/** Counts the notifications each parameter sends. */
class NotificationCounter final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit NotificationCounter (GlowstageAudioProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~NotificationCounter() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    void parameterValueChanged (int index, float) override { ++counts[(size_t) index]; }
    void parameterGestureChanged (int, bool) override {}

    int total() const
    {
        int n = 0;
        for (int c : counts)
            n += c;
        return n;
    }

    std::array<int, parameterCount> counts {};

private:
    GlowstageAudioProcessor& processor;
};

inline std::vector<uint8_t> toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return std::vector<uint8_t> (data, data + block.getSize());
}

inline std::vector<uint8_t> chunkFrom (GlowstageAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return toBytes (block);
}

inline void putLittleEndian (std::vector<uint8_t>& bytes, size_t offset, uint32_t word)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t> (word >> (8 * i));
}

/** A chunk around the text: magic, length word (the text length plus nothing unless given),
        text and the trailing zero. */
inline std::vector<uint8_t> chunkOf (const std::string& text)
{
    std::vector<uint8_t> bytes (8 + text.size() + 1, 0);
    putLittleEndian (bytes, 0, 0x21324356u);
    putLittleEndian (bytes, 4, static_cast<uint32_t> (text.size()));
    std::memcpy (bytes.data() + 8, text.data(), text.size());
    return bytes;
}

inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

inline std::string elementWith (const std::string& attributes, const std::string& tag = "GLOWSTAGESETTINGS")
{
    return declaration + " <" + tag + " " + attributes + "/>";
}

inline void load (GlowstageAudioProcessor& p, const std::vector<uint8_t>& bytes)
{
    // An exact-size heap copy, so a sanitizer build catches reads past the host's data.
    auto copy = std::make_unique<uint8_t[]> (bytes.size());
    if (! bytes.empty())
        std::memcpy (copy.get(), bytes.data(), bytes.size());
    p.setStateInformation (bytes.empty() ? nullptr : copy.get(), static_cast<int> (bytes.size()));
}

/** Every parameter away from its default and off the switch's default, so a reader that
        resets anything shows it. */
inline void setNonDefaults (GlowstageAudioProcessor& p)
{
    *p.bypassState = false;
    *p.floatParameter (glowstage::driveIndex) = 2.5f;
    *p.floatParameter (glowstage::gainIndex) = 0.25f;
    *p.floatParameter (glowstage::ubIndex) = 280.0f;
    *p.floatParameter (glowstage::ra1Index) = 47000.0f;
    *p.floatParameter (glowstage::ra2Index) = 22000.0f;
    *p.floatParameter (glowstage::cinIndex) = 4.7e-9f;
    *p.floatParameter (glowstage::cmidIndex) = 2.2e-9f;
    *p.floatParameter (glowstage::coutIndex) = 1.5e-8f;
    *p.floatParameter (glowstage::ck1Index) = 2.2e-5f;
    *p.floatParameter (glowstage::ck2Index) = 1.0e-4f;
    *p.floatParameter (glowstage::rk1Index) = 1500.0f;
    *p.floatParameter (glowstage::rk2Index) = 820.0f;
    *p.floatParameter (glowstage::rinIndex) = 68000.0f;
    *p.floatParameter (glowstage::rg1Index) = 680000.0f;
    *p.floatParameter (glowstage::rg2Index) = 820000.0f;
    *p.floatParameter (glowstage::rg3Index) = 560000.0f;
}
} // namespace testing_support
