// The switch that forces the plain (SSE2) routes: ORV_PLAIN_ROUTES=1 in a process's environment
// turns every AVX2 and AVX route off, and the sound does not change. The processor check is made
// once per process, so these tests run processes of their own with and without the switch.
#include "engine/Simd.h"
#include "engine/UnisonKernel.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>

namespace
{
struct Run
{
    juce::String output;
    juce::uint32 exitCode = 1;
};

// command with ORV_PLAIN_ROUTES set to 1 (plain) or removed.
Run runWithSwitch (bool plain, const juce::StringArray& command)
{
    juce::StringArray withEnvironment { "/usr/bin/env" };
    withEnvironment.add (plain ? "ORV_PLAIN_ROUTES=1" : "--unset=ORV_PLAIN_ROUTES");
    withEnvironment.addArray (command);

    Run run;
    juce::ChildProcess process;
    if (! process.start (withEnvironment))
    {
        ADD_FAILURE() << "cannot start " << command[0];
        return run;
    }
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = process.getExitCode();
    return run;
}
} // namespace

TEST (PlainRoutes, SwitchTurnsEveryWideRouteOff)
{
    // In the child below (or in a whole test run with the switch set): the check's answer.
    if (std::getenv ("ORV_PLAIN_ROUTES_CHILD") != nullptr || simd::routes().plainForced)
    {
        EXPECT_TRUE (simd::routes().plainForced);
        EXPECT_FALSE (simd::hasAvx2());
        EXPECT_FALSE (simd::hasAvx());
        EXPECT_FALSE (UnisonKernel::hasFourWide());
        if (std::getenv ("ORV_PLAIN_ROUTES_CHILD") != nullptr)
            return;
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto child = runWithSwitch (true, { "ORV_PLAIN_ROUTES_CHILD=1", self,
                                              "--gtest_filter=PlainRoutes.SwitchTurnsEveryWideRouteOff" });
    EXPECT_EQ (child.exitCode, 0u) << child.output;
    EXPECT_TRUE (child.output.contains ("[  PASSED  ] 1 test")) << child.output;
}

TEST (PlainRoutes, HeavyUnisonRendersTheSameBitsEitherWay)
{
    // Four oscillators of 12-voice unison in all three modes, a ladder filter swept by an LFO and
    // a chord: the unison kernels, the voice run loops and the filter pairs all take part.
    juce::StringArray args;
    for (int osc = 0; osc < 4; ++osc)
        for (const auto& setting : { "Osc Active %d=1", "Osc Detune %d=0.6", "Unison Voices %d=12", "Unison Width %d=0.6" })
            args.addArray ({ "--set", juce::String::formatted (setting, osc) });
    for (const char* setting : { "Osc Semi 1=7", "Osc Semi 2=12", "Osc Semi 3=-5", "Unison Mode 1=1", "Unison Mode 2=2",
                                 "FILTYP=6", "FILCUT=2500", "MODSRC0=2", "MODDST0=140", "MODR0=0.5", "LFO1VOL=1" })
        args.addArray ({ "--set", setting });
    for (int note : { 48, 55, 60, 67 })
        args.addArray ({ "--note", juce::String (note) + ":100:0:0.5" });

    juce::MemoryBlock renders[2];
    for (bool plain : { false, true })
    {
        const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("orvantine-routes-" + juce::Uuid().toString() + ".wav");
        juce::StringArray command { ORV_RENDER_TOOL, "--out", wav.getFullPathName(), "--rate", "48000", "--seconds", "0.6" };
        command.addArray (args);
        const auto run = runWithSwitch (plain, command);
        ASSERT_EQ (run.exitCode, 0u) << run.output;
        ASSERT_TRUE (wav.loadFileAsData (renders[plain ? 1 : 0]));

        // Sound, not silence: the chord at a level, every sample finite.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        reader.reset();
        wav.deleteFile();
        const float rms = audio.getRMSLevel (0, 0, audio.getNumSamples() / 2);
        EXPECT_GT (rms, 0.01f) << (plain ? "plain" : "chosen");
        EXPECT_TRUE (std::isfinite (rms));
    }

    EXPECT_GT (renders[0].getSize(), 48000u);
    EXPECT_TRUE (renders[0] == renders[1]) << "the plain routes render other bits";
}
