#include "processor/GlowstageAudioProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/PreampCircuit.h"
#include "engine/StereoPreampCircuit.h"
#include "processor/ParameterTable.h"
#include "processor/SettingsChunk.h"

#include <cmath>
#include <limits>

using namespace glowstage;

namespace
{
    juce::AudioParameterFloat* makeFloatParameter (const ParameterSpec& spec)
    {
        const juce::ParameterID id { spec.identifier, 1 };

        if (spec.kind == ParameterKind::minMax)
            return new juce::AudioParameterFloat (id, spec.identifier, spec.start, spec.end, spec.defaultValue);

        return new juce::AudioParameterFloat (id, spec.identifier,
                                              juce::NormalisableRange<float> (spec.start, spec.end, 0.0f, 1.0f),
                                              spec.defaultValue);
    }

    float finiteOr (float value, float fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
} // namespace

//==============================================================================
GlowstageAudioProcessor::GlowstageAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
{
    meterPeak = 0.0f;

    juce::AudioParameterFloat** floatMembers[] = { &drive, &gain, &ub, &ra1, &ra2, &cin, &cmid, &cout,
                                                   &ck1, &ck2, &rk1, &rk2, &rin, &rg1, &rg2, &rg3 };

    const auto& toggle = parameterTable[bypassStateIndex];
    bypassState = new juce::AudioParameterBool ({ toggle.identifier, 1 }, toggle.identifier, toggle.defaultValue >= 0.5f);
    addParameter (bypassState);

    for (size_t i = 1; i < parameterTable.size(); ++i)
    {
        *floatMembers[i - 1] = makeFloatParameter (parameterTable[i]);
        addParameter (*floatMembers[i - 1]);
    }

    cathodeVoltage1.store (PreampCircuit::firstStageStartVoltage, std::memory_order_relaxed);
    cathodeVoltage2.store (PreampCircuit::secondStageStartVoltage, std::memory_order_relaxed);
    meterLevel.store (0.0f, std::memory_order_relaxed);
}

GlowstageAudioProcessor::~GlowstageAudioProcessor() = default;

//==============================================================================
const juce::String GlowstageAudioProcessor::getName() const
{
    return "Glowstage";
}

void GlowstageAudioProcessor::prepareToPlay (double sampleRate, int)
{
    meterPeak = 0.0f;

    const auto fs = static_cast<float> (sampleRate);
    const int numInputs = juce::jmin (getTotalNumInputChannels(), maxChannels);

    // A non-finite read-out must never seed the new circuit.
    const float firstStart = finiteOr (cathodeVoltage1.load (std::memory_order_relaxed), PreampCircuit::firstStageStartVoltage);
    const float secondStart = finiteOr (cathodeVoltage2.load (std::memory_order_relaxed), PreampCircuit::secondStageStartVoltage);

    for (int c = 0; c < numInputs; ++c)
    {
        stage1[c] = std::make_unique<TriodeStage> (TriodeStage::create (fs, firstStart));
        stage2[c] = std::make_unique<TriodeStage> (TriodeStage::create (fs, secondStart));
    }

    ubSmoother = std::make_unique<ParameterSmoother> (ParameterSmoother::create (fs, ub->get()));
    ra1Smoother = std::make_unique<ParameterSmoother> (ParameterSmoother::create (fs, ra1->get()));
    ra2Smoother = std::make_unique<ParameterSmoother> (ParameterSmoother::create (fs, ra2->get()));

    for (auto& track : channelTracks)
        if (track == nullptr)
            track = std::make_unique<ParameterTrack>();

    juce::AudioBuffer<float> warmUp (2, warmUpBlockLength);
    juce::MidiBuffer midi;

    for (int pass = 0; pass < warmUpBlockCount; ++pass)
    {
        warmUp.clear();
        processBlock (warmUp, midi);
    }
}

void GlowstageAudioProcessor::releaseResources()
{
}

void GlowstageAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (ubSmoother != nullptr)
    {
        // Channels without circuit state (never more than two are accepted) stay unprocessed.
        const int numChannels = juce::jmin (numInputs, maxChannels);
        const bool pairReady = numChannels == 2 && interleaveChannels
                               && stage1[0] != nullptr && stage2[0] != nullptr && stage1[1] != nullptr
                               && stage2[1] != nullptr && channelTracks[0] != nullptr && channelTracks[1] != nullptr;

        if (pairReady)
            processChannelPair (buffer, numSamples);
        else
            processChannelsInOrder (buffer, numChannels, numSamples);
    }

    for (int c = numInputs; c < numOutputs; ++c)
        buffer.clear (c, 0, numSamples);
}

void GlowstageAudioProcessor::processChannelsInOrder (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    float peak = meterPeak;
    float firstCathode = cathodeVoltage1.load (std::memory_order_relaxed);
    float secondCathode = cathodeVoltage2.load (std::memory_order_relaxed);

    for (int c = 0; c < numChannels; ++c)
    {
        if (stage1[c] == nullptr || stage2[c] == nullptr)
            continue;

        auto& first = *stage1[c];
        auto& second = *stage2[c];
        float* samples = buffer.getWritePointer (c);

        for (int n = 0; n < numSamples; ++n)
        {
            const float ubSmoothed = ubSmoother->advance (ub->get());
            const float ra1Smoothed = ra1Smoother->advance (ra1->get());
            const float ra2Smoothed = ra2Smoother->advance (ra2->get());

            float y = samples[n];

            if (bypassState->get())
            {
                const CircuitValues values { drive->get(), gain->get(), ubSmoothed, ra1Smoothed, ra2Smoothed,
                                             ra1->get(), ra2->get(), cin->get(), cmid->get(), cout->get(),
                                             ck1->get(), ck2->get(), rk1->get(), rk2->get(), rin->get(),
                                             rg1->get(), rg2->get(), rg3->get() };

                y = PreampCircuit::processSample (first, second, values, y);
                samples[n] = y;
                firstCathode = first.cathodeVoltage;
                secondCathode = second.cathodeVoltage;
            }

            // A non-finite magnitude only decays the meter, so it can never lock.
            const float magnitude = std::fabs (y);
            if (peak < magnitude && magnitude <= std::numeric_limits<float>::max())
                peak = magnitude;
            else
                peak = peak * meterDecay;
        }
    }

    meterPeak = peak;
    meterLevel.store (peak, std::memory_order_relaxed);
    cathodeVoltage1.store (firstCathode, std::memory_order_relaxed);
    cathodeVoltage2.store (secondCathode, std::memory_order_relaxed);
}

ParameterReading GlowstageAudioProcessor::readStep (const ParameterReading& previous) noexcept
{
    // The values one step of processChannelsInOrder reads, in its order. The plate resistors
    // are read once, for both the smoother and the plate current: a read a moment apart might
    // have seen the same value.
    ParameterReading r = previous;
    r.ub = ub->get();
    ubSmoother->advance (r.ub);
    r.ra1 = ra1->get();
    ra1Smoother->advance (r.ra1);
    r.ra2 = ra2->get();
    ra2Smoother->advance (r.ra2);

    const bool on = bypassState->get();
    r.circuitOn = on ? 1.0f : 0.0f;

    // With the switch off nothing else is read; the previous values stand in, unused, so that
    // the run goes on.
    if (on)
    {
        r.drive = drive->get();
        r.gain = gain->get();
        r.cin = cin->get();
        r.cmid = cmid->get();
        r.cout = cout->get();
        r.ck1 = ck1->get();
        r.ck2 = ck2->get();
        r.rk1 = rk1->get();
        r.rk2 = rk2->get();
        r.rin = rin->get();
        r.rg1 = rg1->get();
        r.rg2 = rg2->get();
        r.rg3 = rg3->get();
    }
    return r;
}

void GlowstageAudioProcessor::processStepsInOrder (int c, float* samples, int from, int to, bool& processedAny) noexcept
{
    ParameterReading reading {};
    for (int n = from; n < to; ++n)
    {
        reading = readStep (reading);
        if (reading.circuitOn == 0.0f)
            continue;

        const CircuitValues values { reading.drive, reading.gain, ubSmoother->current, ra1Smoother->current,
                                     ra2Smoother->current, reading.ra1, reading.ra2, reading.cin, reading.cmid,
                                     reading.cout, reading.ck1, reading.ck2, reading.rk1, reading.rk2, reading.rin,
                                     reading.rg1, reading.rg2, reading.rg3 };
        samples[n] = PreampCircuit::processSample (*stage1[c], *stage2[c], values, samples[n]);
        processedAny = true;
    }
}

void GlowstageAudioProcessor::processChannelPair (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    using Lane = StereoPreampCircuit::Lane;
    Lane lanes[maxChannels];

    // First every reading of the block, channel 0's steps and then channel 1's, advancing the
    // smoothers as the steps do; each lane keeps a copy of the smoothers as its block starts.
    int stoppedChannel = -1;
    int stoppedStep = numSamples;
    ParameterReading stoppedReading {};

    for (int c = 0; c < maxChannels && stoppedChannel < 0; ++c)
    {
        auto& lane = lanes[c];
        lane.first = stage1[c].get();
        lane.second = stage2[c].get();
        lane.samples = buffer.getWritePointer (c);
        lane.track = channelTracks[c].get();
        lane.ubSmoother = *ubSmoother;
        lane.ra1Smoother = *ra1Smoother;
        lane.ra2Smoother = *ra2Smoother;
        channelTracks[c]->clear();

        ParameterReading reading {};
        for (int n = 0; n < numSamples; ++n)
        {
            reading = readStep (reading);
            if (! channelTracks[c]->add (n, reading))
            {
                // More changes than the scratch holds: the steps read so far run side by side,
                // the rest one channel after the other.
                stoppedChannel = c;
                stoppedStep = n;
                stoppedReading = reading;
                break;
            }
        }
    }

    bool processed[maxChannels] = { false, false };

    if (stoppedChannel < 0)
    {
        StereoPreampCircuit::processSteps (&lanes[0], &lanes[1], 0, numSamples);
    }
    else
    {
        if (stoppedChannel == 0)
        {
            StereoPreampCircuit::processSteps (&lanes[0], nullptr, 0, stoppedStep);
        }
        else
        {
            StereoPreampCircuit::processSteps (&lanes[0], &lanes[1], 0, stoppedStep);
            StereoPreampCircuit::processSteps (&lanes[0], nullptr, stoppedStep, numSamples);
        }

        // The step whose reading found no room, with the smoothers just advanced for it.
        const int c = stoppedChannel;
        float* samples = lanes[c].samples;
        if (stoppedReading.circuitOn != 0.0f)
        {
            const auto& r = stoppedReading;
            const CircuitValues values { r.drive, r.gain, ubSmoother->current, ra1Smoother->current,
                                         ra2Smoother->current, r.ra1, r.ra2, r.cin, r.cmid, r.cout, r.ck1, r.ck2,
                                         r.rk1, r.rk2, r.rin, r.rg1, r.rg2, r.rg3 };
            samples[stoppedStep] = PreampCircuit::processSample (*stage1[c], *stage2[c], values, samples[stoppedStep]);
            processed[c] = true;
        }

        processStepsInOrder (c, samples, stoppedStep + 1, numSamples, processed[c]);
        if (c == 0)
            processStepsInOrder (1, buffer.getWritePointer (1), 0, numSamples, processed[1]);
    }

    for (int c = 0; c < maxChannels; ++c)
        processed[c] = processed[c] || lanes[c].processedAny;

    // The meter follows channel 0's block and then channel 1's; a sample left untouched is
    // its own output.
    float peak = meterPeak;
    for (int c = 0; c < maxChannels; ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        for (int n = 0; n < numSamples; ++n)
        {
            const float magnitude = std::fabs (samples[n]);
            if (peak < magnitude && magnitude <= std::numeric_limits<float>::max())
                peak = magnitude;
            else
                peak = peak * meterDecay;
        }
    }

    meterPeak = peak;
    meterLevel.store (peak, std::memory_order_relaxed);

    // The read-outs come from the last channel that ran its circuit in this block.
    for (int c = maxChannels; --c >= 0;)
    {
        if (processed[c])
        {
            cathodeVoltage1.store (stage1[c]->cathodeVoltage, std::memory_order_relaxed);
            cathodeVoltage2.store (stage2[c]->cathodeVoltage, std::memory_order_relaxed);
            break;
        }
    }
}

double GlowstageAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool GlowstageAudioProcessor::acceptsMidi() const
{
    return false;
}

bool GlowstageAudioProcessor::producesMidi() const
{
    return false;
}

void GlowstageAudioProcessor::reset()
{
}

//==============================================================================
juce::AudioProcessorEditor* GlowstageAudioProcessor::createEditor()
{
    return new PluginEditor (*this);
}

bool GlowstageAudioProcessor::hasEditor() const
{
    return true;
}

//==============================================================================
int GlowstageAudioProcessor::getNumPrograms()
{
    return 0;
}

int GlowstageAudioProcessor::getCurrentProgram()
{
    return 0;
}

void GlowstageAudioProcessor::setCurrentProgram (int)
{
}

const juce::String GlowstageAudioProcessor::getProgramName (int)
{
    return {};
}

void GlowstageAudioProcessor::changeProgramName (int, const juce::String&)
{
}

//==============================================================================
void GlowstageAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SettingsChunk::write (*this, destData);
}

void GlowstageAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    SettingsChunk::read (*this, data, sizeInBytes);
}

//==============================================================================
const juce::String GlowstageAudioProcessor::getInputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

const juce::String GlowstageAudioProcessor::getOutputChannelName (int channelIndex) const
{
    return juce::String (channelIndex + 1);
}

bool GlowstageAudioProcessor::isInputChannelStereoPair (int) const
{
    return true;
}

bool GlowstageAudioProcessor::isOutputChannelStereoPair (int) const
{
    return true;
}

//==============================================================================
bool GlowstageAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto acceptable = [] (const juce::AudioChannelSet& set)
    {
        return set.isDisabled() || set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    return acceptable (layouts.getMainInputChannelSet()) && acceptable (layouts.getMainOutputChannelSet());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GlowstageAudioProcessor();
}
