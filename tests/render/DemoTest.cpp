// make demo's script with its own settings: the clean render stays below the clean circuit's
// 1 % THD point, the driven one is driven and about as loud, and each analysis's figures are
// the ones printed for it.

#include "tests/render/RenderHarness.h"

using namespace testing_support;

namespace
{
double rmsDbfs (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            sum += (double) buffer.getSample (c, n) * buffer.getSample (c, n);
    return 10.0 * std::log10 (sum / (buffer.getNumChannels() * (double) buffer.getNumSamples()));
}

/** The input level at which THD reaches 1 %, from an analysis report. */
double clipInputDbfs (const juce::String& report)
{
    return report.fromFirstOccurrenceOf ("clip level (THD 1 %): input ", false, false).getDoubleValue();
}
} // namespace

TEST (Demo, CleanIsCleanDrivenIsDrivenAtAboutTheSameLevel)
{
    const auto folder = freshFolder ("demo");
    const auto script = juce::File (GLOWSTAGE_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("scripts/demo.sh");
    const auto tools = juce::File (GLOWSTAGE_RENDER_EXECUTABLE).getParentDirectory();
    // The recorded sample where it is installed, as make demo uses it, else the plucked string.
    const juce::File sample ("/usr/share/sonic-pi/samples/guit_e_fifths.flac");

    ProgramControl control;
    control.executable = "/bin/sh";
    const auto result = runProgram ({ script.getFullPathName(), tools.getFullPathName(), folder.getChildFile ("out").getFullPathName(),
                                      sample.getFullPathName() },
                                    folder, control);
    ASSERT_EQ (result.exitCode, 0) << result.out << result.err;
    const auto out = folder.getChildFile ("out");

    juce::AudioBuffer<float> input, clean, driven;
    double rate = 0.0;
    ASSERT_TRUE (readAudio (out.getChildFile ("clip-input.wav"), input, rate));
    ASSERT_TRUE (readAudio (out.getChildFile ("clip-clean.wav"), clean, rate));
    ASSERT_TRUE (readAudio (out.getChildFile ("clip-driven.wav"), driven, rate));

    const auto cleanReport = out.getChildFile ("analysis-clean.txt").loadFileAsString();
    const auto drivenReport = out.getChildFile ("analysis-driven.txt").loadFileAsString();
    for (const auto* report : { &cleanReport, &drivenReport })
        EXPECT_TRUE (report->startsWith ("Glowstage circuit analysis at ")) << *report;

    const double inputPeak = juce::Decibels::gainToDecibels ((double) input.getMagnitude (0, input.getNumSamples()), -200.0);
    EXPECT_LT (inputPeak, clipInputDbfs (cleanReport)) << "the clean render's input goes past its 1 % THD point\n"
                                                       << cleanReport;
    EXPECT_GT (inputPeak, clipInputDbfs (drivenReport) + 12.0) << "the driven render is hardly driven\n"
                                                               << drivenReport;
    EXPECT_NEAR (rmsDbfs (driven), rmsDbfs (clean), 3.0);

    // Each analysis's gain and clip lines are printed, not one analysis's twice.
    for (const auto* report : { &cleanReport, &drivenReport })
        for (const auto* start : { "small-signal gain", "clip level" })
        {
            const auto line = report->fromFirstOccurrenceOf (start, true, false).upToFirstOccurrenceOf ("\n", false, false);
            EXPECT_NE (result.out.find (line.toStdString()), std::string::npos) << line << " not in\n"
                                                                                << result.out;
        }
}
