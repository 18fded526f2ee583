// Arbitrary bytes as a settings chunk from the host. After each input the parameters must be
// either untouched or all inside their ranges, and the state must survive its own chunk: a
// second save and restore changes nothing, notifies nothing and writes the same bytes.

#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "processor/SettingsXmlReader.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace
{
using glowstage::parameterCount;
using Values = std::array<float, parameterCount>;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "settings fuzzer: %s\n", what);
    std::abort();
}

[[noreturn]] void fail (const char* what, size_t index)
{
    std::fprintf (stderr, "settings fuzzer: %s: %s\n", what, glowstage::parameterTable[index].identifier);
    std::abort();
}

Values valuesOf (GlowstageAudioProcessor& p)
{
    Values v {};
    const auto& params = p.getParameters();

    for (size_t i = 0; i < parameterCount; ++i)
        v[i] = i == glowstage::bypassStateIndex
                   ? (p.bypassState->get() ? 1.0f : 0.0f)
                   : static_cast<juce::AudioParameterFloat*> (params[(int) i])->get();

    return v;
}

bool sameBits (const Values& a, const Values& b)
{
    return std::memcmp (a.data(), b.data(), sizeof (float) * parameterCount) == 0;
}

void checkInRange (const Values& v)
{
    for (size_t i = 0; i < parameterCount; ++i)
    {
        const auto& spec = glowstage::parameterTable[i];

        if (! std::isfinite (v[i]) || v[i] < spec.start || v[i] > spec.end)
            fail ("value outside its range", i);
    }
}

void checkLayout (const juce::MemoryBlock& chunk)
{
    const auto* b = static_cast<const uint8_t*> (chunk.getData());
    const auto size = chunk.getSize();

    if (size < 9 || b[0] != 0x56 || b[1] != 0x43 || b[2] != 0x32 || b[3] != 0x21 || b[size - 1] != 0)
        fail ("written chunk has a bad frame");

    const uint32_t length = b[4] | (b[5] << 8) | (b[6] << 16) | ((uint32_t) b[7] << 24);

    if (length != size - 9)
        fail ("written length word is not size - 9");
}

/** Every value text reads back, by the C library's own reader, to the very double written. */
void checkValueTexts (const juce::MemoryBlock& chunk, const Values& v)
{
    const std::string_view text (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 9);
    const auto element = SettingsXmlReader::readRootElement (text);

    if (! element || element->attributes.size() != parameterCount)
        fail ("written chunk does not hold seventeen attributes");

    for (size_t i = 0; i < parameterCount; ++i)
    {
        const auto& attribute = element->attributes[i];

        if (attribute.name != glowstage::parameterTable[i].attribute)
            fail ("attribute out of order", i);

        if (i == glowstage::bypassStateIndex ? attribute.value != (v[i] != 0.0f ? "1" : "0")
                                             : std::strtod (attribute.value.c_str(), nullptr) != (double) v[i])
            fail ("value text does not read back", i);
    }
}

class NotificationCounter final : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}
    int count = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Lives until exit, when it deletes the framework's singletons before the leak check runs.
    static juce::ScopedJuceInitialiser_GUI juce;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    GlowstageAudioProcessor processor;
    processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });

    const auto before = valuesOf (processor);
    processor.setStateInformation (data, static_cast<int> (size));
    const auto loaded = valuesOf (processor);

    if (! sameBits (before, loaded))
        checkInRange (loaded);

    juce::MemoryBlock first;
    processor.getStateInformation (first);
    checkLayout (first);
    checkValueTexts (first, loaded);

    NotificationCounter counter;
    for (auto* p : processor.getParameters())
        p->addListener (&counter);

    processor.setStateInformation (first.getData(), static_cast<int> (first.getSize()));

    for (auto* p : processor.getParameters())
        p->removeListener (&counter);

    if (counter.count != 0)
        fail ("restoring its own chunk notified");

    const auto restored = valuesOf (processor);

    for (size_t i = 0; i < parameterCount; ++i)
        if (std::memcmp (&restored[i], &loaded[i], sizeof (float)) != 0)
            fail ("restoring its own chunk changed a value", i);

    juce::MemoryBlock second;
    processor.getStateInformation (second);

    if (second != first)
        fail ("second chunk differs from the first");

    return 0;
}
