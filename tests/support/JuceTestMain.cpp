#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "editor/ZoomSetting.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/RoundsChoice.h"

#include <cstdlib>
#include <iostream>

// JUCE's message manager and its singletons must exist for processors and editors.
// GLOWSTAGE_TEST_ZOOM=2 runs every test as a user who chose 200 %: each editor opens zoomed.
// GLOWSTAGE_TEST_ROUNDS chooses the build of the schedule's rounds (support/RoundsChoice.h).
int main (int argc, char** argv)
{
    const testing_support::PrivateHome home;
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (const char* zoom = std::getenv ("GLOWSTAGE_TEST_ZOOM"))
    {
        if (! ZoomSetting().store (juce::String (zoom).getFloatValue()))
        {
            std::cerr << "GLOWSTAGE_TEST_ZOOM=" << zoom << " is not one of the editor's zooms (1, 1.25, 1.5, 2)" << std::endl;
            return 2;
        }
    }

    if (const int refused = testing_support::chooseRoundsFromEnvironment())
        return refused;

    return RUN_ALL_TESTS();
}
