#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace glowstage
{

/** Sample format of the written files. */
enum class SampleFormat
{
    automatic, // 32-bit float for float input where the container holds it, else 24-bit
    float32,
    int24,
    int16
};

/** One setting given on the command line, already converted to the parameter's plain value. */
struct SettingAssignment
{
    int parameterIndex;
    float plainValue;
    juce::String text; // as typed, for the echo
};

/** --sweep NAME=FROM:TO[:STEPS]: one setting stepped across a span, in plain values. */
struct SweepRange
{
    int parameterIndex = -1; // -1: no sweep
    double from = 0.0;
    double to = 0.0;
    int steps = 9;
    bool logarithmic = true;
    juce::String text; // as typed

    static constexpr int maxSteps = 64;

    /** Parses the option's value; empty string on success, else a one-line reason. */
    static juce::String parse (const juce::String& text, SweepRange& result);

    double valueAt (int step) const noexcept;
};

/** Everything the command line says, checked for form but not yet against the file system. */
struct RenderOptions
{
    juce::StringArray inputs;
    juce::String output;       // -o: one input only
    juce::String outputFolder; // --out-dir
    SampleFormat format = SampleFormat::automatic;
    int blockSize = 512;
    int jobs = 0; // 0: one per core
    juce::String stateFile;
    juce::String presetName; // a factory preset, checked against the table
    bool listPresets = false;
    juce::String saveStateFile;
    bool quiet = false;
    bool force = false; // replace write-protected outputs
    bool analyze = false;
    bool rateGiven = false;
    juce::String plotFile;
    double analysisRate = 48000.0;
    int oversample = 1; // the circuit runs at this multiple of the rate
    int quality = 0;    // --quality: the plug-in's own factor; 0 when not given
    SweepRange sweep;
    double sweepLevelDbfs = 0.0; // input level of the sweep's THD column
    bool sweepLevelGiven = false;
    bool help = false;
    bool version = false;
    std::vector<SettingAssignment> settings; // in command-line order

    static constexpr int maxBlockSize = 65536;
    static constexpr int maxJobs = 256;
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;

    /** Parses the arguments (without the program name). Returns an empty string on success,
        else a one-line message naming the offending argument. An option given more than once
        takes its last value, as each setting does. */
    static juce::String parse (const juce::StringArray& arguments, RenderOptions& result);

    /** The --help text. */
    static juce::String usage();
};

} // namespace glowstage
