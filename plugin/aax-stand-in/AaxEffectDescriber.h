#pragma once

#include "plugin/aax-stand-in/AaxEffectDescription.h"
#include "plugin/aax-stand-in/AaxHostStemSupport.h"
#include "plugin/aax-stand-in/AaxProcessorFactory.h"

/** The effect description an AAX host runs when it loads the bundle: names, category, every
    channel configuration the processor accepts with its identifiers, and the package identity.
    The configurations' plug-in IDs are computed from the layouts each time, never stored. */
class AaxEffectDescriber final
{
public:
    /** `host` is null when the host offers no stem-format support information. */
    static AaxEffectDescription describe (const AaxHostStemSupport* host,
                                          const AaxProcessorFactory::Function& makeProcessor = AaxProcessorFactory::create);

    /** base jcaa plus the input's stem-format index: shared by configurations with one input. */
    static uint32_t inputOnlyPluginId (const juce::AudioChannelSet& mainInput);

    /** Whether the host counts a format as supported: its own answer where it gives one,
        otherwise the formats up to 7.1. */
    static bool hostSupports (const AaxHostStemSupport* host, const class AaxStemFormat& format);

    AaxEffectDescriber() = delete;
};
