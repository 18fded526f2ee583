#include "plugin/aax-stand-in/AaxProcessorFactory.h"

std::unique_ptr<juce::AudioProcessor> AaxProcessorFactory::create()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
