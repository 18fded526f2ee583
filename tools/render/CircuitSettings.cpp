#include "tools/render/CircuitSettings.h"

#include "processor/GlowstageAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "processor/SettingsChunk.h"
#include "tools/render/FileChecks.h"
#include "tools/render/ParameterOption.h"

#include <algorithm>
#include <cmath>

namespace glowstage
{

namespace
{
    constexpr juce::int64 largestStateFile = 1 << 20;

    const ParameterOption& optionFor (int parameterIndex)
    {
        return ParameterOption::all()[(size_t) parameterIndex];
    }
} // namespace

CircuitSettings::CircuitSettings (juce::MemoryBlock chunk, std::vector<SettingAssignment> settings)
    : stateChunk (std::move (chunk)), assignments (std::move (settings))
{
}

juce::String CircuitSettings::loadStateFile (const juce::File& file, juce::MemoryBlock& chunk)
{
    const auto name = file.getFullPathName();

    if (const auto problem = FileChecks::checkReadable (file, "a settings file"); problem.isNotEmpty())
        return problem;
    if (file.getSize() > largestStateFile)
        return name + ": too large for a settings chunk";

    juce::FileInputStream stream (file);
    if (stream.failedToOpen())
        return name + ": cannot be read (" + stream.getStatus().getErrorMessage() + ")";

    chunk.reset();
    stream.readIntoMemoryBlock (chunk);

    // The processor ignores a chunk it cannot read; say so here instead of rendering defaults.
    const auto contents = SettingsChunk::parse (chunk.getData(), (int) chunk.getSize());
    if (! contents.has_value())
    {
        chunk.reset();
        return name + ": not a Glowstage settings chunk";
    }
    if (std::none_of (contents->begin(), contents->end(), [] (const auto& value) { return value.has_value(); }))
    {
        chunk.reset();
        return name + ": not a Glowstage settings chunk (it names none of the settings)";
    }

    return {};
}

juce::String CircuitSettings::checkSampleRate (const GlowstageAudioProcessor&, double rate)
{
    if (! (rate >= RenderOptions::minSampleRate && rate <= RenderOptions::maxSampleRate))
        return "sample rate " + juce::String ((juce::int64) std::llround (rate)) + " Hz is outside 8 kHz to 768 kHz";

    return {};
}

void CircuitSettings::applyTo (GlowstageAudioProcessor& processor) const
{
    if (stateChunk.getSize() > 0)
        processor.setStateInformation (stateChunk.getData(), (int) stateChunk.getSize());

    for (const auto& assignment : assignments)
    {
        if (assignment.parameterIndex == bypassStateIndex)
            *processor.bypassState = assignment.plainValue >= 0.5f;
        else if (auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.getParameters()[assignment.parameterIndex]))
            *parameter = assignment.plainValue;
    }

    if (quality != 0)
        processor.setQuality (quality);
    if (renderQuality >= 0)
        processor.setRenderQuality (renderQuality);
}

juce::StringArray CircuitSettings::describe (const GlowstageAudioProcessor& processor) const
{
    juce::StringArray lines;

    for (size_t i = 0; i < assignments.size(); ++i)
    {
        const auto& assignment = assignments[i];

        // A setting given again later is echoed once, with the value that took effect.
        if (std::any_of (assignments.begin() + (std::ptrdiff_t) i + 1, assignments.end(),
                         [&] (const auto& later) { return later.parameterIndex == assignment.parameterIndex; }))
            continue;

        const auto& option = optionFor (assignment.parameterIndex);
        const auto& spec = parameterTable[(size_t) assignment.parameterIndex];
        auto line = juce::String (option.name).paddedRight (' ', 7);

        if (assignment.parameterIndex == bypassStateIndex)
        {
            lines.add (line + option.formatDisplay (processor.bypassState->get() ? 1.0 : 0.0));
            continue;
        }

        const auto* parameter = dynamic_cast<const juce::AudioParameterFloat*> (processor.getParameters()[assignment.parameterIndex]);
        if (parameter == nullptr)
            continue;

        const float stored = parameter->get();
        line << assignment.text << " -> " << option.formatDisplay (stored) << " (" << option.formatPlain (stored) << ")";

        // A range end typed in display units ("15 dB") lands a rounding step beside the end.
        constexpr float slack = 1.0e-5f;
        if (assignment.plainValue < spec.start - std::abs (spec.start) * slack)
            line << ", clamped to the range start";
        else if (assignment.plainValue > spec.end + std::abs (spec.end) * slack)
            line << ", clamped to the range end";
        else if (stored != assignment.plainValue && spec.interval > 0.0f)
            line << ", snapped to the " << ParameterOption::shortestText (spec.interval) << " step";

        lines.add (line);
    }

    return lines;
}

} // namespace glowstage
