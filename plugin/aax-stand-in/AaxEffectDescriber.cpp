/*
 * Builds the description of the effect by asking a temporary processor which channel layouts it
 * accepts. Every pairing of a known input format with a known output format is tried, first
 * against the host's support and then against the processor. Each pair that passes both becomes
 * one configuration with its own list of properties. Names, category and package identity come
 * mainly from build-time macros and are shared by all configurations.
 */
#include "plugin/aax-stand-in/AaxEffectDescriber.h"

#include "plugin/aax-stand-in/AaxFourCharCode.h"
#include "plugin/aax-stand-in/AaxStemFormat.h"

#include <juce_events/juce_events.h>

// Options this layer has no property for must stay at their defaults.
static_assert (! JucePlugin_AAXDisableDynamicProcessing, "always-process constraint is not described");
static_assert (! JucePlugin_AAXDisableDefaultSettingsChunks, "default-settings constraint is not described");
static_assert (! JucePlugin_AAXDisableSaveRestore, "save/restore is always offered");
// The build stops if one of these is switched on, as no configuration below carries a MIDI
// property.
static_assert (! JucePlugin_WantsMidiInput && ! JucePlugin_ProducesMidiOutput && ! JucePlugin_IsSynth
                   && ! JucePlugin_IsMidiEffect,
               "the description registers an audio effect without MIDI nodes");

// The output plays no part: a stereo input gives the same ID whether the output is mono or stereo.
uint32_t AaxEffectDescriber::inputOnlyPluginId (const juce::AudioChannelSet& mainInput)
{
    return AaxFourCharCode::pack ("jcaa") + static_cast<uint32_t> (AaxStemFormat::inputOnlyIndexOf (mainInput));
}

bool AaxEffectDescriber::hostSupports (const AaxHostStemSupport* host, const AaxStemFormat& format)
{
    if (host != nullptr)
        if (const auto answer = host->supportsStemFormat (format.getCode()))
            return *answer;

    return format.getIndex() <= AaxStemFormat::highestAssumedSupportedIndex;
}

AaxEffectDescription AaxEffectDescriber::describe (const AaxHostStemSupport* host,
                                                   const AaxProcessorFactory::Function& makeProcessor)
{
    // Declared before the processor so that it is destroyed after it: JUCE must be initialised for
    // as long as the processor is in use.
    const juce::ScopedJuceInitialiser_GUI guiSupport;

    AaxEffectDescription description;
    const auto processor = makeProcessor();

    description.names.add (JucePlugin_Name);
    description.names.addArray (processor->getAlternateDisplayNames());
    // The comparison is case-sensitive and the first occurrence is kept, so the plug-in's own name
    // stays at the front.
    description.names.removeDuplicates (false);

    description.category = static_cast<uint32_t> (JucePlugin_AAXCategory);
    description.creationEntries.add ("effect view");
    description.creationEntries.add ("effect parameters");

    using Id = AaxEffectDescription::PropertyId;

    // Pairs are ordered, so 3 formats would give 9 candidates, with mono to stereo and stereo to
    // mono tried separately.
    for (const auto& input : AaxStemFormat::all())
    {
        for (const auto& output : AaxStemFormat::all())
        {
            if (! hostSupports (host, input) || ! hostSupports (host, output))
                continue;

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (input.getLayout());
            layout.outputBuses.add (output.getLayout());

            // The layout has one bus each way, so a processor with a different bus count, such as
            // one with a side-chain input, gets no configuration.
            if (processor->getBusCount (true) != 1 || processor->getBusCount (false) != 1
                || ! processor->checkBusesLayoutSupported (layout))
                continue;

            AaxEffectDescription::Configuration configuration;
            // Refers into configuration, so it must not be used once that is moved into the list.
            auto& p = configuration.properties;

            p.push_back ({ Id::manufacturerId, static_cast<int64_t> (JucePlugin_AAXManufacturerCode) });
            p.push_back ({ Id::productId, static_cast<int64_t> (JucePlugin_AAXProductId) });
            p.push_back ({ Id::canBypass, JucePlugin_AAXDisableBypass ? 0 : 1 });
            p.push_back ({ Id::observesTransportState, 1 });
            p.push_back ({ Id::inputStemFormat, static_cast<int64_t> (input.getCode()) });
            p.push_back ({ Id::outputStemFormat, static_cast<int64_t> (output.getCode()) });
            // The last argument selects the kind of ID: false here, true for the AudioSuite one
            // below.
            p.push_back ({ Id::nativePluginId,
                           processor->getAAXPluginIDForMainBusConfig (input.getLayout(), output.getLayout(), false) });
            p.push_back ({ Id::inputOnlyPluginId, static_cast<int64_t> (inputOnlyPluginId (input.getLayout())) });

            // When AudioSuite is disabled the property is left out entirely, whereas bypass and
            // multi-mono are listed with 0.
            if (! JucePlugin_AAXDisableAudioSuite)
                p.push_back ({ Id::audioSuitePluginId,
                               processor->getAAXPluginIDForMainBusConfig (input.getLayout(), output.getLayout(), true) });

            p.push_back ({ Id::multiMonoSupported, JucePlugin_AAXDisableMultiMono ? 0 : 1 });

            description.configurations.push_back (std::move (configuration));
        }
    }

    // The identifier macro holds bare tokens and not a string literal, so it has to be turned into
    // text.
    description.effectIdentifier = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
    description.manufacturerName = JucePlugin_Manufacturer;
    description.packageNames.add (JucePlugin_Desc);
    description.packageNames.add (JucePlugin_Name);
    description.versionCode = static_cast<uint32_t> (JucePlugin_VersionCode);

    return description;
}
