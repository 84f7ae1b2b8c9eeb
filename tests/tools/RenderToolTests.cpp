// End-to-end: the render tool drives the processor as a host would, and the rendered WAV is
// measured: pitch by zero crossings, envelope times by windowed peaks, pan and gain by level ratios.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include "processor/CustomWave.h"
#include "tests/engine/Sf2TestWriter.h"
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

struct Render
{
    juce::AudioBuffer<float> audio;
    juce::String output;
};

Render render (const juce::StringArray& args)
{
    // Unique per call: ctest runs test processes side by side.
    const auto wav = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("orvantine-render-" + juce::Uuid().toString() + ".wav");
    juce::StringArray command { ORV_RENDER_TOOL, "--out", wav.getFullPathName(), "--rate", "48000" };
    command.addArray (args);

    juce::ChildProcess process;
    Render result;
    if (! process.start (command))
    {
        ADD_FAILURE() << "cannot start the render tool";
        return result;
    }
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 0u) << result.output;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "no WAV written: " << result.output;
        return result;
    }
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    result.audio.setSize (2, (int) reader->lengthInSamples);
    reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    reader.reset();
    wav.deleteFile();
    return result;
}

double frequencyByZeroCrossings (const juce::AudioBuffer<float>& audio, int channel, double fromS, double toS)
{
    // Rising zero crossings, each placed between its two samples for sub-sample accuracy.
    const float* x = audio.getReadPointer (channel);
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = (int) (fromS * rate) + 1; i < (int) (toS * rate); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            last = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (crossings++ == 0)
                first = last;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

double rms (const juce::AudioBuffer<float>& audio, int channel, double fromS, double toS)
{
    return audio.getRMSLevel (channel, (int) (fromS * rate), (int) ((toS - fromS) * rate));
}

// Peak of each 1 ms window; returns the first time (s) at which it reaches `fraction` of `level`.
double firstTimeAtLevel (const juce::AudioBuffer<float>& audio, double fromS, double level, double fraction)
{
    const int window = (int) (rate / 1000.0);
    for (int start = (int) (fromS * rate); start + window <= audio.getNumSamples(); start += window)
        if (audio.getMagnitude (0, start, window) >= fraction * level)
            return start / rate;
    return -1.0;
}

// Last time (s) after `fromS` at which the 1 ms window peak is still at or above `threshold`.
double lastTimeAbove (const juce::AudioBuffer<float>& audio, double fromS, double threshold)
{
    const int window = (int) (rate / 1000.0);
    double last = -1.0;
    for (int start = (int) (fromS * rate); start + window <= audio.getNumSamples(); start += window)
        if (audio.getMagnitude (0, start, window) >= threshold)
            last = (start + window) / rate;
    return last;
}

const juce::StringArray oneSine { "--set", "Osc Active 0=1" };
} // namespace

TEST (RenderTool, NotesSoundAtTheirPitch)
{
    const std::pair<int, double> notes[] = { { 69, 440.0 }, { 57, 220.0 }, { 81, 880.0 }, { 60, 261.6256 } };
    for (auto [note, hz] : notes)
    {
        auto args = oneSine;
        args.addArray ({ "--note", juce::String (note) + ":127:0:2", "--seconds", "2" });
        const auto r = render (args);
        ASSERT_GT (r.audio.getNumSamples(), 0);
        EXPECT_NEAR (frequencyByZeroCrossings (r.audio, 0, 0.5, 1.5), hz, hz * 2.0e-4) << "note " << note;
        EXPECT_NEAR (rms (r.audio, 0, 0.5, 1.5), rms (r.audio, 1, 0.5, 1.5), 1.0e-6);
    }
}

TEST (RenderTool, AmpEnvelopeTimesLandWhereSet)
{
    auto args = oneSine;
    args.addArray ({ "--set", "ADSRAttack=200", "--set", "ADSRRelease=300", "--note", "69:127:0:1", "--seconds", "2" });
    const auto r = render (args);
    ASSERT_GT (r.audio.getNumSamples(), 0);
    const double steady = r.audio.getMagnitude (0, (int) (0.5 * rate), (int) (0.2 * rate));
    ASSERT_GT (steady, 0.05);

    // A straight attack of 200 ms: half-way at 100 ms, the top at 200 ms.
    EXPECT_NEAR (firstTimeAtLevel (r.audio, 0.0, steady, 0.5), 0.100, 0.003);
    EXPECT_NEAR (firstTimeAtLevel (r.audio, 0.0, steady, 0.99), 0.198, 0.004);
    // A straight release of 300 ms from the note-off at 1 s: half the level at 1.15 s, silent by 1.3 s.
    EXPECT_NEAR (lastTimeAbove (r.audio, 1.0, 0.5 * steady), 1.150, 0.004);
    EXPECT_LT (lastTimeAbove (r.audio, 1.0, 1.0e-3 * steady), 1.302);
}

TEST (RenderTool, MainPanAndMainAmp)
{
    auto base = oneSine;
    base.addArray ({ "--note", "69:127:0:1", "--seconds", "1" });

    const auto centred = render (base);
    auto panned = base;
    panned.addArray ({ "--set", "MAINPAN=0.5" });
    const auto right = render (panned);
    auto quiet = base;
    quiet.addArray ({ "--set", "MAINAMP=0.5" });
    const auto half = render (quiet);

    const double c = rms (centred.audio, 0, 0.3, 0.9);
    ASSERT_GT (c, 0.01);
    // Panning right halves the left channel and leaves the right one as it was.
    EXPECT_NEAR (rms (right.audio, 0, 0.3, 0.9) / c, 0.5, 0.01);
    EXPECT_NEAR (rms (right.audio, 1, 0.3, 0.9) / c, 1.0, 0.01);
    EXPECT_NEAR (rms (half.audio, 0, 0.3, 0.9) / c, 0.5, 0.01);
}

TEST (RenderTool, SavedStateRendersTheSameSound)
{
    const auto state = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("orvantine-state-" + juce::Uuid().toString() + ".kt2");
    auto args = oneSine;
    args.addArray ({ "--set", "Osc Semi 0=7", "--set", "FILTYP=2", "--set", "FILCUT=900", "--set", "MODDST0=53",
                     "--note", "60:100:0:0.5", "--seconds", "1", "--save-state", state.getFullPathName() });
    const auto first = render (args);
    const auto second = render ({ "--state", state.getFullPathName(), "--note", "60:100:0:0.5", "--seconds", "1" });
    state.deleteFile();

    ASSERT_EQ (first.audio.getNumSamples(), second.audio.getNumSamples());
    ASSERT_GT (first.audio.getMagnitude (0, 0, first.audio.getNumSamples()), 0.01f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < first.audio.getNumSamples(); ++i)
            ASSERT_EQ (first.audio.getSample (ch, i), second.audio.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

TEST (RenderTool, RefusesBadArguments)
{
    const juce::StringArray bad[] = {
        { "--set", "NOPE=1" }, { "--note", "200:100:0:1" }, { "--rate" }, { "--state", "/nonexistent/file.kt2" },
    };
    for (auto& args : bad)
    {
        juce::ChildProcess process;
        juce::StringArray command { ORV_RENDER_TOOL };
        command.addArray (args);
        ASSERT_TRUE (process.start (command));
        process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        EXPECT_NE (process.getExitCode(), 0u) << args.joinIntoString (" ");
    }
}

TEST (RenderTool, ListsTheParameterTable)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { ORV_RENDER_TOOL, "--list-params" }));
    const auto lines = juce::StringArray::fromLines (process.readAllProcessOutput().trim());
    process.waitForProcessToFinish (60000);
    ASSERT_EQ (lines.size(), 213);
    EXPECT_EQ (lines[0], "index\tname\tid\tmin\tmax\tdefault\tskew\tvalue");
    const char* rows[] = {
        "0\tOsc Volume 0\tOSCVOL0\t0\t1\t0.80000001\t1\t0.80000001",
        "68\tMAINAMP\tMain Amp\t0\t1.9952624\t1\t1\t1",
        "96\tFILCUT\tFilter Cutoff\t20\t18000\t18000\t0.2\t18000",
        "121\tEQLFREQ\tEQ Low Freq\t20\t20000\t80.000015\t0.5\t80",
        "179\tMODADSRDecay0\tMOD 0 ADSR Decay\t0\t2500\t19.999998\t0.5\t20",
        "211\tOSCPHASE3\tOSC PHASE 3\t0\t1\t0\t1\t0",
    };
    for (auto* row : rows)
        EXPECT_TRUE (lines.contains (row)) << row;
}

TEST (RenderTool, DelayEchoesAtItsTimeWithItsMix)
{
    auto args = oneSine;
    args.addArray ({ "--note", "69:127:0:0.1", "--seconds", "0.8", "--set", "FXACTIVE3=1", "--set", "DELAYTIME=250",
                     "--set", "DELAYMIX=50", "--set", "DELAYFB=0" });
    const auto r = render (args);
    ASSERT_GT (r.audio.getNumSamples(), 0);

    const double direct = rms (r.audio, 0, 0.03, 0.09);
    ASSERT_GT (direct, 0.05);
    // Between the released note and the echo: silence; the echo starts 250 ms after the note, at
    // the same pitch and, at 50 % mix, the level of the (equally halved) direct sound.
    EXPECT_LT (rms (r.audio, 0, 0.17, 0.24), 1.0e-4);
    const double directOnset = firstTimeAtLevel (r.audio, 0.0, r.audio.getMagnitude (0, (int) (0.03 * rate), (int) (0.05 * rate)), 0.5);
    const double echoOnset = firstTimeAtLevel (r.audio, 0.2, r.audio.getMagnitude (0, (int) (0.28 * rate), (int) (0.05 * rate)), 0.5);
    EXPECT_NEAR (echoOnset - directOnset, 0.250, 0.0015);
    EXPECT_NEAR (rms (r.audio, 0, 0.28, 0.34) / direct, 1.0, 0.02);
    EXPECT_NEAR (frequencyByZeroCrossings (r.audio, 0, 0.27, 0.34), 440.0, 0.5);
    EXPECT_NEAR (rms (r.audio, 1, 0.28, 0.34), rms (r.audio, 0, 0.28, 0.34), 1.0e-4);
    // No feedback: a single repeat.
    EXPECT_LT (rms (r.audio, 0, 0.45, 0.8), 1.0e-4);
}

TEST (RenderTool, ReverbTailDecaysAtItsSizeAndMixZeroIsDry)
{
    auto base = oneSine;
    base.addArray ({ "--note", "69:127:0:0.2", "--seconds", "1.8" });
    auto wet = base;
    wet.addArray ({ "--set", "FXACTIVE4=1", "--set", "REVERBMIX=100", "--set", "REVERBSIZE=1000" });
    const auto r = render (wet);
    ASSERT_GT (r.audio.getNumSamples(), 0);

    // A tail on both sides after the note has ended, at the note's pitch, falling by about
    // 60 dB per second (RT60 1000 ms) and different left and right.
    const double early = rms (r.audio, 0, 0.4, 0.5), late = rms (r.audio, 0, 0.9, 1.0);
    EXPECT_GT (early, 1.0e-3);
    EXPECT_GT (rms (r.audio, 1, 0.4, 0.5), 1.0e-3);
    EXPECT_NEAR (20.0 * std::log10 (early / late), 30.0, 8.0);
    EXPECT_NEAR (frequencyByZeroCrossings (r.audio, 0, 0.3, 0.6), 440.0, 3.0);
    double difference = 0.0;
    for (int i = (int) (0.4 * rate); i < (int) (0.5 * rate); ++i)
        difference += juce::square ((double) r.audio.getSample (0, i) - r.audio.getSample (1, i));
    EXPECT_GT (std::sqrt (difference / (0.1 * rate)), 0.1 * early);

    auto mixZero = base;
    mixZero.addArray ({ "--set", "FXACTIVE4=1", "--set", "REVERBMIX=0" });
    const auto dry = render (base), zero = render (mixZero);
    ASSERT_EQ (dry.audio.getNumSamples(), zero.audio.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < dry.audio.getNumSamples(); ++i)
            ASSERT_EQ (dry.audio.getSample (ch, i), zero.audio.getSample (ch, i)) << ch << " " << i;
}

TEST (RenderTool, ArpeggiatorStepsStartAtTheKeysBlock)
{
    // Keys at 0.5 s: the arpeggiator's clock starts with the block they arrive in (sample 23552
    // with 512-sample blocks); at 120 BPM a sixteenth step lasts 6000 samples; UP plays 60, 67.
    auto args = oneSine;
    args.addArray ({ "--block", "512", "--tempo", "120", "--set", "ARPACTIVE=1", "--set", "ARPMODE=1", "--set", "ADSRRelease=2",
                     "--note", "67:127:0.5:1", "--note", "60:127:0.5:1", "--seconds", "1.2" });
    const auto r = render (args);
    ASSERT_GT (r.audio.getNumSamples(), 0);

    const int start = 23552;
    EXPECT_LT (r.audio.getMagnitude (0, 0, start), 1.0e-6f);
    const auto onset = firstTimeAtLevel (r.audio, start / rate, 1.0, 1.0e-4);
    EXPECT_GE (onset * rate, start - 1);
    EXPECT_LE (onset * rate, start + 160);

    const double expected[] { 261.6256, 391.9954, 261.6256, 391.9954 };
    for (int k = 0; k < 4; ++k)
    {
        const auto from = (start + k * 6000 + 300) / rate, to = (start + k * 6000 + 5900) / rate;
        EXPECT_NEAR (frequencyByZeroCrossings (r.audio, 0, from, to), expected[k], expected[k] * 2.0e-3) << "step " << k;
        EXPECT_GT (rms (r.audio, 0, from, to), 0.05) << "step " << k;
    }
}

TEST (RenderTool, MidiPlayerNotesFromAFile)
{
    // One quarter note of the file per step: 120 ticks of 96 per quarter are 1.25 steps of 6000
    // samples. The player starts with the key's block (0).
    juce::MidiFile file;
    file.setTicksPerQuarterNote (96);
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 127), 120.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 81), 240.0);
    file.addTrack (track);
    const auto mid = juce::File::createTempFile (".mid");
    {
        juce::FileOutputStream out (mid);
        ASSERT_TRUE (file.writeTo (out, 0));
    }

    auto args = oneSine;
    args.addArray ({ "--block", "512", "--set", "ARPACTIVE=1", "--set", "ARPMODE=6", "--midi-notes", mid.getFullPathName(),
                     "--note", "48:127:0:1", "--seconds", "0.5" });
    const auto r = render (args);
    mid.deleteFile();
    ASSERT_GT (r.audio.getNumSamples(), 0);

    EXPECT_LT (r.audio.getMagnitude (0, 0, 7500), 1.0e-6f);      // the key itself is not heard
    // The onset is found to a 1 ms window: a note that starts at full level shows in the window
    // that holds its first sample.
    const auto onset = firstTimeAtLevel (r.audio, 0.0, 1.0, 1.0e-4) * rate;
    EXPECT_GE (onset, 7500 - rate / 1000.0);
    EXPECT_LE (onset, 7500 + 160);
    EXPECT_NEAR (frequencyByZeroCrossings (r.audio, 0, 7800 / rate, 14500 / rate), 880.0, 880.0 * 2.0e-3);

    auto bad = oneSine;
    bad.addArray ({ "--midi-notes", juce::String (ORV_SOURCE_DIR) + "/tests/fuzz/seeds/midi/truncated.mid" });
    juce::StringArray command { ORV_RENDER_TOOL, "--out", "/dev/null" };
    command.addArray (bad);
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (command));
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    EXPECT_EQ (process.getExitCode(), 2u);
    EXPECT_TRUE (output.contains ("not a standard MIDI file")) << output;
}

namespace
{
juce::File tempFile (const juce::String& suffix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("orvantine-tool-" + juce::Uuid().toString() + suffix);
}

struct ToolRun
{
    int exitCode = -1;
    juce::String output;
};

ToolRun runTool (const juce::StringArray& args)
{
    juce::ChildProcess process;
    juce::StringArray command { ORV_RENDER_TOOL };
    command.addArray (args);
    ToolRun run;
    if (! process.start (command))
        return run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

// The listed row of a parameter, split into its columns.
juce::StringArray listedRow (const juce::String& listing, int index)
{
    for (auto& line : juce::StringArray::fromLines (listing))
        if (line.upToFirstOccurrenceOf ("\t", false, false) == juce::String (index))
            return juce::StringArray::fromTokens (line, "\t", "");
    return {};
}

double crestFactor (const juce::AudioBuffer<float>& audio, double fromS, double toS)
{
    const int from = (int) (fromS * rate), n = (int) ((toS - fromS) * rate);
    return audio.getMagnitude (0, from, n) / audio.getRMSLevel (0, from, n);
}
} // namespace

TEST (RenderTool, ListsParametersAfterStateAndSettings)
{
    const auto state = tempFile (".kt2");
    ASSERT_EQ (runTool ({ "--set", "FILCUT=900", "--set", "VCECNT=5", "--seconds", "0.01", "--save-state", state.getFullPathName() }).exitCode, 0);
    const auto run = runTool ({ "--state", state.getFullPathName(), "--set", "Osc Semi 0=7", "--list-params" });
    state.deleteFile();
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // index, current value after the state and the setting, default of the built parameter.
    const struct { int index; const char* value; const char* defaultValue; } rows[] = {
        { 96, "900", "18000" },   // FILCUT from the state
        { 171, "5", "8" },        // VCECNT from the state
        { 1, "7", "0" },          // Osc Semi 0 from --set
        { 68, "1", "1" },         // MAINAMP untouched
    };
    for (auto r : rows)
    {
        const auto row = listedRow (run.output, r.index);
        ASSERT_EQ (row.size(), 8) << r.index;
        EXPECT_EQ (row[7], r.value) << row.joinIntoString (" ");
        EXPECT_EQ (row[5], r.defaultValue) << row.joinIntoString (" ");
    }
}

TEST (RenderTool, RefusesAStateFileThatIsNotAState)
{
    const auto junk = tempFile (".kt2"), empty = tempFile (".kt2");
    junk.replaceWithText ("this is not a state chunk at all, just some words");
    empty.create();
    for (auto& file : { junk, empty })
    {
        const auto run = runTool ({ "--state", file.getFullPathName(), "--note", "60:100:0:0.1", "--seconds", "0.2" });
        EXPECT_NE (run.exitCode, 0) << file.getFullPathName();
        EXPECT_TRUE (run.output.contains ("not an Orvantine state") || run.output.contains ("cannot read")) << run.output;
    }
    junk.deleteFile();
    empty.deleteFile();
}

TEST (RenderTool, RefusesBadAutomationAndSources)
{
    const juce::StringArray bad[] = {
        { "--automate", "MAINAMP:0:1:0" }, { "--automate", "NOPE:0:1:0:1" }, { "--automate", "MAINAMP:1:0:0:1" },
        { "--automate", "MAINAMP:0:1:x:1" }, { "--source", "4=saw" }, { "--source", "0=organ" }, { "--source", "saw" },
        { "--source", "0=/nonexistent/wave.ktw" }, { "--source", "1=/nonexistent/bank.ks2" },
    };
    for (auto& args : bad)
    {
        const auto run = runTool (args);
        EXPECT_NE (run.exitCode, 0) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.contains ("orvantine-render:")) << run.output;
    }

    // A file that is not a sample instrument is refused too.
    const auto notABank = tempFile (".ks2");
    notABank.replaceWithText ("RIFF but not really");
    const auto run = runTool ({ "--source", "0=" + notABank.getFullPathName() });
    notABank.deleteFile();
    EXPECT_NE (run.exitCode, 0);
    EXPECT_TRUE (run.output.contains ("not a sample instrument")) << run.output;
}

// A refusal that comes once the processor and its background thread exist leaves through main,
// which destroys the processor before the framework: the exit code is the tool's own, with no
// report of a thread racing the process's exit (one run in three raced when the refusal called exit).
TEST (RenderTool, RefusalsAfterStartUpLeaveThroughMain)
{
    const juce::StringArray refusals[] = {
        { "--note", "200:100:0:1" }, { "--set", "NOPE=1" }, { "--source", "0=organ" }, { "--automate", "NOPE:0:1:0:1" },
    };
    constexpr int rounds = 2;
    ToolRun runs[rounds][std::size (refusals)];
    std::vector<std::thread> threads;
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < std::size (refusals); ++i)
            threads.emplace_back ([&runs, &refusals, round, i] { runs[round][i] = runTool (refusals[i]); });
    for (auto& t : threads)
        t.join();

    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < std::size (refusals); ++i)
        {
            const auto& run = runs[round][i];
            EXPECT_EQ (run.exitCode, 2) << refusals[i].joinIntoString (" ") << "\n" << run.output;
            EXPECT_TRUE (run.output.contains ("orvantine-render: ")) << run.output;
            EXPECT_FALSE (run.output.contains ("ThreadSanitizer")) << run.output;
        }
}

TEST (RenderTool, AutomationRampsInTheParametersOwnUnits)
{
    // MAINAMP from 0 to 1 over the first second, then held at 1; a second ramp (MAINPAN to 0.5)
    // starts later.
    auto args = oneSine;
    args.addArray ({ "--note", "69:127:0:3", "--seconds", "3", "--automate", "MAINAMP:0:1:0:1", "--automate", "MAINPAN:2:2.5:0:0.5" });
    const auto r = render (args);
    ASSERT_GT (r.audio.getNumSamples(), 0);
    const double full = rms (r.audio, 0, 1.2, 1.8);
    ASSERT_GT (full, 0.05);
    for (double t : { 0.25, 0.5, 0.75 })
        EXPECT_NEAR (rms (r.audio, 0, t - 0.01, t + 0.01) / full, t, 0.03) << t;
    EXPECT_NEAR (rms (r.audio, 1, 1.2, 1.8) / full, 1.0, 1.0e-3);
    // The pan ramp reaches its end value: the left channel at half the level from 2.5 s on.
    EXPECT_NEAR (rms (r.audio, 0, 2.6, 2.9) / full, 0.5, 0.01);
    EXPECT_NEAR (rms (r.audio, 1, 2.6, 2.9) / full, 1.0, 0.01);
}

TEST (RenderTool, SourceSetsABasicWave)
{
    // Band-limited waves at 440 Hz: each shape's peak-to-RMS ratio tells it apart.
    const struct { const char* name; double minCrest, maxCrest; bool pitched; } cases[] = {
        { "sine", 1.40, 1.43, true }, { "Saw", 1.8, 2.6, true }, { "square", 1.0, 1.45, true }, { "noise", 2.5, 8.0, false },
    };
    for (auto c : cases)
    {
        auto args = oneSine;
        args.addArray ({ "--source", juce::String ("0=") + c.name, "--note", "69:127:0:1", "--seconds", "1" });
        const auto r = render (args);
        ASSERT_GT (r.audio.getNumSamples(), 0) << c.name;
        const auto crest = crestFactor (r.audio, 0.3, 0.8);
        EXPECT_GT (crest, c.minCrest) << c.name;
        EXPECT_LT (crest, c.maxCrest) << c.name;
        EXPECT_GT (rms (r.audio, 0, 0.3, 0.8), 0.02) << c.name;
        if (c.pitched)
            EXPECT_NEAR (frequencyByZeroCrossings (r.audio, 0, 0.3, 0.8), 440.0, 0.5) << c.name;
    }
}

TEST (RenderTool, SourceLoadsACustomWaveAndASampleInstrumentFile)
{
    // A custom wave of one cycle: a sine with its third harmonic.
    const auto wave = tempFile (".ktw");
    {
        std::vector<float> cycle (2048);
        for (size_t i = 0; i < cycle.size(); ++i)
        {
            const double x = juce::MathConstants<double>::twoPi * (double) i / (double) cycle.size();
            cycle[i] = (float) (0.75 * std::sin (x) + 0.25 * std::sin (3.0 * x));
        }
        scrambleCustomWaveBytes (cycle.data(), cycle.size() * sizeof (float));
        ASSERT_TRUE (wave.replaceWithData (cycle.data(), cycle.size() * sizeof (float)));
    }

    // A sample instrument of one looped sine zone: 100 frames a cycle at 44 kHz is 440 Hz at its
    // root key 69.
    const auto bank = tempFile (".ks2");
    {
        sf2test::Sample sine;
        for (int i = 0; i < 4400; ++i)
            sine.data.push_back ((int16_t) std::lround (20000.0 * std::sin (juce::MathConstants<double>::twoPi * i / 100.0)));
        sine.rate = 44000;
        sine.key = 69;
        sine.loopStart = 0;
        sine.loopEnd = 4400;
        const auto bytes = sf2test::write (sf2test::Bank { { sine }, { { 43, sf2test::range (0, 127) }, { 54, 1 }, { 53, 0 } } });
        ASSERT_TRUE (bank.replaceWithData (bytes.data(), bytes.size()));
    }

    const struct { juce::File file; double minCrest, maxCrest; } cases[] = {
        { wave, 1.15, 1.35 }, // flatter than a sine
        { bank, 1.38, 1.45 }, // a sine
    };
    for (const auto& c : cases)
    {
        auto args = oneSine;
        args.addArray ({ "--source", "0=" + c.file.getFullPathName(), "--note", "69:127:0:1", "--seconds", "1" });
        const auto r = render (args);
        ASSERT_GT (r.audio.getNumSamples(), 0);
        EXPECT_GT (rms (r.audio, 0, 0.3, 0.8), 0.02) << c.file.getFileName();
        EXPECT_NEAR (frequencyByZeroCrossings (r.audio, 0, 0.3, 0.8), 440.0, 0.5) << c.file.getFileName();
        const auto crest = crestFactor (r.audio, 0.3, 0.8);
        EXPECT_GT (crest, c.minCrest) << c.file.getFileName();
        EXPECT_LT (crest, c.maxCrest) << c.file.getFileName();
    }

    // A saved state keeps the file source.
    const auto state = tempFile (".kt2");
    auto args = oneSine;
    args.addArray ({ "--source", "0=" + bank.getFullPathName(), "--note", "69:127:0:0.5", "--seconds", "0.6", "--save-state", state.getFullPathName() });
    const auto direct = render (args);
    const auto restored = render ({ "--state", state.getFullPathName(), "--note", "69:127:0:0.5", "--seconds", "0.6" });
    EXPECT_NEAR (rms (restored.audio, 0, 0.2, 0.4), rms (direct.audio, 0, 0.2, 0.4), 1.0e-6);
    state.deleteFile();
    wave.deleteFile();
    bank.deleteFile();
}
