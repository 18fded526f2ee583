#pragma once

#include "processor/ParameterTable.h"

#include <array>
#include <cstdint>
#include <string>

namespace glowstage
{

/** A read-out the LV2 reports on an output control port: what the editor shows beside the
    circuit and on its meter. */
struct Lv2ReadOut
{
    const char* symbol;
    const char* name;
    float minimum;
    float maximum;
    float startValue;
};

/** The LV2 plug-in's ports, in index order: the audio inputs and outputs, one control input
    per parameter in table order (symbol = parameter identifier, value in the unit the editor
    shows and the renderer reads), the read-outs, then latency, free-wheeling and enabled.
    The plug-in, its description and the preset writer all number the ports here. */
class Lv2PortLayout final
{
public:
    enum ReadOutIndex
    {
        firstCathodeVoltage,
        secondCathodeVoltage,
        firstCornerFrequency,
        secondCornerFrequency,
        outputLevel
    };

    static constexpr int numReadOuts = 5;
    static const std::array<Lv2ReadOut, numReadOuts> readOuts;

    /** The port names a host shows, in table order: the names on the schematic, one word
        each, since Audacity's scripting addresses an LV2's controls by name. */
    static const std::array<const char*, parameterTable.size()> parameterNames;

    /** The level the output-level port shows for silence, in dB. */
    static constexpr float silenceLevel = -100.0f;

    explicit Lv2PortLayout (int numChannelsIn) noexcept : numChannels (numChannelsIn) {}

    int channels() const noexcept { return numChannels; }
    uint32_t audioInput (int channel) const noexcept { return static_cast<uint32_t> (channel); }
    uint32_t audioOutput (int channel) const noexcept { return static_cast<uint32_t> (numChannels + channel); }
    uint32_t parameter (size_t index) const noexcept { return static_cast<uint32_t> (2 * numChannels) + static_cast<uint32_t> (index); }
    uint32_t readOut (int index) const noexcept { return parameter (parameterTable.size()) + static_cast<uint32_t> (index); }
    uint32_t latency() const noexcept { return readOut (numReadOuts); }
    uint32_t freeWheeling() const noexcept { return latency() + 1; }
    uint32_t enabled() const noexcept { return latency() + 2; }
    uint32_t numPorts() const noexcept { return latency() + 3; }

    /** The plain value a port value stands for, converted as the editor and the renderer
        convert a number typed in the display unit. */
    static float plainValue (size_t parameterIndex, float portValue) noexcept;

    /** A plain value as its port shows it. */
    static float portValue (size_t parameterIndex, float plainValue) noexcept;

    /** The port's default, minimum and maximum: the table's, in the display unit. */
    static float defaultPortValue (size_t parameterIndex) noexcept;
    static float minimumPortValue (size_t parameterIndex) noexcept;
    static float maximumPortValue (size_t parameterIndex) noexcept;

    /** The port value a host sets to give a parameter this plain value: one that converts to
        exactly the plain value where a float does, else one that the parameter (`held` gives
        what it holds for a plain value) holds as it holds the plain value. The plain value's
        own port value, or a float near it where the conversions round apart. */
    template <typename Held>
    static float portValueHolding (size_t parameterIndex, float plain, Held&& held) noexcept
    {
        const float value = portValue (parameterIndex, plain);
        for (const bool exact : { true, false })
            for (int step = 0; step < 64; ++step)
                for (const float candidate : { stepped (value, step), stepped (value, -step) })
                {
                    const float reached = plainValue (parameterIndex, candidate);
                    if (exact ? reached == plain : held (reached) == held (plain))
                        return candidate;
                }
        return value;
    }

    /** A number as short as it can be written while a host still reads it back as the same
        float (a double rounded to float, as lilv reads it). */
    static std::string number (float value);

    /** A meter level (linear peak) on the output-level port, in dB. */
    static float levelPortValue (float level) noexcept;

private:
    static float stepped (float value, int steps) noexcept;

    int numChannels;
};

} // namespace glowstage
