#include "tests/realhosts/ProgramRun.h"
#include "tests/realhosts/ReadWav.h"

#include "processor/GlowstageAudioProcessor.h"
#include "processor/Lv2PortLayout.h"
#include "processor/ParameterTable.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstring>
#include <functional>
#include <iostream>
#include <type_traits>
#include <map>

// The built plug-in in a real DAW: headless Ardour 7 (its Lua session tool on the "None (Dummy)"
// audio backend, and its command-line exporter) builds a session with Glowstage on a stereo
// track, renders it, saves it, and renders it again from a fresh process. Every render is held
// bit for bit against the processor driven directly through the calls Ardour makes.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int period = 1024;          // the Dummy backend's period: exports run in it
constexpr int bounceBlock = 8192;     // Ardour bounces a track in blocks of this length
constexpr int clipLength = 6000 + 77; // never a whole number of periods

/** A sweep on the left, noise on the right; neither starts at zero. (The circuit at rest
    puts out about 1e-37, and which neighbouring value it settles on depends on the block
    lengths and settings that brought it there: the first sample of the clip hides that.) */
juce::AudioBuffer<float> makeClip()
{
    juce::AudioBuffer<float> clip (2, clipLength);
    testing_support::Noise noise (11);
    for (int n = 0; n < clipLength; ++n)
    {
        const double t = n / sampleRate;
        clip.setSample (0, n, static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (80.0 + 3000.0 * t) * t + 0.4)));
        clip.setSample (1, n, 0.3f * noise.next());
    }
    return clip;
}

/** A render Ardour wrote as one mono file per channel (a bounce: "name%L.wav", "name%R.wav"). */
juce::AudioBuffer<float> readBounce (const juce::File& audioFiles, const juce::String& name)
{
    const auto left = readWav (audioFiles.getChildFile (name + "%L.wav"));
    const auto right = readWav (audioFiles.getChildFile (name + "%R.wav"));
    if (left.getNumChannels() != 1 || right.getNumChannels() != 1 || left.getNumSamples() != right.getNumSamples())
        return {};
    juce::AudioBuffer<float> both (2, left.getNumSamples());
    both.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
    both.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
    return both;
}

::testing::AssertionResult sameBits (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << actual.getNumChannels() << " x " << actual.getNumSamples() << " samples, expected "
                                             << expected.getNumChannels() << " x " << expected.getNumSamples();
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int n = 0; n < actual.getNumSamples(); ++n)
            if (std::memcmp (actual.getReadPointer (c) + n, expected.getReadPointer (c) + n, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << n << ": " << actual.getSample (c, n)
                                                     << " vs " << expected.getSample (c, n);
    return ::testing::AssertionSuccess();
}

using Settings = std::vector<std::pair<const char*, float>>;

using testing_support::findParameter;

/** Applies values the way a host's parameter messages do: only those that change. */
void applySettings (GlowstageAudioProcessor& p, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* parameter = findParameter (p, id);
        EXPECT_NE (parameter, nullptr) << id;
        if (parameter != nullptr && parameter->convertTo0to1 (value) != parameter->getValue())
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

juce::AudioBuffer<float> clipPart (const juce::AudioBuffer<float>& render, int leadIn)
{
    if (render.getNumSamples() < leadIn)
        return {};
    juce::AudioBuffer<float> part (render.getNumChannels(), render.getNumSamples() - leadIn);
    for (int c = 0; c < render.getNumChannels(); ++c)
        part.copyFrom (c, 0, render, c, leadIn, part.getNumSamples());
    return part;
}

const Settings settings { { "drive", 2.5f }, { "gain", 0.2f }, { "ub", 180.5f }, { "rk1", 820.0f }, { "cin", 4.7e-9f } };

/** The plug-in's own state string in an LV2 state folder Ardour wrote, decoded to the chunk. */
juce::MemoryBlock stateIn (const juce::File& stateTtl)
{
    const auto text = stateTtl.loadFileAsString();
    const auto encoded = text.fromFirstOccurrenceOf (":StateString> \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock block;
    block.fromBase64Encoding (encoded);
    return block;
}

void visitElements (const juce::XmlElement& e, const std::function<void (const juce::XmlElement&)>& visit)
{
    visit (e);
    for (auto* child : e.getChildIterator())
        visitElements (*child, visit);
}

size_t indexOf (const juce::String& id)
{
    for (size_t i = 0; i < glowstage::parameterTable.size(); ++i)
        if (id == glowstage::parameterTable[i].identifier)
            return i;
    return 0;
}

/** How Ardour names, values and loads the plug-in in each format. */
struct Lv2Format
{
    static constexpr const char* folder = "ardour-lv2";
    static constexpr const char* ardourType = "LV2";
    static juce::String plugin() { return GLOWSTAGE_LV2_URI; }
    // Ardour shows LV2 control ports by their names, in the ports' units.
    static juce::String controlName (const char* id) { return glowstage::Lv2PortLayout::parameterNames[indexOf (id)]; }
    static float shown (const juce::RangedAudioParameter&, float plain, const char* id)
    {
        return glowstage::Lv2PortLayout::portValue (indexOf (id), plain);
    }
    // What a value set through a control becomes on its way through the port.
    static float applied (const char* id, float plain)
    {
        return glowstage::Lv2PortLayout::plainValue (indexOf (id), glowstage::Lv2PortLayout::portValue (indexOf (id), plain));
    }
    // The instance is prepared when Ardour first activates it and run once on a period of
    // silence, also before a restore.
    static constexpr bool runsOnceWhenCreated = true;
    static constexpr int preparesAfterRestoreInABounce = 0;
    static constexpr int frameworkParameters = 0;
};

struct Vst3Format
{
    static constexpr const char* folder = "ardour-vst3";
    static constexpr const char* ardourType = "VST3";
    static juce::String plugin() { return "Glowstage"; }
    // VST3 parameters are normalised controls named after the parameters.
    static juce::String controlName (const char* id) { return id; }
    static float shown (const juce::RangedAudioParameter& p, float plain, const char*) { return p.convertTo0to1 (plain); }
    static float applied (const char*, float plain) { return plain; }
    // No run at creation. A reloaded instance is prepared at its defaults and restored; an
    // export then runs it as it is, while a bounce finds it prepared twice more.
    static constexpr bool runsOnceWhenCreated = false;
    static constexpr int preparesAfterRestoreInABounce = 2;
    static constexpr int frameworkParameters = 1; // the wrapper's own "Bypass"
};

template <typename Format>
juce::String settingsText (const Settings& s)
{
    GlowstageAudioProcessor p;
    juce::StringArray parts;
    for (const auto& [id, value] : s)
        parts.add (Format::controlName (id) + "=" + juce::String::formatted ("%.9g", static_cast<double> (Format::shown (*findParameter (p, id), value, id))));
    return parts.joinIntoString (",");
}

enum class Arrival
{
    controls,
    restore
};

/** What Ardour does with the plug-in, up to the render: it prepares the instance when it
    creates it (an LV2 is then run once on a period of silence); the settings arrive, set
    through Ardour's controls or restored with the session, after which the instance may be
    prepared again (each preparation restarts the circuit from its cathode read-outs); then
    the track plays from the session start, the lead-in's silence and the clip, in blocks of
    the given length: the engine's period for an export, 8192 samples for a bounce. Ardour also
    runs the plug-in on silence now and then, as many times as it pleases; the lead-in is long
    enough for the circuit and its smoothers to come to rest on the same bits whatever ran
    before. Returns the whole render. */
template <typename Format>
juce::AudioBuffer<float> processDirectly (const Settings& settings, Arrival arrival, int leadIn, const juce::AudioBuffer<float>& clip,
                                          int block, int preparesAfterwards = 0, int quality = 1)
{
    GlowstageAudioProcessor p;
    EXPECT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
    p.setRateAndBufferSizeDetails (sampleRate, period);
    p.prepareToPlay (sampleRate, period);

    juce::MidiBuffer midi;
    if (Format::runsOnceWhenCreated)
    {
        juce::AudioBuffer<float> silence (2, period);
        silence.clear();
        p.processBlock (silence, midi);
    }

    Settings arriving;
    for (const auto& [id, value] : settings)
        arriving.emplace_back (id, Format::applied (id, value));

    if (arrival == Arrival::controls)
    {
        applySettings (p, arriving);
    }
    else
    {
        GlowstageAudioProcessor saved;
        applySettings (saved, arriving);
        saved.setQuality (quality);
        juce::MemoryBlock chunk;
        saved.getStateInformation (chunk);
        p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    }
    for (int i = 0; i < preparesAfterwards; ++i)
        p.prepareToPlay (sampleRate, period);

    juce::AudioBuffer<float> output (2, leadIn + clip.getNumSamples());
    output.clear();
    for (int c = 0; c < 2; ++c)
        output.copyFrom (c, leadIn, clip, c, 0, clip.getNumSamples());
    for (int done = 0; done < output.getNumSamples(); done += block)
    {
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, done, std::min (block, output.getNumSamples() - done));
        p.processBlock (view, midi);
    }
    return output;
}

/** One Ardour session per format for all its cases: built, rendered and saved by one
    process, exported by a second, reopened, rendered and saved again by a third. */
template <typename Format>
class ArdourSession : public ::testing::Test
{
public:
    static constexpr int leadIn = 3 * 48000;

    static juce::File work() { return juce::File (GLOWSTAGE_TEST_OUTPUT_DIR).getChildFile (Format::folder); }
    static juce::File session() { return work().getChildFile ("session"); }
    static juce::File audioFiles() { return session().getChildFile ("interchange/session/audiofiles"); }
    static juce::File script (const char* name) { return juce::File (GLOWSTAGE_ARDOUR_SCRIPTS).getChildFile (name); }
    static juce::File vst3Bundle() { return work().getChildFile ("home/.vst3/Glowstage.vst3"); }

    static juce::AudioBuffer<float> direct (Arrival arrival, int block, const Settings& s = settings, int preparesAfterwards = 0)
    {
        return clipPart (processDirectly<Format> (s, arrival, leadIn, makeClip(), block, preparesAfterwards), leadIn);
    }

    static juce::AudioBuffer<float> rendered (const char* name) { return clipPart (readBounce (audioFiles(), name), leadIn); }

    /** One of Ardour's programs with private settings, caches and home: nothing of the user's
        is read or written, and only our LV2 bundle is on the LV2 path. */
    static ProgramRun runArdour (const juce::StringArray& command, int timeoutSeconds = 120)
    {
        const auto w = work();
        juce::StringArray args { "env",
                                 "HOME=" + w.getChildFile ("home").getFullPathName(),
                                 "XDG_CONFIG_HOME=" + w.getChildFile ("config").getFullPathName(),
                                 "XDG_CACHE_HOME=" + w.getChildFile ("cache").getFullPathName(),
                                 "LV2_PATH=" + juce::File (GLOWSTAGE_LV2_BUNDLE).getParentDirectory().getFullPathName(),
                                 "LD_LIBRARY_PATH=" GLOWSTAGE_ARDOUR_LIBRARIES,
                                 "timeout", juce::String (timeoutSeconds) };
        args.addArray (command);
        return ProgramRun::run (args, (timeoutSeconds + 10) * 1000);
    }

    /** How Ardour's own programs end now and then on a loaded machine, whatever plug-in the
        session holds (seen with none at all): killed by a signal (glibc's "free(): invalid
        size", "corrupted size vs. prev_size", "munmap_chunk(): invalid pointer", "pure
        virtual method called" at exit, a segmentation fault; through `timeout`, 128 + the
        signal), or hung until the time limit. */
    static bool endedByHostFault (const ProgramRun& run) { return run.exitCode == -1 || run.exitCode == 124 || run.exitCode >= 128; }

    static constexpr int exportTakes = 4;

    /** Ardour's exporter, until two of its exports agree bit for bit. On a loaded machine Ardour
        7.3's exporter damages its own output: with no plug-in on the track at all, the first
        sample of every other period (every 2048 samples) of the right channel came out as
        garbage (NaN, 3e23) in 6 of 80 exports beside a test suite on the same cores, and
        glibc stopped the process in 19 ("double free or corruption", "munmap_chunk():
        invalid pointer", ...). With the plug-in such a take has also ended with exit code 0,
        and once a whole export came out 16 samples early. The exporter also deadlocks now and
        then (its main thread in Session::start_audio_export waiting for the butler, the
        butler in butler_transport_work waiting on a lock, no thread in the plug-in). So a
        take that crashed or hung is dropped, and a take counts only once another take agrees
        with it: a plug-in that renders differently from one process to the next never gets
        two equal takes, and any other failure stands. */
    static ProgramRun exportSession (const juce::File& output, const char* snapshot)
    {
        ProgramRun run;
        juce::String notes;
        std::vector<juce::AudioBuffer<float>> takes;
        for (int attempt = 0; attempt < exportTakes; ++attempt)
        {
            output.deleteFile();
            run = runArdour ({ GLOWSTAGE_ARDOUR_EXPORT, "-b", "float", "-o", output.getFullPathName(), session().getFullPathName(),
                               snapshot },
                             60);
            if (run.exitCode != 0)
            {
                if (! endedByHostFault (run))
                    break;
                notes << "(export " << (attempt + 1) << " ended with " << run.exitCode << " and was dropped)\n";
                continue;
            }
            // From the clip on: how many runs on silence Ardour gives the plug-in before the
            // export varies from process to process, and the lead-in's values at rest (about
            // 1e-37) with them; the clip starts on the same bits whatever ran before.
            const auto whole = readWav (output);
            auto take = whole.getNumSamples() == leadIn + clipLength ? clipPart (whole, leadIn) : whole;
            juce::String difference;
            for (const auto& earlier : takes)
            {
                const auto same = sameBits (take, earlier);
                difference = same.message();
                if (same)
                {
                    // Left in the test's log: how often Ardour failed shows there.
                    if (attempt > 1)
                        std::cout << "Ardour's export of " << snapshot << ", take " << (attempt + 1) << ":\n"
                                  << notes;
                    run.output = notes + run.output;
                    return run;
                }
            }
            if (! takes.empty())
                notes << "(export " << (attempt + 1) << " differs from the ones before it, last from the one before: " << difference << ")\n";
            takes.push_back (std::move (take));
        }
        if (run.exitCode == 0)
            run.exitCode = -1;
        run.output = notes + "no two of " + juce::String (exportTakes) + " exports agreed\n" + run.output;
        return run;
    }

    /** Headless Ardour loads a VST3 only from its scanner's cache, and takes a cache entry
        only if it is newer, by the second, than the plug-in's module. */
    static ProgramRun scanVst3()
    {
        vst3Bundle().getParentDirectory().createDirectory();
        // The built bundle, by an absolute path in the private home's VST3 folder.
        const juce::File moduleDir (GLOWSTAGE_VST3_MODULE_DIR);
        moduleDir.getParentDirectory().getParentDirectory().createSymbolicLink (vst3Bundle(), true);
        const auto module = moduleDir.getChildFile ("Glowstage.so");
        const auto seconds = [] (const juce::File& f) { return f.getLastModificationTime().toMilliseconds() / 1000; };
        ProgramRun run;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            run = runArdour ({ GLOWSTAGE_ARDOUR_VST3_SCANNER, "-f", vst3Bundle().getFullPathName() });
            const auto caches = work().getChildFile ("cache/ardour7/vst").findChildFiles (juce::File::findFiles, false, "*.v3i");
            if (run.exitCode != 0 || caches.size() != 1 || seconds (caches[0]) > seconds (module))
                break;
            juce::Thread::sleep (1100);
        }
        return run;
    }

    /** Ardour's session tool stops short on a loaded machine on its own as well: it crashes
        (mostly "pure virtual method called" as it exits, after the save), or it ends with
        exit code 0 and no message before its script has run (seen just after its own
        "Cannot initialize transport master manager", which it prints when all goes well too).
        Then the whole chain runs again from an empty folder. */
    static bool stoppedShort (const ProgramRun& run, const char* lastLine)
    {
        return endedByHostFault (run) || ! run.output.contains (lastLine);
    }

    static void SetUpTestSuite()
    {
        // The quality cases, a suite of their own, use the session the format's cases built.
        if (built)
            return;
        built = true;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            buildRenderAndReopen();
            if (! stoppedShort (created, "saved session") && ! stoppedShort (reopened, "saved resaved"))
                break;
            std::cout << "Ardour's session tool stopped short (exit codes " << created.exitCode << ", " << reopened.exitCode
                      << "): the session is built again\n";
        }
    }

    static void buildRenderAndReopen()
    {
        exported = reopened = exportedStateOnly = {};
        const auto w = work();
        w.deleteRecursively();
        for (const auto* sub : { "home", "config/ardour7/scripts", "cache" })
            w.getChildFile (sub).createDirectory();
        script ("glowstage-test-feed.lua").copyFileTo (w.getChildFile ("config/ardour7/scripts/glowstage-test-feed.lua"));

        if (juce::String (Format::ardourType) == "VST3")
            scanned = scanVst3();

        const auto clip = makeClip();
        juce::MemoryOutputStream raw;
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < clipLength; ++n)
                raw.writeFloat (clip.getSample (c, n));
        w.getChildFile ("clip.f32").replaceWithData (raw.getData(), raw.getDataSize());

        created = runArdour ({ GLOWSTAGE_ARDOUR_LUA, script ("create-session.lua").getFullPathName(), session().getFullPathName(), "session",
                               w.getChildFile ("clip.f32").getFullPathName(), juce::String (clipLength), juce::String (leadIn),
                               Format::ardourType, Format::plugin(), settingsText<Format> (settings) });
        if (stoppedShort (created, "saved session"))
            return;
        exported = exportSession (w.getChildFile ("export.wav"), "session");
        reopened = runArdour ({ GLOWSTAGE_ARDOUR_LUA, script ("reopen-session.lua").getFullPathName(), session().getFullPathName(),
                                "session", juce::String (leadIn + clipLength), "resaved" });

        // Ardour keeps its own copy of every VST3 parameter value beside the plug-in's state
        // and would make a reload look right even with a broken state: a snapshot without
        // those copies leaves the plug-in's state alone to bring the settings back.
        if (juce::String (Format::ardourType) == "VST3" && writeStateOnlySnapshot())
            exportedStateOnly = exportSession (w.getChildFile ("export-stateonly.wav"), "stateonly");
    }

    static bool writeStateOnlySnapshot()
    {
        auto xml = juce::parseXML (session().getChildFile ("session.ardour"));
        if (xml == nullptr)
            return false;
        int removed = 0;
        std::function<void (juce::XmlElement&)> strip = [&] (juce::XmlElement& e) {
            if (e.hasTagName ("Processor") && e.getStringAttribute ("type") == "vst3")
            {
                for (auto* child : e.getChildIterator())
                {
                    if (child->hasTagName ("vst3"))
                        while (auto* port = child->getChildByName ("Port"))
                        {
                            child->removeChildElement (port, true);
                            ++removed;
                        }
                    if (child->hasTagName ("Controllable") && child->hasAttribute ("value"))
                    {
                        child->removeAttribute ("value");
                        ++removed;
                    }
                }
            }
            for (auto* child : e.getChildIterator())
                strip (*child);
        };
        strip (*xml);
        return removed > 0 && xml->writeTo (session().getChildFile ("stateonly.ardour"));
    }

    void SetUp() override
    {
        ASSERT_EQ (scanned.exitCode, 0) << scanned.output;
        ASSERT_EQ (created.exitCode, 0) << created.output;
        ASSERT_TRUE (created.output.contains ("saved session")) << created.output;
    }

    static inline ProgramRun scanned { 0, {} }, created, exported, reopened, exportedStateOnly;
    static inline bool built = false;
};

struct FormatNames
{
    template <typename T>
    static std::string GetName (int)
    {
        return std::is_same_v<T, Lv2Format> ? "Lv2" : "Vst3";
    }
};

using Formats = ::testing::Types<Lv2Format, Vst3Format>;
TYPED_TEST_SUITE (ArdourSession, Formats, FormatNames);
} // namespace

TYPED_TEST (ArdourSession, TheTrackCarriesTheClipBitForBit)
{
    EXPECT_EQ (this->created.linesStartingWith ("range "), juce::StringArray ("0 " + juce::String (this->leadIn + clipLength)));
    EXPECT_TRUE (sameBits (readBounce (this->audioFiles(), "clip"), makeClip()));
}

TYPED_TEST (ArdourSession, ShowsTheSeventeenParametersWithTheirRangesAndDefaults)
{
    std::map<juce::String, juce::StringArray> shown;
    for (const auto& line : this->created.linesStartingWith ("control "))
    {
        const auto fields = juce::StringArray::fromTokens (line, "|", "");
        shown[fields[0]] = fields;
    }
    EXPECT_EQ (shown.size(), glowstage::parameterTable.size() + TypeParam::frameworkParameters) << this->created.output;

    GlowstageAudioProcessor p;
    for (const auto& spec : glowstage::parameterTable)
    {
        const auto name = TypeParam::controlName (spec.identifier);
        ASSERT_EQ (shown.count (name), 1u) << name;
        const auto& fields = shown[name];
        const auto& parameter = *findParameter (p, spec.identifier);
        EXPECT_EQ (fields[1].getFloatValue(), TypeParam::shown (parameter, spec.start, spec.identifier)) << spec.identifier;
        EXPECT_EQ (fields[2].getFloatValue(), TypeParam::shown (parameter, spec.end, spec.identifier)) << spec.identifier;
        EXPECT_EQ (fields[3].getFloatValue(), TypeParam::shown (parameter, spec.defaultValue, spec.identifier)) << spec.identifier;
    }
}

TYPED_TEST (ArdourSession, SettingsMadeWithArdoursControlsGiveTheProcessorsOutput)
{
    const auto on = this->rendered ("render-on");
    EXPECT_TRUE (sameBits (on, this->direct (Arrival::controls, bounceBlock)));
    EXPECT_FALSE (sameBits (on, this->direct (Arrival::controls, bounceBlock, {}))) << "the settings did not reach the plug-in";
}

TYPED_TEST (ArdourSession, BypassedAndDeactivatedGiveTheDrySignal)
{
    juce::AudioBuffer<float> input (2, this->leadIn + clipLength);
    input.clear();
    const auto clip = makeClip();
    for (int c = 0; c < 2; ++c)
        input.copyFrom (c, this->leadIn, clip, c, 0, clipLength);

    for (const auto* name : { "render-bypassed", "render-deactivated" })
        EXPECT_TRUE (sameBits (readBounce (this->audioFiles(), name), input)) << name;
}

TYPED_TEST (ArdourSession, SavedSessionExportedByAFreshProcessGivesTheProcessorsOutput)
{
    ASSERT_EQ (this->exported.exitCode, 0) << this->exported.output;
    const auto exportedRender = readWav (this->work().getChildFile ("export.wav"));
    ASSERT_EQ (exportedRender.getNumSamples(), this->leadIn + clipLength) << this->exported.output;
    EXPECT_TRUE (sameBits (clipPart (exportedRender, this->leadIn), this->direct (Arrival::restore, period)));
    EXPECT_TRUE (sameBits (clipPart (exportedRender, this->leadIn), this->rendered ("render-on"))) << "not the render before the save";
}

TYPED_TEST (ArdourSession, ReopenedAndBouncedGivesTheProcessorsOutput)
{
    ASSERT_EQ (this->reopened.exitCode, 0) << this->reopened.output;
    EXPECT_TRUE (sameBits (this->rendered ("render-reopened"),
                           this->direct (Arrival::restore, bounceBlock, settings, TypeParam::preparesAfterRestoreInABounce)));
}

/** The plug-in's settings chunk in the state Ardour saved for it in a snapshot. */
template <typename Format>
juce::MemoryBlock savedChunk (const juce::File& sessionFolder, const juce::String& snapshot)
{
    const auto xml = juce::parseXML (sessionFolder.getChildFile (snapshot + ".ardour"));
    if (xml == nullptr)
        return {};
    if constexpr (std::is_same_v<Format, Lv2Format>)
    {
        // The snapshot names the state folder: Ardour asks the plug-in for its state and writes
        // a new folder only if it differs from the last one.
        juce::String stateDir;
        visitElements (*xml, [&] (const juce::XmlElement& e) {
            if (e.hasTagName ("lv2") && e.hasAttribute ("state-dir"))
                stateDir = e.getStringAttribute ("state-dir");
        });
        for (const auto& f : sessionFolder.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl"))
            if (stateDir.isNotEmpty() && f.getParentDirectory().getFileName() == stateDir)
                return stateIn (f);
        return {};
    }
    else
    {
        // The VST3 component state, base64 in the snapshot: a header, then the chunk.
        juce::String encoded;
        visitElements (*xml, [&] (const juce::XmlElement& e) {
            if (e.hasTagName ("vst3"))
                if (auto* chunk = e.getChildByName ("chunk"))
                    encoded = chunk->getAllSubText().trim();
        });
        juce::MemoryOutputStream decoded;
        if (! juce::Base64::convertFromBase64 (decoded, encoded))
            return {};
        const juce::MemoryBlock whole (decoded.getData(), decoded.getDataSize());
        const char magic[] = { 0x56, 0x43, 0x32, 0x21 };
        for (size_t i = 0; i + 4 <= whole.getSize(); ++i)
            if (std::memcmp (static_cast<const char*> (whole.getData()) + i, magic, 4) == 0)
                return juce::MemoryBlock (static_cast<const char*> (whole.getData()) + i, whole.getSize() - i);
        return {};
    }
}

TYPED_TEST (ArdourSession, ReopenedSessionGetsItsSettingsBackFromThePluginsOwnState)
{
    ASSERT_EQ (this->reopened.exitCode, 0) << this->reopened.output;

    if constexpr (std::is_same_v<TypeParam, Lv2Format>)
    {
        // Ardour keeps the value of every control port in the session beside the state: after a
        // reload its controls read the values that were saved (not 0), and the renders show
        // that the two agree.
        std::map<juce::String, float> reloaded;
        for (const auto& line : this->reopened.linesStartingWith ("reloaded "))
            reloaded[line.upToLastOccurrenceOf ("|", false, false)] = line.fromLastOccurrenceOf ("|", false, false).getFloatValue();
        GlowstageAudioProcessor p;
        for (const auto& spec : glowstage::parameterTable)
        {
            float plain = spec.defaultValue;
            for (const auto& [id, value] : settings)
                if (juce::String (id) == spec.identifier)
                    plain = value;
            const auto name = TypeParam::controlName (spec.identifier);
            ASSERT_EQ (reloaded.count (name), 1u) << name << "\n"
                                                  << this->reopened.output;
            EXPECT_EQ (reloaded.at (name), TypeParam::shown (*findParameter (p, spec.identifier), plain, spec.identifier)) << name;
        }
    }
    else
    {
        ASSERT_EQ (this->exportedStateOnly.exitCode, 0) << this->exportedStateOnly.output;
        const auto stateOnly = readWav (this->work().getChildFile ("export-stateonly.wav"));
        const auto full = readWav (this->work().getChildFile ("export.wav"));
        ASSERT_EQ (stateOnly.getNumSamples(), this->leadIn + clipLength) << this->exportedStateOnly.output;
        EXPECT_TRUE (sameBits (stateOnly, full));
        EXPECT_FALSE (sameBits (clipPart (stateOnly, this->leadIn), this->direct (Arrival::restore, period, {}))) << "rendered at the defaults";
    }

    // The state the reopened instance saved holds every setting, bit for bit.
    const auto chunk = savedChunk<TypeParam> (this->session(), "resaved");
    ASSERT_GT (chunk.getSize(), 8u) << this->reopened.output;
    GlowstageAudioProcessor expected, restored;
    Settings arriving;
    for (const auto& [id, value] : settings)
        arriving.emplace_back (id, TypeParam::applied (id, value));
    applySettings (expected, arriving);
    restored.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    for (const auto& spec : glowstage::parameterTable)
        EXPECT_EQ (findParameter (restored, spec.identifier)->getValue(), findParameter (expected, spec.identifier)->getValue()) << spec.identifier;
}

//==============================================================================
// The quality in a session: Ardour reads the plug-in's latency (LV2: its latency port; VST3: the
// component's) and compensates it, so an export of a snapshot whose state holds a quality is the
// processor's output at that quality, advanced by exactly that latency.
namespace
{
template <typename Format>
void expectExportIsAdvancedOutput (const juce::File& out, int factor, int latency, int preparesAfterwards)
{
    constexpr int leadIn = ArdourSession<Format>::leadIn;
    const auto exported = readWav (out);
    ASSERT_EQ (exported.getNumSamples(), leadIn + clipLength);

    const auto direct = processDirectly<Format> (settings, Arrival::restore, leadIn, makeClip(), period, preparesAfterwards, factor);
    // The file's sample n is the processor's n + latency; the last `latency` samples are left out.
    const auto part = [] (const juce::AudioBuffer<float>& from, int start, int length) {
        juce::AudioBuffer<float> result (2, clipLength);
        result.clear();
        for (int c = 0; c < 2; ++c)
            result.copyFrom (c, 0, from, c, start, length);
        return result;
    };
    const auto file = part (exported, leadIn, clipLength - latency);
    EXPECT_TRUE (sameBits (file, part (direct, leadIn + latency, clipLength - latency)));
    // Ardour compensated: the processor's output as it comes is not the file.
    EXPECT_FALSE (sameBits (file, part (direct, leadIn, clipLength - latency)));
}

juce::MemoryBlock chunkAtQuality (const juce::MemoryBlock& chunk, int factor, int& latency)
{
    GlowstageAudioProcessor p;
    p.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    p.setQuality (factor);
    latency = p.getLatencySamples();
    juce::MemoryBlock result;
    p.getStateInformation (result);
    return result;
}

template <typename T>
void writeLittleEndian (juce::MemoryOutputStream& out, T value)
{
    for (size_t i = 0; i < sizeof (T); ++i)
        out.writeByte (static_cast<char> ((static_cast<uint64_t> (value) >> (8 * i)) & 0xff));
}
} // namespace

using ArdourLv2Quality = ArdourSession<Lv2Format>;
using ArdourVst3Quality = ArdourSession<Vst3Format>;

TEST_F (ArdourLv2Quality, ExportAtEachQualityIsTheProcessorsOutputAdvancedByItsLatency)
{
    const auto folder = session();
    const auto xmlText = folder.getChildFile ("session.ardour").loadFileAsString();
    const auto stateDir = xmlText.fromFirstOccurrenceOf ("state-dir=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    ASSERT_TRUE (stateDir.isNotEmpty());
    juce::File stateTtl;
    for (const auto& f : folder.getChildFile ("plugins").findChildFiles (juce::File::findFiles, true, "state.ttl"))
        if (f.getParentDirectory().getFileName() == stateDir)
            stateTtl = f;
    ASSERT_TRUE (stateTtl.existsAsFile());
    const auto chunk = stateIn (stateTtl);
    ASSERT_GT (chunk.getSize(), 9u);

    for (const int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        int latency = 0;
        const auto qualityChunk = chunkAtQuality (chunk, factor, latency);

        // A snapshot whose plug-in state is the session's at this quality.
        const auto name = "quality" + juce::String (factor);
        const auto newDir = stateTtl.getParentDirectory().getSiblingFile (name);
        newDir.deleteRecursively();
        ASSERT_TRUE (stateTtl.getParentDirectory().copyDirectoryTo (newDir));
        const auto text = stateTtl.loadFileAsString();
        ASSERT_TRUE (text.contains (chunk.toBase64Encoding()));
        ASSERT_TRUE (newDir.getChildFile ("state.ttl").replaceWithText (text.replace (chunk.toBase64Encoding(), qualityChunk.toBase64Encoding())));
        ASSERT_TRUE (folder.getChildFile (name + ".ardour").replaceWithText (xmlText.replace ("state-dir=\"" + stateDir + "\"", "state-dir=\"" + name + "\"")));

        const auto out = work().getChildFile ("export-" + name + ".wav");
        const auto run = exportSession (out, name.toRawUTF8());
        ASSERT_EQ (run.exitCode, 0) << run.output;
        expectExportIsAdvancedOutput<Lv2Format> (out, factor, latency, 0);
    }
}

TEST_F (ArdourVst3Quality, ExportAtEachQualityIsTheProcessorsOutputAdvancedByItsLatency)
{
    const auto folder = session();
    const auto xmlText = folder.getChildFile ("session.ardour").loadFileAsString();
    const auto encoded = xmlText.fromFirstOccurrenceOf ("<chunk>", false, false).upToFirstOccurrenceOf ("</chunk>", false, false).trim();
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, encoded));
    const auto* bytes = static_cast<const char*> (decoded.getData());
    const auto size = decoded.getDataSize();

    // The preset layout Ardour keeps: "VST3", version, class, the list's offset, the component
    // state (the settings chunk, then the framework's own data), and the list naming it.
    ASSERT_GT (size, 48u + 9u);
    ASSERT_EQ (std::memcmp (bytes, "VST3", 4), 0);
    ASSERT_EQ (std::memcmp (bytes + 48, "VC2!", 4), 0);
    juce::int64 listOffset = 0;
    std::memcpy (&listOffset, bytes + 40, 8);
    uint32_t textLength = 0;
    std::memcpy (&textLength, bytes + 52, 4);
    const size_t chunkSize = 8u + textLength + 1u;
    ASSERT_LE (48 + chunkSize, (size_t) listOffset);
    const juce::MemoryBlock chunk (bytes + 48, chunkSize);

    for (const int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        int latency = 0;
        const auto qualityChunk = chunkAtQuality (chunk, factor, latency);

        juce::MemoryOutputStream state;
        state.write (bytes, 40);
        const auto componentSize = (juce::int64) (qualityChunk.getSize() + ((size_t) listOffset - 48 - chunkSize));
        writeLittleEndian<juce::int64> (state, 48 + componentSize);
        state.write (qualityChunk.getData(), qualityChunk.getSize());
        state.write (bytes + 48 + chunkSize, (size_t) listOffset - 48 - chunkSize);
        state.write ("List", 4);
        writeLittleEndian<int32_t> (state, 1);
        state.write ("Comp", 4);
        writeLittleEndian<juce::int64> (state, 48);
        writeLittleEndian<juce::int64> (state, componentSize);

        const auto name = "quality" + juce::String (factor);
        ASSERT_TRUE (folder.getChildFile (name + ".ardour")
                         .replaceWithText (xmlText.replace (encoded, juce::Base64::toBase64 (state.getData(), state.getDataSize()))));

        const auto out = work().getChildFile ("export-" + name + ".wav");
        const auto run = exportSession (out, name.toRawUTF8());
        ASSERT_EQ (run.exitCode, 0) << run.output;
        expectExportIsAdvancedOutput<Vst3Format> (out, factor, latency, 0);
    }
}
