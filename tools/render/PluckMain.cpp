#include "tools/render/PluckSynth.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

// Writes the demo's plucked-string phrase: glowstage-pluck OUT.wav
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: glowstage-pluck OUT.wav\n";
        return 2;
    }

    const double rate = 44100.0;
    const auto buffer = glowstage::PluckSynth::renderPhrase (rate);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1])));
    file.deleteFile();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
    {
        std::cerr << "glowstage-pluck: " << file.getFullPathName() << ": cannot be written\n";
        return 1;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return 1;
    stream.release();

    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()) ? 0 : 1;
}
