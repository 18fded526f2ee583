#include "editor/PluginEditor.h"

#include "processor/GlowstageAudioProcessor.h"

// Placeholder window until the editor lands.
PluginEditor::PluginEditor (GlowstageAudioProcessor& p)
    : AudioProcessorEditor (p)
{
    setSize (640, 420);
}

PluginEditor::~PluginEditor() = default;

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void PluginEditor::resized()
{
}
