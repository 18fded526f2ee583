#include "processor/GlowstageAudioProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/ChannelPairKernel.h"
#include "engine/CircuitStepLimit.h"
#include "engine/MonoBlockKernel.h"
#include "engine/PreampCircuit.h"
#include "processor/FiniteParameterBool.h"
#include "processor/FiniteParameterFloat.h"
#include "processor/ParameterReader.h"
#include "processor/ParameterTable.h"
#include "processor/SettingsChunk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace glowstage;

namespace
{
juce::AudioParameterFloat* makeFloatParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.identifier, 1 };

    // The framework's minimum/maximum constructor gives the range an interval of 0.01.
    if (spec.kind == ParameterKind::minMax)
        return new FiniteParameterFloat (id, spec.identifier, { spec.start, spec.end, 0.01f }, spec.defaultValue);

    return new FiniteParameterFloat (id, spec.identifier, juce::NormalisableRange<float> (spec.start, spec.end, 0.0f, 1.0f),
                                     spec.defaultValue);
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

bool sameBits (const StepValues& a, const StepValues& b) noexcept
{
    return std::memcmp (&a, &b, sizeof (StepValues)) == 0;
}

// Whether the circuit, with the values it takes now, needs sub-steps at its rate: the block
// kernels take one step per sample, so such a block runs in the plain order instead. The
// smoothed values glide towards the set ones during the block; the end of the glide that
// shortens the steps more counts (a higher supply, a lower plate resistance).
bool needsSubSteps (const GlowstageAudioProcessor& p, const TriodeStage& record) noexcept
{
    // Every value, whatever the switch: it may turn on during the block.
    ParameterReading r {};
    ParameterReader::readFloatValues<ParameterRead::everyStep> (p, r);
    ParameterReader::readFloatValues<ParameterRead::whileOn> (p, r);
    return CircuitStepLimit::runNeedsSubSteps (r, p.ubSmoother->current, p.ra1Smoother->current, p.ra2Smoother->current,
                                               record.sampleRate, record.plateFactor);
}

// One step of the meter's peak follower. A non-finite magnitude only decays it, so it can
// never lock.
inline float followMeter (float peak, float y) noexcept
{
    const float magnitude = std::fabs (y);
    if (peak < magnitude && magnitude <= std::numeric_limits<float>::max())
        return magnitude;
    return peak * GlowstageAudioProcessor::meterDecay;
}
} // namespace

//==============================================================================
GlowstageAudioProcessor::GlowstageAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
{
    meterPeak = 0.0f;

    const auto& toggle = parameterTable[bypassStateIndex];
    bypassState = new FiniteParameterBool ({ toggle.identifier, 1 }, toggle.identifier, toggle.defaultValue >= 0.5f);
    addParameter (bypassState);

    for (size_t i = 1; i < parameterTable.size(); ++i)
    {
        floatParameters[i - 1] = makeFloatParameter (parameterTable[i]);
        addParameter (floatParameters[i - 1]);
    }

    cathodeVoltage1.store (PreampCircuit::firstStageStartVoltage, std::memory_order_relaxed);
    cathodeVoltage2.store (PreampCircuit::secondStageStartVoltage, std::memory_order_relaxed);
    meterLevel.store (0.0f, std::memory_order_relaxed);

    // Constants the audio thread reads; the filters are designed once per process.
    for (size_t i = 0; i < QualityOversampler::factors.size(); ++i)
        factorLatencies[i] = QualityOversampler::latencyFor (QualityOversampler::factors[i]);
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

    // The circuit is built at the inner rate: its smoothing, warm-up and stability choice are
    // those of that rate, in seconds the same as at 1x.
    const int factor = wantedFactor();
    hostRate = sampleRate;
    activeFactor = factor;
    switchState = Switch::steady;
    fadePosition = 0;
    fadeLength = std::max (1, (int) std::lround (switchFadeSeconds * sampleRate));

    const auto fs = static_cast<float> (sampleRate * factor);
    const int numInputs = juce::jmin (getTotalNumInputChannels(), maxChannels);

    // A non-finite read-out must never seed the new circuit.
    const float firstStart = finiteOr (cathodeVoltage1.load (std::memory_order_relaxed), PreampCircuit::firstStageStartVoltage);
    const float secondStart = finiteOr (cathodeVoltage2.load (std::memory_order_relaxed), PreampCircuit::secondStageStartVoltage);

    for (int c = 0; c < numInputs; ++c)
    {
        stage1[c] = std::make_unique<TriodeStage> (TriodeStage::create (fs, firstStart));
        stage2[c] = std::make_unique<TriodeStage> (TriodeStage::create (fs, secondStart));
    }

    ubSmoother = std::make_unique<ParameterSmoother> (ParameterSmoother::create (fs, floatParameter (ubIndex)->get()));
    ra1Smoother = std::make_unique<ParameterSmoother> (ParameterSmoother::create (fs, floatParameter (ra1Index)->get()));
    ra2Smoother = std::make_unique<ParameterSmoother> (ParameterSmoother::create (fs, floatParameter (ra2Index)->get()));

    if (channelTrack == nullptr)
        channelTrack = std::make_unique<ParameterTrack>();

    // Every factor's filters, so that a switch on the audio thread needs no memory. The chunk
    // is fixed, so the output depends on the blocks the host hands in and on nothing it says.
    oversampler.prepare (qualityChunkLength);
    dryDelay.reset();
    updateLatency();
    activePad = wantedPad (factor);

    // Five blocks of host samples: the warm-up covers the same circuit time at every factor.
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

        if (reportedLatency.load (std::memory_order_relaxed) > 0)
            for (int c = 0; c < numChannels; ++c)
                dryDelay.remember (c, buffer.getReadPointer (c), numSamples);

        // At 1x with nothing to pad or fade, the circuit runs on the host's samples in place.
        if (activeFactor == 1 && activePad == 0 && switchState == Switch::steady && wantedFactor() == 1
            && wantedPad (1) == 0)
            runCircuit (buffer.getArrayOfWritePointers(), numChannels, numSamples, true);
        else
            processAtQuality (buffer, numChannels, numSamples);
    }

    for (int c = numInputs; c < numOutputs; ++c)
        buffer.clear (c, 0, numSamples);
}

void GlowstageAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    const int delay = juce::jlimit (0, LatencyDelay::capacity - 1, reportedLatency.load (std::memory_order_relaxed));

    for (int c = 0; c < juce::jmin (numInputs, maxChannels); ++c)
        dryDelay.process (c, buffer.getWritePointer (c), numSamples, delay);

    for (int c = numInputs; c < numOutputs; ++c)
        buffer.clear (c, 0, numSamples);
}

void GlowstageAudioProcessor::runCircuit (float* const* channels, int numChannels, int numSamples,
                                          bool followMeterHere) noexcept
{
    bool recorded = useBlockKernels && numChannels > 0 && channelTrack != nullptr;
    for (int c = 0; c < numChannels; ++c)
        recorded = recorded && stage1[c] != nullptr && stage2[c] != nullptr;

    if (recorded && needsSubSteps (*this, *stage1[0]))
        recorded = false;

    if (recorded)
        processRecordedChannels (channels, numChannels, numSamples, followMeterHere);
    else
        processChannelsInOrder (channels, numChannels, numSamples, followMeterHere);
}

int GlowstageAudioProcessor::wantedFactor() const noexcept
{
    const int render = renderQuality.load (std::memory_order_relaxed);
    return isNonRealtime() && render != 0 ? render : quality.load (std::memory_order_relaxed);
}

int GlowstageAudioProcessor::wantedPad (int factor) const noexcept
{
    const int pad = reportedLatency.load (std::memory_order_relaxed) - factorLatencies[(size_t) factorIndex (factor)];
    return juce::jlimit (0, QualityOversampler::padCapacity - 1, pad);
}

void GlowstageAudioProcessor::updateLatency()
{
    const std::lock_guard<std::mutex> lock (latencyLock);
    const int realtime = quality.load (std::memory_order_relaxed);
    const int render = renderQuality.load (std::memory_order_relaxed);
    const int latency = std::max (QualityOversampler::latencyFor (realtime),
                                  QualityOversampler::latencyFor (render == 0 ? realtime : render));
    reportedLatency.store (latency, std::memory_order_relaxed);
    setLatencySamples (latency);
}

void GlowstageAudioProcessor::setQuality (int factor)
{
    if (! QualityOversampler::isFactor (factor))
        return;

    quality.store (factor, std::memory_order_relaxed);
    updateLatency();
}

void GlowstageAudioProcessor::setRenderQuality (int factor)
{
    if (factor != 0 && ! QualityOversampler::isFactor (factor))
        return;

    renderQuality.store (factor, std::memory_order_relaxed);
    updateLatency();
}

void GlowstageAudioProcessor::retune (int factor) noexcept
{
    // The circuit's voltages hold whatever the step: only the step changes, so the operating
    // point carries over and nothing needs warming up again.
    const auto fs = static_cast<float> (hostRate * factor);
    for (int c = 0; c < maxChannels; ++c)
    {
        for (auto* record : { stage1[c].get(), stage2[c].get() })
        {
            if (record != nullptr)
            {
                record->sampleRate = fs;
                record->samplePeriod = 1.0f / fs;
            }
        }
    }

    const float coefficient = ParameterSmoother::create (fs, 0.0f).coefficient;
    for (auto* smoother : { ubSmoother.get(), ra1Smoother.get(), ra2Smoother.get() })
        smoother->coefficient = coefficient;

    activeFactor = factor;
    oversampler.reset();
}

void GlowstageAudioProcessor::processAtQuality (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const int wanted = wantedFactor();
    const int pad = wantedPad (wanted);

    if (switchState == Switch::due)
    {
        retune (wanted);
        activePad = pad;
        switchState = Switch::fadingIn;
        fadePosition = 0;
    }
    else if (switchState == Switch::steady && (wanted != activeFactor || pad != activePad))
    {
        switchState = Switch::fadingOut;
        fadePosition = 0;
    }

    const int factor = activeFactor;
    const int chunk = oversampler.getMaxChunk();

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);
        float* inner[maxChannels] {};

        for (int c = 0; c < numChannels; ++c)
        {
            float* host = buffer.getWritePointer (c, start);
            inner[c] = factor == 1 ? host : oversampler.up (factor, c, host, count);
        }

        runCircuit (inner, numChannels, count * factor, false);

        for (int c = 0; c < numChannels; ++c)
        {
            float* host = buffer.getWritePointer (c, start);
            if (factor > 1)
                oversampler.down (factor, c, host, count);
            oversampler.pad (c, host, count, activePad);
        }
    }

    if (switchState == Switch::fadingOut || switchState == Switch::fadingIn)
    {
        const bool out = switchState == Switch::fadingOut;
        int position = fadePosition;

        for (int c = 0; c < numChannels; ++c)
        {
            float* samples = buffer.getWritePointer (c);
            position = fadePosition;

            for (int n = 0; n < numSamples; ++n)
            {
                const float ramp = (float) position / (float) fadeLength;
                samples[n] *= out ? 1.0f - ramp : ramp;
                position = std::min (position + 1, fadeLength);
            }
        }

        fadePosition = position;
        if (fadePosition >= fadeLength)
            switchState = out ? Switch::due : Switch::steady;
    }

    // The meter follows the host-rate output, so its ballistics do not depend on the factor.
    float peak = meterPeak;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        for (int n = 0; n < numSamples; ++n)
            peak = followMeter (peak, samples[n]);
    }

    meterPeak = peak;
    meterLevel.store (peak, std::memory_order_relaxed);
}

void GlowstageAudioProcessor::processChannelsInOrder (float* const* channels, int numChannels, int numSamples,
                                                      bool followMeterHere) noexcept
{
    float peak = meterPeak;
    float firstCathode = cathodeVoltage1.load (std::memory_order_relaxed);
    float secondCathode = cathodeVoltage2.load (std::memory_order_relaxed);

    // Local copies of the smoothers: every parameter read is an atomic load, after which members
    // would otherwise be fetched again.
    ParameterSmoother ubSmoothing = *ubSmoother, ra1Smoothing = *ra1Smoother, ra2Smoothing = *ra2Smoother;

    // The sub-step count follows the values: formed again only when one of them changes.
    StepValues countedValues {};
    ParameterReading reading {};
    float countedRate = 0.0f;
    int subSteps = 1;

    for (int c = 0; c < numChannels; ++c)
    {
        if (stage1[c] == nullptr || stage2[c] == nullptr)
            continue;

        auto& first = *stage1[c];
        auto& second = *stage2[c];
        float* samples = channels[c];

        for (int n = 0; n < numSamples; ++n)
        {
            ParameterReader::readParameters (*this, reading);
            const float ubSmoothed = ubSmoothing.advance (reading.ub);
            const float ra1Smoothed = ra1Smoothing.advance (reading.ra1);
            const float ra2Smoothed = ra2Smoothing.advance (reading.ra2);

            float y = samples[n];

            if (reading.circuitOn != 0.0f)
            {
                const StepValues values { reading, ubSmoothed, ra1Smoothed, ra2Smoothed };

                if (! sameBits (values, countedValues) || first.sampleRate != countedRate)
                {
                    countedValues = values;
                    countedRate = first.sampleRate;
                    subSteps = CircuitStepLimit::subStepsFor (values, first.sampleRate, first.plateFactor);
                }

                y = subSteps == 1 ? PreampCircuit::processSample (first, second, values, y)
                                  : PreampCircuit::processSubSteps (first, second, values, y, subSteps);
                samples[n] = y;
                firstCathode = first.cathodeVoltage;
                secondCathode = second.cathodeVoltage;
            }

            if (followMeterHere)
                peak = followMeter (peak, y);
        }
    }

    *ubSmoother = ubSmoothing;
    *ra1Smoother = ra1Smoothing;
    *ra2Smoother = ra2Smoothing;
    if (followMeterHere)
    {
        meterPeak = peak;
        meterLevel.store (peak, std::memory_order_relaxed);
    }
    cathodeVoltage1.store (firstCathode, std::memory_order_relaxed);
    cathodeVoltage2.store (secondCathode, std::memory_order_relaxed);
}

void GlowstageAudioProcessor::processRecordedChannels (float* const* samples, int numChannels, int numSamples,
                                                       bool followMeterHere) noexcept
{
    ChannelPairKernel::Channel channels[maxChannels] {};
    for (int c = 0; c < numChannels; ++c)
        channels[c] = { stage1[c].get(), stage2[c].get(), samples[c] };

    ParameterReader hostReader (*this);
    ParameterSource& reader = kernelSourceForTests != nullptr ? *kernelSourceForTests : hostReader;
    bool processed[maxChannels] = { false, false };
    if (numChannels == 2)
        ChannelPairKernel::processBlock (channels, *channelTrack, *ubSmoother, *ra1Smoother, *ra2Smoother, reader,
                                         numSamples, processed);
    else
        MonoBlockKernel::processBlock (channels[0], *ubSmoother, *ra1Smoother, *ra2Smoother, reader, numSamples,
                                       processed[0]);

    // The meter follows channel 0's block and then channel 1's; a sample left untouched is
    // its own output.
    if (followMeterHere)
    {
        float peak = meterPeak;
        for (int c = 0; c < numChannels; ++c)
            for (int n = 0; n < numSamples; ++n)
                peak = followMeter (peak, channels[c].samples[n]);

        meterPeak = peak;
        meterLevel.store (peak, std::memory_order_relaxed);
    }

    // The read-outs come from the last channel that ran its circuit in this block.
    for (int c = numChannels; --c >= 0;)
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
    const auto acceptable = [] (const juce::AudioChannelSet& set) {
        return set.isDisabled() || set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    return acceptable (layouts.getMainInputChannelSet()) && acceptable (layouts.getMainOutputChannelSet());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GlowstageAudioProcessor();
}
