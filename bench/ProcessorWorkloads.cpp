#include "bench/Workload.h"

#include "editor/PluginEditor.h"
#include "processor/GlowstageAudioProcessor.h"
#include "processor/QualityOversampler.h"

#include <type_traits>

namespace glowstage_bench
{
namespace
{
    std::unique_ptr<GlowstageAudioProcessor> makeProcessor (int channels, bool blockKernels)
    {
        auto p = std::make_unique<GlowstageAudioProcessor>();
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        p->setBusesLayout ({ { set }, { set } });
        p->useBlockKernels = blockKernels;
        return p;
    }

    class ProcessBlock final : public Workload
    {
    public:
        ProcessBlock (int channels, int blockSize, bool blockKernels, int quality = 1, double rate = benchRate)
            : processor (makeProcessor (channels, blockKernels)), input (channels, blockSize), work (channels, blockSize)
        {
            processor->setQuality (quality);
            for (int c = 0; c < channels; ++c)
            {
                Noise noise (static_cast<unsigned> (c + 1));
                for (int n = 0; n < blockSize; ++n)
                    input.setSample (c, n, 0.25f * noise.next());
            }
            processor->prepareToPlay (rate, blockSize);
        }

        void run() override
        {
            work.makeCopyOf (input, true);
            processor->processBlock (work, midi);
        }

    private:
        std::unique_ptr<GlowstageAudioProcessor> processor;
        juce::AudioBuffer<float> input, work;
        juce::MidiBuffer midi;
    };

    // The oversampling filters alone, up and down, channel by channel as the processor runs them.
    class QualityFilters final : public Workload
    {
    public:
        QualityFilters (int channels, int blockSize, int factor)
            : factor (factor), work (channels, blockSize), input (channels, blockSize)
        {
            for (int c = 0; c < channels; ++c)
            {
                Noise noise (static_cast<unsigned> (c + 1));
                for (int n = 0; n < blockSize; ++n)
                    input.setSample (c, n, 0.25f * noise.next());
            }
            filters.prepare (GlowstageAudioProcessor::qualityChunkLength);
        }

        void run() override
        {
            work.makeCopyOf (input, true);
            for (int c = 0; c < work.getNumChannels(); ++c)
            {
                filters.up (factor, c, work.getReadPointer (c), work.getNumSamples());
                filters.down (factor, c, work.getWritePointer (c), work.getNumSamples());
            }
        }

    private:
        int factor;
        QualityOversampler filters;
        juce::AudioBuffer<float> work, input;
    };

    class Prepare final : public Workload
    {
    public:
        Prepare (int channels, bool blockKernels) : processor (makeProcessor (channels, blockKernels)) {}

        void run() override { processor->prepareToPlay (benchRate, 512); }

    private:
        std::unique_ptr<GlowstageAudioProcessor> processor;
    };

    // The editor's timer callback, reached through its Timer base once the editor has one.
    template <typename Editor>
    constexpr bool editorHasTimer = std::is_convertible_v<Editor*, juce::Timer*>;

    template <typename Editor>
    class EditorTick final : public Workload
    {
    public:
        EditorTick() : processor (makeProcessor (2, true))
        {
            processor->prepareToPlay (benchRate, 512);
            editor.reset (processor->createEditorIfNeeded());
        }

        ~EditorTick() override { editor.reset(); }

        void run() override
        {
            if constexpr (editorHasTimer<Editor>)
                static_cast<juce::Timer&> (*static_cast<Editor*> (editor.get())).timerCallback();
        }

    private:
        std::unique_ptr<GlowstageAudioProcessor> processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    class SettingsSave final : public Workload
    {
    public:
        void run() override
        {
            juce::MemoryBlock chunk;
            processor->getStateInformation (chunk);
            size += chunk.getSize();
        }

    private:
        std::unique_ptr<GlowstageAudioProcessor> processor = makeProcessor (2, true);
        size_t size = 0;
    };

    class SettingsLoad final : public Workload
    {
    public:
        SettingsLoad() { processor->getStateInformation (chunk); }

        void run() override { processor->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize())); }

    private:
        std::unique_ptr<GlowstageAudioProcessor> processor = makeProcessor (2, true);
        juce::MemoryBlock chunk;
    };
} // namespace

std::vector<WorkloadSpec> processorWorkloads()
{
    std::vector<WorkloadSpec> specs;

    for (int block : { 32, 64, 512, 4096 })
    {
        const auto suffix = "/" + std::to_string (block);
        // clang-format off
        specs.push_back ({ "processBlock/mono" + suffix, (double) block, 1,
                           [block] { return std::make_unique<ProcessBlock> (1, block, true); }, {} });
        specs.push_back ({ "processBlock/stereo" + suffix, (double) block, 2,
                           [block] { return std::make_unique<ProcessBlock> (2, block, true); }, {} });
        specs.push_back ({ "processBlock/stereo-in-order" + suffix, (double) block, 2,
                           [block] { return std::make_unique<ProcessBlock> (2, block, false); }, {} });
        // clang-format on
    }

    // Each quality: the whole processor, the filters alone, and the circuit alone at the inner
    // rate (the same inner samples at 1x); all per 512 host frames.
    for (const int factor : { 2, 4, 8 })
    {
        const auto suffix = "-" + std::to_string (factor) + "x/512";
        for (const int channels : { 1, 2 })
        {
            const std::string layout = channels == 1 ? "mono" : "stereo";
            // clang-format off
            specs.push_back ({ "quality/" + layout + suffix, 512.0, channels,
                               [=] { return std::make_unique<ProcessBlock> (channels, 512, true, factor); }, {} });
            specs.push_back ({ "quality-filters/" + layout + suffix, 512.0, channels,
                               [=] { return std::make_unique<QualityFilters> (channels, 512, factor); }, {} });
            specs.push_back ({ "quality-circuit/" + layout + suffix, 512.0, channels,
                               [=] { return std::make_unique<ProcessBlock> (channels, 512 * factor, true, 1, benchRate * factor); }, {} });
            // clang-format on
        }
    }

    const double warmUpFrames = GlowstageAudioProcessor::warmUpBlockLength * GlowstageAudioProcessor::warmUpBlockCount;
    specs.push_back ({ "prepareToPlay/mono", warmUpFrames, 1, [] { return std::make_unique<Prepare> (1, true); }, {} });
    specs.push_back ({ "prepareToPlay/stereo", warmUpFrames, 2, [] { return std::make_unique<Prepare> (2, true); }, {} });
    specs.push_back ({ "prepareToPlay/stereo-in-order", warmUpFrames, 2, [] { return std::make_unique<Prepare> (2, false); }, {} });

    // One tick serves 50 ms of audio; a settings save or load is set against one 512-sample block.
    if constexpr (editorHasTimer<PluginEditor>)
        specs.push_back ({ "editor/timer-tick", 0.05 * benchRate, 2, [] { return std::make_unique<EditorTick<PluginEditor>>(); }, {} });
    else
        specs.push_back ({ "editor/timer-tick", 0.05 * benchRate, 2, nullptr, "the editor has no timer yet" });

    specs.push_back ({ "settings/save", 512, 2, [] { return std::make_unique<SettingsSave>(); }, {} });
    specs.push_back ({ "settings/load", 512, 2, [] { return std::make_unique<SettingsLoad>(); }, {} });
    return specs;
}

} // namespace glowstage_bench
