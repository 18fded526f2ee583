#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** What the effect description registers with an AAX host, in registration order. */
class AaxEffectDescription final
{
public:
    /** AAX property numbers, as the SDK numbers them. */
    // clang-format off
    enum PropertyId : int
    {
        manufacturerId         = 11,
        productId              = 12,
        nativePluginId         = 13,
        audioSuitePluginId     = 14,
        inputOnlyPluginId      = 18,
        inputStemFormat        = 51,
        outputStemFormat       = 52,
        canBypass              = 60,
        multiMonoSupported     = 304,
        observesTransportState = 308
    };
    // clang-format on

    struct Property
    {
        int id;
        int64_t value;
    };

    /** One channel configuration: its properties in the order they were added. */
    struct Configuration
    {
        std::vector<Property> properties;

        /** The value of a property, or `fallback` when the configuration does not carry it. */
        int64_t valueOf (int id, int64_t fallback = -1) const;
    };

    juce::StringArray names;
    uint32_t category = 0;
    juce::StringArray creationEntries;
    std::vector<Configuration> configurations;
    juce::String effectIdentifier;
    juce::String manufacturerName;
    juce::StringArray packageNames;
    uint32_t versionCode = 0;
};
