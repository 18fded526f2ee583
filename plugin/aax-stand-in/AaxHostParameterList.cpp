#include "plugin/aax-stand-in/AaxHostParameterList.h"

namespace
{
juce::String hostIdentifierOf (juce::AudioProcessorParameter& parameter, int index)
{
#if JUCE_FORCE_USE_LEGACY_PARAM_IDS
    juce::ignoreUnused (parameter);
    return juce::String (index);
#else
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;

    return juce::String (index);
#endif
}

AaxHostParameterList::Entry makeEntry (juce::AudioProcessorParameter& parameter, const juce::String& identifier)
{
    return { identifier,
             parameter.getName (AaxHostParameterList::maxNameLength),
             parameter.getName (AaxHostParameterList::shortNameLength),
             parameter.getDefaultValue(),
             parameter.isDiscrete(),
             parameter.isAutomatable(),
             juce::jmin (parameter.getNumSteps(), AaxHostParameterList::maxNumSteps),
             &parameter };
}
} // namespace

AaxHostParameterList::AaxHostParameterList (juce::AudioProcessor& processor, juce::AudioParameterBool& masterBypass)
{
    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
        entries.push_back (makeEntry (*parameters[i], hostIdentifierOf (*parameters[i], i)));

    numOwnedByProcessor = static_cast<int> (entries.size());
    entries.push_back (makeEntry (masterBypass, masterBypass.paramID));
}

int AaxHostParameterList::indexOf (const juce::String& identifier) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].identifier == identifier)
            return static_cast<int> (i);

    return -1;
}
