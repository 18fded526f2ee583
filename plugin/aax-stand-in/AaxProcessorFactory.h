#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

/** Makes the plug-in's processor the way an AAX client does: with the AAX wrapper type set
    for the duration of its construction. */
class AaxProcessorFactory final
{
public:
    using Function = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    static std::unique_ptr<juce::AudioProcessor> create();

    AaxProcessorFactory() = delete;
};
