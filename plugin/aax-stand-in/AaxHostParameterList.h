#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The flat list of parameters an AAX host sees: the processor's in their order, then the
    client's own master bypass. Everything but the parameter objects is fixed at construction. */
class AaxHostParameterList final
{
public:
    static constexpr int maxNameLength = 31;
    static constexpr int shortNameLength = 4;
    static constexpr int maxNumSteps = 2048;

    struct Entry
    {
        juce::String identifier;
        juce::String name;
        juce::String shortName;
        float defaultValue;
        bool discrete;
        bool automatable;
        int numSteps;
        juce::AudioProcessorParameter* parameter;
    };

    AaxHostParameterList (juce::AudioProcessor& processor, juce::AudioParameterBool& masterBypass);

    int size() const noexcept { return static_cast<int> (entries.size()); }
    const Entry& operator[] (int index) const { return entries[static_cast<size_t> (index)]; }

    /** The host index of a parameter identifier, or -1. */
    int indexOf (const juce::String& identifier) const;

    /** How many of the entries belong to the processor (the rest are the client's). */
    int numProcessorParameters() const noexcept { return numOwnedByProcessor; }

private:
    std::vector<Entry> entries;
    int numOwnedByProcessor = 0;
};
