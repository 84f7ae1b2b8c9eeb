// Test entry point: every test runs with HOME pointing at a fresh temporary folder, so nothing
// touches the real user's Documents folder, and with JUCE's message manager initialised.
#include "tests/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const auto home = useTemporaryHome ("orvantine-test-home");

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    juce::File (home).deleteRecursively();
    return result;
}
