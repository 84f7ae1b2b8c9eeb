// The factory library as a new user gets it: installed into the default data directory, every
// preset loads and sounds through the render tool at its pitch, and a fresh instance starts on
// "Init.kt2" and plays at once.
#include "processor/ParameterIds.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <cmath>
#include <map>

using LibraryTest::ScopedHome;

namespace
{
    // Must equal the "--rate" value passed to the render tool, because pitch and rms turn seconds
    // into sample indices with it.
    constexpr double rate = 48000.0;

    juce::File factory() { return juce::File (ORV_FACTORY_DIR); }

    void install (const ScopedHome& home)
    {
        // Copies the whole factory tree into the temporary home's data directory, so the presets
        // are found where a new user's install puts them.
        ASSERT_TRUE (factory().copyDirectoryTo (home.data()));
    }

    juce::AudioBuffer<float> renderPreset (const juce::File& preset, int note)
    {
        // Unique name per call, so renders running side by side never write to the same WAV.
        const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("orvantine-factory-" + juce::Uuid().toString() + ".wav");
        juce::ChildProcess process;
        juce::AudioBuffer<float> audio;
        // The note field holds the key from 0 s until 1.5 s of the 2-second render, so loudest,
        // which scans up to about 1.4 s, only measures while the key is down.
        if (! process.start (juce::StringArray { ORV_RENDER_TOOL, "--out", wav.getFullPathName(), "--rate", "48000",
                                                 "--seconds", "2", "--state", preset.getFullPathName(),
                                                 "--note", juce::String (note) + ":100:0:1.5" }))
        {
            ADD_FAILURE() << "cannot start the render tool";
            return audio;
        }
        // The tool's output is kept so that a failed exit or a missing WAV can be reported with
        // it.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_EQ (process.getExitCode(), 0u) << output;

        juce::WavAudioFormat format;
        // The stream is released to the reader, which deletes it even when opening fails.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        if (reader == nullptr)
        {
            ADD_FAILURE() << "no WAV written: " << output;
            return audio;
        }
        audio.setSize (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        // Closes the reader's stream before the temporary WAV is deleted.
        reader.reset();
        wav.deleteFile();
        return audio;
    }

    // The fundamental by normalised autocorrelation: the shortest lag that correlates nearly as
    // well as the best one (so a period's multiples do not win), refined between samples.
    double pitch (const juce::AudioBuffer<float>& audio, double fromS, double toS)
    {
        const float* x = audio.getReadPointer (0);
        // For example, 0.4 to 0.7 s gives start 19200 and length 14400.
        const int start = (int) (fromS * rate), length = (int) ((toS - fromS) * rate);
        // Lags 32 to 1200 cover fundamentals from 1500 Hz down to 40 Hz.
        const int minLag = (int) (rate / 1500.0), maxLag = (int) (rate / 40.0);
        // Too short a buffer, such as the empty one from a failed render, yields 0, which then
        // fails the caller's ratio check.
        if (start + length + maxLag + 1 > audio.getNumSamples())
            return 0.0;

        // The extra slot holds lag maxLag + 1, the right neighbour needed when testing for a peak
        // at maxLag.
        std::vector<double> r ((size_t) maxLag + 2, 0.0);
        for (int lag = minLag; lag <= maxLag + 1; ++lag)
        {
            double xy = 0.0, xx = 0.0, yy = 0.0;
            for (int i = start; i < start + length; ++i)
            {
                xy += (double) x[i] * x[i + lag];
                xx += (double) x[i] * x[i];
                yy += (double) x[i + lag] * x[i + lag];
            }
            // A silent segment correlates as 0 instead of dividing by zero.
            r[(size_t) lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
        }

        const double best = *std::max_element (r.begin() + minLag, r.begin() + maxLag + 1);
        for (int lag = minLag + 1; lag <= maxLag; ++lag)
        {
            const double a = r[(size_t) lag - 1], b = r[(size_t) lag], c = r[(size_t) lag + 1];
            // Taking the first local maximum within 90% of the best keeps doubled periods from
            // winning: at 261.6 Hz the period is about 183.5 samples, and the peak near 367
            // samples is reached later.
            if (b >= 0.9 * best && b >= a && b >= c)
            {
                const double denominator = a - 2.0 * b + c;
                // Parabolic fit through the three points: a = 0.8, b = 0.9, c = 0.85 gives
                // denominator -0.15 and an offset of 0.167 samples.
                const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
                return rate / (lag + offset);
            }
        }
        return 0.0;
    }

    double rms (const juce::AudioBuffer<float>& audio, double fromS, double toS)
    {
        const auto from = (int) (fromS * rate);
        // Returns 0 when the buffer ends before toS, so a short or empty render reads as silence.
        return audio.getNumSamples() >= (int) (toS * rate) ? audio.getRMSLevel (0, from, (int) (toS * rate) - from) : 0.0;
    }

    // The level of the loudest 100 ms while the key is held: pads swell, plucks fade.
    double loudest (const juce::AudioBuffer<float>& audio)
    {
        double level = 0.0;
        // 100 ms windows, stepped every 50 ms so that they overlap by half.
        for (double from = 0.0; from < 1.4; from += 0.05)
            level = std::max (level, rms (audio, from, from + 0.1));
        return level;
    }

    // Equal temperament around A4: note 69 gives 440 Hz, 60 gives 261.63 Hz and 48 gives 130.81
    // Hz.
    double hz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
}

TEST (FactoryLibrary, HoldsTheDescribedFiles)
{
    ASSERT_TRUE (factory().isDirectory()) << ORV_FACTORY_DIR;
    // A missing file reports size 0, so each check fails for an absent file as well as an empty
    // one.
    for (const auto* path : { "Presets/Init.kt2", "Keys/Bell Keys.kt2", "Arp/Groove Player.kt2", "Samples/Bell Keys.ks2",
                              "Waves/Glass.ktw", "MIDI/Groove.mid" })
        EXPECT_GT (factory().getChildFile (path).getSize(), 0) << path;

    EXPECT_EQ (factory().findChildFiles (juce::File::findFiles, true, "*.kt2").size(), 15);
    // 2048 four-byte values, the one-cycle layout that the custom-wave render test writes.
    EXPECT_EQ (factory().getChildFile ("Waves/Glass.ktw").getSize(), 2048 * 4);

    juce::MidiFile midi;
    juce::FileInputStream in (factory().getChildFile ("MIDI/Groove.mid"));
    ASSERT_TRUE (midi.readFrom (in));
    int noteOns = 0;
    for (auto* event : *midi.getTrack (0))
        noteOns += event->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (noteOns, 8);
}

TEST (FactoryLibrary, EveryPresetLoadsAndSoundsAtItsPitch)
{
    ScopedHome home;
    install (home);

    // The lowest component of each preset's note 60; arpeggiated patches play other notes.
    const std::map<juce::String, double> fundamentals {
        { "Sub Bass", hz (48) }, { "Up Steps", 0.0 }, { "Groove Player", 0.0 },
    };

    const auto presets = home.data().findChildFiles (juce::File::findFiles, true, "*.kt2");
    ASSERT_EQ (presets.size(), 15);
    for (const auto& preset : presets)
    {
        const auto name = preset.getFileNameWithoutExtension();
        const auto audio = renderPreset (preset, 60);
        EXPECT_GT (loudest (audio), 0.02) << name; // -34 dBFS
        // A peak of 4 or more would mean runaway gain.
        EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 4.0f) << name;

        const auto found = fundamentals.find (name);
        const auto expected = found != fundamentals.end() ? found->second : hz (60);
        // An expected pitch of 0 skips the pitch check for the arpeggiated presets; Sub Bass is
        // checked an octave below its key.
        if (expected > 0.0)
            EXPECT_NEAR (pitch (audio, 0.4, 0.7) / expected, 1.0, 0.01) << name;
    }
}

TEST (FactoryLibrary, AFreshInstanceStartsOnInitAndPlaysAtOnce)
{
    ScopedHome home;
    install (home);
    auto p = ProcessorTest::make();
    EXPECT_EQ (p->loadState.load(), 1);
    EXPECT_EQ (p->presetName, "Init");
    EXPECT_EQ (p->getPresetFiles().size(), 15);
    // Constructing the processor alone must already have written the preset database.
    EXPECT_TRUE (home.settings().getChildFile ("presetdb.kt").existsAsFile());

    p->prepareToPlay (rate, 512);
    juce::AudioBuffer<float> all (2, 48000);
    // 93 whole blocks cover 47616 samples, which is past every window measured below, the latest
    // ending at 0.9 s (43200).
    for (int start = 0; start + 512 <= all.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        if (start == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
        p->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, start, block, ch, 0, 512);
    }
    EXPECT_GT (rms (all, 0.2, 0.9), 0.02);
    // Note 64 is expected at about 329.63 Hz.
    EXPECT_NEAR (pitch (all, 0.3, 0.6) / hz (64), 1.0, 0.01);
}
