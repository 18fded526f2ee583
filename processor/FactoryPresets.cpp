#include "processor/FactoryPresets.h"

#include "processor/GlowstageAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glowstage
{

namespace
{
    // The editor's decibel conversion, so that a preset's level reads back in the editor and on
    // the renderer's command line as the round figure written here.
    float decibels (double level)
    {
        return static_cast<float> (toPlainValue (units::decibel, level));
    }

    /** A unit prefix: `4.7 * n` is the float nearest 4.7e-9, the product taken in double as the
        table has always been read. */
    struct Prefix
    {
        double factor;
    };

    constexpr float operator* (double value, Prefix prefix) noexcept
    {
        return static_cast<float> (value * prefix.factor);
    }

    constexpr Prefix k { 1e3 };
    constexpr Prefix meg { 1e6 };
    constexpr Prefix n { 1e-9 };
    constexpr Prefix u { 1e-6 };

    // The output gain of the default is the parameter's own default, not the rounded -30 dB;
    // full drive is the range end, +15 dB to five significant digits.
    const float defaultGain = parameterTable[gainIndex].defaultValue;
    const float fullDrive = parameterTable[driveIndex].end;

    /** A preset's values in host order. A row may stop early: the parameters after it keep
        their defaults, so that one added at the table's end starts every preset at its default. */
    template <size_t given>
    std::array<float, parameterCount> valuesThenDefaults (const float (&values)[given])
    {
        static_assert (given <= parameterCount, "no more values than parameters");
        std::array<float, parameterCount> all {};
        for (size_t i = 0; i < parameterCount; ++i)
            all[i] = i < given ? values[i] : parameterTable[i].defaultValue;
        return all;
    }

    /** The value as its parameter holds it: a continuous range turns some decimal capacitances
        into a neighbouring float on the way to its normalised value and back. */
    void holdAsTheParametersDo (FactoryPreset& preset)
    {
        for (size_t i = 0; i < preset.values.size(); ++i)
        {
            const auto& spec = parameterTable[i];
            if (spec.kind == ParameterKind::toggle)
                continue;

            const juce::NormalisableRange<float> range (spec.start, spec.end, spec.interval);
            preset.values[i] = range.convertFrom0to1 (range.convertTo0to1 (preset.values[i]));
        }
    }

    std::array<FactoryPreset, FactoryPresets::count> makeTable()
    {
        // clang-format off
        std::array<FactoryPreset, FactoryPresets::count> table { {
            //                      on    drive            gain              ub      ra1       ra2       cin        cmid       cout       ck1        ck2         rk1       rk2       rin       rg1      rg2      rg3
            { "Default",
              "The values a new instance starts with: 250 V, 10 k\xce\xa9 plates, both cathodes fully bypassed.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  defaultGain,      250.0f, 10 * k,   10 * k,   10 * n,    10 * n,    10 * n,    126 * u,   65.3 * u,  630.0f,   1220.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Datasheet Clean",
              "The textbook stage: 300 V, 22 k\xce\xa9 plates, 1.5 k\xce\xa9 cathodes with 47 \xc2\xb5" "F; the widest clean headroom.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-42.0), 300.0f, 22 * k,   22 * k,   10 * n,    10 * n,    10 * n,    47 * u,    47 * u,     1500.0f,  1500.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Edge of Break-up",
              "The default circuit pushed 6 dB: clean when played softly, breaking up on the attack.",
              valuesThenDefaults ({ 1.0f, decibels (6.0),  decibels (-40.0), 250.0f, 10 * k,   10 * k,   10 * n,    10 * n,    10 * n,    126 * u,   65.3 * u,  630.0f,   1220.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Full Drive",
              "All 15 dB of drive into a slightly colder first stage: thick, compressed saturation.",
              valuesThenDefaults ({ 1.0f, fullDrive,       decibels (-32.0), 250.0f, 10 * k,   10 * k,   10 * n,    10 * n,    10 * n,    126 * u,   65.3 * u,  820.0f,   1220.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Starved Plate",
              "110 V through 47 k\xce\xa9 plates: little current and little gain, a soft and spongy squash.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-26.0), 110.0f, 47 * k,   47 * k,   10 * n,    10 * n,    10 * n,    126 * u,   65.3 * u,  630.0f,   1220.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Hot Bias",
              "Small cathode resistors run both halves hot: more current, later and softer clipping.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-40.0), 250.0f, 10 * k,   10 * k,   10 * n,    10 * n,    10 * n,    126 * u,   100 * u,    270.0f,   390.0f,   100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Cold Bias",
              "Large cathode resistors bias both halves towards cut-off: early, asymmetric, raspy break-up.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-32.0), 250.0f, 10 * k,   10 * k,   10 * n,    10 * n,    10 * n,    33 * u,    22 * u,     2700.0f,  4700.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Bright",
              "Small cathode capacitors and a small input capacitor: the lows thinned, the treble forward.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-36.0), 250.0f, 10 * k,   10 * k,   1 * n,     2.2 * n,  10 * n,    2.2 * u,  2.2 * u,   630.0f,   1220.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Fat",
              "The largest coupling and cathode capacitors from a lower source: full lows well below 20 Hz.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-38.0), 250.0f, 10 * k,   10 * k,   20 * n,    20 * n,    20 * n,    300 * u,   300 * u,    630.0f,   1220.0f,  47 * k,   1 * meg, 1 * meg, 1 * meg }) },
            { "Tight Bass",
              "Small coupling capacitors between and after the stages: the bass cut before it can flub.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-36.0), 250.0f, 10 * k,   10 * k,   10 * n,    1 * n,     1.5 * n,  126 * u,   65.3 * u,  630.0f,   1220.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Lo-Fi Corner",
              "The lowest supply, the smallest capacitors and full drive: a thin, fizzy, telephone-like corner.",
              valuesThenDefaults ({ 1.0f, fullDrive,       decibels (-20.0), 100.0f, 100 * k,  100 * k,  0.22 * n, 0.33 * n, 0.47 * n, 126 * u,   65.3 * u,  630.0f,   1220.0f,  200 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Bass DI",
              "Clean, deep and full-range from a low source: headroom for a bass guitar plugged straight in.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-42.0), 300.0f, 22 * k,   22 * k,   20 * n,    20 * n,    20 * n,    100 * u,   100 * u,    1500.0f,  1500.0f,  47 * k,   1 * meg, 1 * meg, 1 * meg }) },
            { "Crunch",
              "Rhythm crunch: 9 dB of drive, a colder first stage and a tighter coupling between the stages.",
              valuesThenDefaults ({ 1.0f, decibels (9.0),  decibels (-36.0), 250.0f, 10 * k,   10 * k,   10 * n,    4.7 * n,  10 * n,    126 * u,   65.3 * u,  820.0f,   1220.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Lead Sustain",
              "A high-gain 47 k\xce\xa9 first stage into a colder second: long, singing sustain.",
              valuesThenDefaults ({ 1.0f, fullDrive,       decibels (-28.0), 250.0f, 47 * k,   22 * k,   10 * n,    6.8 * n,  10 * n,    126 * u,   47 * u,     1000.0f,  2200.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Low Voltage",
              "180 V with 33 k\xce\xa9 plates: a softer, rounder clean with gentle compression.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-38.0), 180.0f, 33 * k,   33 * k,   10 * n,    10 * n,    10 * n,    100 * u,   68 * u,     1000.0f,  1500.0f,  100 * k,  1 * meg, 1 * meg, 1 * meg }) },
            { "Mix Warmth",
              "Mostly clean with a trace of even harmonics, for buses and vocals: high supply, lightly loaded grids.",
              valuesThenDefaults ({ 1.0f, decibels (0.0),  decibels (-42.0), 300.0f, 22 * k,   47 * k,   10 * n,    10 * n,    10 * n,    100 * u,   47 * u,     1500.0f,  1800.0f,  22 * k,   680 * k, 820 * k, 1 * meg }) },
        } };
        // clang-format on

        for (auto& preset : table)
            holdAsTheParametersDo (preset);
        return table;
    }
} // namespace

const std::array<FactoryPreset, FactoryPresets::count>& FactoryPresets::all()
{
    static const auto table = makeTable();
    return table;
}

const FactoryPreset* FactoryPresets::find (const juce::String& name)
{
    const auto wanted = name.trim();

    for (const auto& preset : all())
        if (wanted.equalsIgnoreCase (preset.name) || wanted.equalsIgnoreCase (identifier (preset)))
            return &preset;

    return nullptr;
}

juce::String FactoryPresets::identifier (const FactoryPreset& preset)
{
    return juce::String (preset.name).toLowerCase().replaceCharacter (' ', '-');
}

juce::String FactoryPresets::nameList()
{
    juce::StringArray names;
    for (const auto& preset : all())
        names.add ("\"" + juce::String (preset.name) + "\"");
    return names.joinIntoString (", ");
}

void FactoryPresets::applyTo (const FactoryPreset& preset, GlowstageAudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();

    for (size_t i = 0; i < preset.values.size(); ++i)
    {
        const float value = preset.values[i];

        if (i == bypassStateIndex)
            *processor.bypassState = value >= 0.5f;
        else if (auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (parameters[(int) i]))
            *parameter = value;
    }
}

juce::MemoryBlock FactoryPresets::stateChunk (const FactoryPreset& preset)
{
    GlowstageAudioProcessor processor;
    applyTo (preset, processor);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

bool FactoryPresets::isStateChunk (const void* data, int sizeInBytes)
{
    static const auto chunks = [] {
        std::array<juce::MemoryBlock, count> result;
        for (size_t i = 0; i < count; ++i)
            result[i] = stateChunk (all()[i]);
        return result;
    }();

    if (data == nullptr || sizeInBytes <= 0)
        return false;

    return std::any_of (chunks.begin(), chunks.end(), [&] (const juce::MemoryBlock& chunk) {
        return chunk.getSize() == (size_t) sizeInBytes && std::memcmp (chunk.getData(), data, chunk.getSize()) == 0;
    });
}

} // namespace glowstage
