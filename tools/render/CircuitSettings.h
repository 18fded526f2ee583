#pragma once

#include "tools/render/RenderOptions.h"

#include <juce_core/juce_core.h>

class GlowstageAudioProcessor;

namespace glowstage
{

/** The settings every processor of one run receives: an optional settings chunk, then the
    command-line assignments in order. Applying the same steps to every processor gives every
    one exactly the same parameter values, as a host restoring a session would. */
class CircuitSettings final
{
public:
    CircuitSettings() = default;
    CircuitSettings (juce::MemoryBlock stateChunk, std::vector<SettingAssignment> settings);

    /** Reads a settings chunk file. Returns an empty string, or a one-line reason why the file
        is not a chunk the plug-in could have saved. */
    static juce::String loadStateFile (const juce::File& file, juce::MemoryBlock& chunk);

    /** Loads the chunk (if any) through setStateInformation, then assigns each setting through
        its parameter, which clamps it into its range and snaps it to its step, then sets the
        quality if one was given. */
    void applyTo (GlowstageAudioProcessor& processor) const;

    /** One line per command-line setting: what was typed and what the parameter now holds. */
    juce::StringArray describe (const GlowstageAudioProcessor& processor) const;

    /** Empty when the circuit with the processor's current values can be run at this rate; else
        why not: the rate must lie in the supported span. Any setting runs at any such rate, the
        processor taking a sample in stable sub-steps where one step would diverge. */
    static juce::String checkSampleRate (const GlowstageAudioProcessor& processor, double sampleRate);

    bool hasStateChunk() const noexcept { return stateChunk.getSize() > 0; }

    /** These settings with the plug-in's quality set after everything else; 0 keeps the
        chunk's. */
    CircuitSettings withQuality (int factor) const
    {
        auto copy = *this;
        copy.quality = factor;
        return copy;
    }

    /** These settings with the circuit at the host's rate and no latency, whatever the chunk
        chose: for the paths that resample themselves or measure the bare circuit. */
    CircuitSettings atOneTimes() const
    {
        auto copy = withQuality (1);
        copy.renderQuality = 0;
        return copy;
    }

    /** For the analysis: a quality chosen on the command line is kept (the plug-in's path is
        measured), a chunk's is not (the bare circuit); never a render quality. */
    CircuitSettings forAnalysis() const
    {
        auto copy = quality > 1 ? *this : atOneTimes();
        copy.renderQuality = 0;
        return copy;
    }

    /** The quality given on the command line; 0 when none was. */
    int chosenQuality() const noexcept { return quality; }

    /** These settings with one more assignment after the others. */
    CircuitSettings with (const SettingAssignment& assignment) const
    {
        auto copy = *this;
        copy.assignments.push_back (assignment);
        return copy;
    }

private:
    juce::MemoryBlock stateChunk;
    std::vector<SettingAssignment> assignments;
    int quality = 0;
    int renderQuality = -1; // -1: the chunk's
};

} // namespace glowstage
