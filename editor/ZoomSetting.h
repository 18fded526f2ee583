#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

/** The editor's zoom: one choice per user, shared by every instance and kept between sessions
    in the user's own settings file, never in a plug-in's saved state, so that a project opens
    the same on any screen. */
class ZoomSetting final
{
public:
    static constexpr std::array<float, 4> choices { 1.0f, 1.25f, 1.5f, 2.0f };

    /** The settings file in the user's configuration folder. */
    static juce::File defaultFile();

    explicit ZoomSetting (const juce::File& settingsFile = defaultFile());

    /** The stored choice; 1 when there is none, or what is stored is not one of the choices. */
    float load() const;

    /** Stores a choice (anything else is refused); false when it is refused or cannot be written. */
    bool store (float zoom) const;

    static bool isChoice (float zoom) noexcept;

    /** The most of the file ever read: the setting takes a hundred bytes, and a longer file is
        not one this class wrote. */
    static constexpr int maxFileBytes = 64 * 1024;

private:
    /** The file's text, if it is a regular file (not a FIFO, device or folder, which could hold
        the caller up for good) of at most maxFileBytes. */
    bool read (juce::String& text) const;

    juce::File file;
};
