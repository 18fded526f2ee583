#include "tools/presets/PresetDocument.h"

#include "editor/PluginEditor.h"
#include "processor/FactoryPresets.h"
#include "processor/GlowstageAudioProcessor.h"
#include "tools/files/OutputFile.h"
#include "tools/render/CircuitAnalyzer.h"
#include "tools/render/ParameterOption.h"

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace glowstage
{

namespace
{
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    juce::String signedDb (double value, int decimals)
    {
        return (value >= 0.0 ? "+" : utf8 ("\xe2\x88\x92")) + juce::String (std::abs (value), decimals) + " dB";
    }

    constexpr auto hz = &CircuitAnalyzer::frequencyText;

    juce::String value (const FactoryPreset& preset, int index)
    {
        const auto& option = ParameterOption::all()[(size_t) index];
        auto text = option.formatDisplay (preset.values[(size_t) index]);
        if (option.displayUnit().decibels)
            text = signedDb (option.toDisplay (preset.values[(size_t) index]), 2);
        return text;
    }

    juce::String group (const FactoryPreset& preset, const std::vector<int>& indices)
    {
        juce::StringArray parts;
        for (const auto i : indices)
            parts.add (i == bypassStateIndex ? juce::String (preset.values[(size_t) i] >= 0.5f ? "circuit on" : "circuit off")
                                             : juce::String (ParameterOption::all()[(size_t) i].name) + " " + value (preset, i));
        return parts.joinIntoString (", ");
    }

    struct Analysis
    {
        juce::String gain, clip, corners, stage[2], cathodeCorners;
    };

    Analysis analyse (const FactoryPreset& preset, double rate)
    {
        const CircuitSettings settings (FactoryPresets::stateChunk (preset), {});
        const auto report = CircuitAnalyzer (settings, rate).run();

        Analysis analysis;
        analysis.gain = signedDb (report.smallSignalGainDb, 1) + " output/input, " + signedDb (report.circuitGainDb, 1) + " circuit voltage gain";

        if (std::isfinite (report.clipInputDbfs))
            analysis.clip = "input " + signedDb (report.clipInputDbfs, 1).replace (" dB", " dBFS") + ", output "
                            + signedDb (report.clipOutputDbfs, 1).replace (" dB", " dBFS");
        else if (! report.levels.empty() && report.levels.front().thdPercent >= AnalysisReport::clipThresholdPercent)
            analysis.clip = "below " + signedDb (report.clipSearchLowDbfs, 0).replace (" dB", " dBFS") + " input";
        else
            analysis.clip = "above " + signedDb (report.clipSearchHighDbfs, 0).replace (" dB", " dBFS") + " input";

        analysis.corners = (std::isfinite (report.lowCornerHz) ? hz (report.lowCornerHz) : "below " + hz (report.bandLowHz)) + " and "
                           + (std::isfinite (report.highCornerHz) ? hz (report.highCornerHz) : "above " + hz (report.bandHighHz));

        for (int stage = 0; stage < 2; ++stage)
        {
            const auto& point = report.stages[(size_t) stage];
            analysis.stage[stage] = "cathode " + juce::String (point.cathodeVoltage, 2) + " V, plate " + juce::String (point.plateVoltage, 1)
                                    + " V, " + juce::String (point.plateCurrent * 1000.0, 2) + " mA";
        }
        analysis.cathodeCorners = hz (report.cathodeCorner1) + " and " + hz (report.cathodeCorner2);
        return analysis;
    }
} // namespace

juce::String PresetDocument::markdown (double rate)
{
    const auto& presets = FactoryPresets::all();
    std::vector<Analysis> analyses;
    for (const auto& preset : presets)
        analyses.push_back (analyse (preset, rate));

    juce::String text;
    text << "# Factory presets\n\n"
         << "Glowstage comes with " << (int) presets.size() << " presets: in every LV2 host's preset menu (they live in the "
         << "bundle), as VST3 presets (`make install` puts them in `~/.vst3/presets/ZELK/Glowstage`), and in the renderer "
         << "(`glowstage-render --list-presets`, `--preset NAME`). Values are shown in the editor's units; the figures are "
         << "what `glowstage-render --analyze --preset NAME` measures at " << juce::String (rate / 1000.0, 1) << " kHz.\n\n"
         << "This page is written from the preset table (`processor/FactoryPresets.cpp`) by `make presets-doc`; edit the "
         << "table, not the page.\n\n"
         << "| Preset | Small-signal gain | Clip level (1 % THD) | " << utf8 ("\xe2\x88\x92") << "3 dB points |\n"
         << "|---|---|---|---|\n";

    for (size_t i = 0; i < presets.size(); ++i)
        text << "| [" << presets[i].name << "](#" << FactoryPresets::identifier (presets[i]) << ") | "
             << analyses[i].gain.upToFirstOccurrenceOf (" output", false, false) << " | " << analyses[i].clip << " | "
             << analyses[i].corners << " |\n";

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& preset = presets[i];
        const auto& analysis = analyses[i];
        text << "\n## " << preset.name << "\n\n"
             << juce::String (juce::CharPointer_UTF8 (preset.description)) << "\n\n"
             << "![" << preset.name << " in the editor](presets/" << FactoryPresets::identifier (preset) << ".jpg)\n\n"
             << valueLines (preset) << "\n"
             << "Analysis: small-signal gain at 1 kHz " << analysis.gain << "; clip level " << analysis.clip << "; "
             << utf8 ("\xe2\x88\x92") << "3 dB points " << analysis.corners << ".\n"
             << "Operating point: stage 1 " << analysis.stage[0] << "; stage 2 " << analysis.stage[1] << "; cathode corners "
             << analysis.cathodeCorners << ".\n";
    }

    return text;
}

juce::String PresetDocument::valueLines (const FactoryPreset& p)
{
    const std::pair<const char*, std::vector<int>> groups[] = {
        { "Levels", { bypassStateIndex, driveIndex, gainIndex } },
        { "Supply and plates", { ubIndex, ra1Index, ra2Index } },
        { "Coupling", { cinIndex, cmidIndex, coutIndex } },
        { "Cathodes", { rk1Index, ck1Index, rk2Index, ck2Index } },
        { "Source and grids", { rinIndex, rg1Index, rg2Index, rg3Index } },
    };

    juce::String text;
    std::array<bool, parameterCount> shown {};
    for (const auto& [title, indices] : groups)
    {
        text << "- " << title << ": " << group (p, indices) << "\n";
        for (const auto i : indices)
            shown[(size_t) i] = true;
    }

    // A parameter no group names yet is still listed.
    juce::StringArray others;
    for (size_t i = 0; i < parameterCount; ++i)
        if (! shown[i])
            others.add (group (p, { (int) i }));
    if (! others.isEmpty())
        text << "- Other: " << others.joinIntoString (", ") << "\n";

    return text;
}

juce::Image PresetDocument::editorPicture (const FactoryPreset& preset, float scale)
{
    GlowstageAudioProcessor processor;
    processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } });
    FactoryPresets::applyTo (preset, processor);
    processor.prepareToPlay (analysisRate, 512);

    // A moment of audio after the warm-up, so the read-outs come from the circuit itself.
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
    {
        block.clear();
        processor.processBlock (block, midi);
    }

    PluginEditor editor (processor);
    editor.stopTimer();
    editor.timerCallback();
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

juce::String PresetDocument::write (const juce::File& docs)
{
    const auto pictures = docs.getChildFile ("presets");
    if (! pictures.isDirectory() && ! pictures.createDirectory())
        return pictures.getFullPathName() + ": cannot create the folder";

    for (const auto& preset : FactoryPresets::all())
    {
        // Photographs of the artwork more than line drawings: JPEG keeps the page light.
        const auto file = pictures.getChildFile (FactoryPresets::identifier (preset) + ".jpg");
        juce::MemoryOutputStream jpegData;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (pictureQuality);
        if (! jpeg.writeImageToStream (editorPicture (preset, pictureScale).convertedToFormat (juce::Image::RGB), jpegData))
            return file.getFullPathName() + ": cannot be written";
        if (const auto problem = OutputFile::writeWhole (file, jpegData.getData(), jpegData.getDataSize()); problem.isNotEmpty())
            return problem;
    }

    return OutputFile::writeText (docs.getChildFile ("presets.md"), markdown (analysisRate));
}

} // namespace glowstage
