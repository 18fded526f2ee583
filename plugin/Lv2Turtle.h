#pragma once

#include <juce_core/juce_core.h>

/** The description of the LV2 plug-in and its editor, written into the bundle when it is
    built: manifest.ttl (the plug-in and its UI), dsp.ttl (ports, features, units) and ui.ttl. */
class Lv2Turtle final
{
public:
    struct Identity
    {
        juce::String uri;
        juce::String name;
        juce::String maker;
        juce::String homepage;
        juce::String version; // "major.minor.micro"
        int channels;
        bool hasEditor;
    };

    static juce::String manifest (const Identity&, const juce::String& binaryName);
    static juce::String dsp (const Identity&);
    static juce::String ui (const Identity&);

    /** A port value as the description writes it (Lv2PortLayout::number). */
    static juce::String number (float value);

    /** Writes the three files beside the library. Returns an empty string, or what failed. */
    static juce::String write (const Identity&, const juce::File& library);
};
