// The wave drawing surface's tools, sub-waveforms and drops, and the wave editor's menus and files.
#include "controls/SampleFormer.h"
#include "controls/WaveEditor.h"
#include "controls/WaveImport.h"
#include "engine/BasicWaves.h"
#include "tests/controls/GuiHarness.h"
#include "tests/processor/LibraryTestUtils.h"

#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

using Gui::MessageLog;
using LibraryTest::ScopedHome;

namespace
{
    // Sample i is i / (n - 1), so the default 2048 samples run from 0 at index 0 to exactly 1.0 at
    // index 2047; tests that expect an untouched sample compare with ramp()[i] or with a value
    // such as 13.0 / 2047. Callers pass n of 2 or more, since n - 1 is the divisor.
    SingleCycleWave ramp (int n = 2048)
    {
        SingleCycleWave w;
        for (int i = 0; i < n; ++i)
            w.add ((double) i / (n - 1));
        return w;
    }

    // Inserts n copies of v at index 0, so the wave holds nothing but v.
    SingleCycleWave constant (double v, int n = 2048)
    {
        SingleCycleWave w;
        w.insertMultiple (0, v, n);
        return w;
    }

    // The surface at the wave editor's size, its wave a ramp from 0 to 1.
    struct Surface
    {
        // A width of 770 splits into eight segments of 256 samples each, as the tests read them: x
        // 100 gives 100 * 8 / 770 = 1.04, which is segment 1 and samples 256 to 511.
        Surface() { former.setSize (770, 215); former.setWave (ramp()); }
        SampleFormer former;
        // Declared after former, so it is built once the surface it sends events to exists.
        Gui::Mouse mouse { former };
    };

    // A mono or stereo 16-bit WAV (or FLAC, AIFF) file of the given channels' samples.
    void writeAudio (juce::AudioFormat& format, const juce::File& file, const std::vector<std::vector<float>>& channels)
    {
        // A juce::FileOutputStream opened on an existing file appends to it, so the old file is
        // deleted first and the file then holds only the new audio.
        file.deleteFile();
        // Sample rate 44100 Hz, 16 bits, no metadata. The file is complete only once the
        // unique_ptr destroys the writer at the end of the function.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 44100.0,
                                                                                 (unsigned) channels.size(), 16, {}, 0));
        // A failed ASSERT in this void helper returns from the helper only, and the calling test
        // goes on with a file that was not written.
        ASSERT_NE (writer, nullptr);
        // The buffer is sized by the first channel, so every channel given must have the same
        // length.
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
        for (size_t c = 0; c < channels.size(); ++c)
            buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    // A sawtooth that repeats every 50 samples: levels (1000, 0.1f, 0.01f) gives 0.1, 0.11, ...,
    // 0.59 and then 0.1 again at index 50. Because it is not constant, a shifted or wrong channel
    // shows up, and the values stay well inside -1..1. For example, -0.5 + 0.02 * 49 = 0.48.
    std::vector<float> levels (int n, float first, float step)
    {
        std::vector<float> v;
        for (int i = 0; i < n; ++i)
            v.push_back (first + step * (float) (i % 50));
        return v;
    }

    // Raw ".oew" bytes: little-endian doubles, then any extra bytes.
    juce::MemoryBlock oewBytes (const std::vector<double>& values, int extraBytes = 0)
    {
        juce::MemoryOutputStream out;
        for (auto v : values)
        {
            juce::uint64 bits;
            // Copies the double's bit pattern into an integer, so its bytes can be written lowest
            // first whatever the host's byte order.
            std::memcpy (&bits, &v, 8);
            for (int b = 0; b < 8; ++b)
                out.writeByte ((char) ((bits >> (8 * b)) & 0xff));
        }
        // The 0x7f filler makes a file whose length is not a multiple of eight bytes.
        for (int b = 0; b < extraBytes; ++b)
            out.writeByte ((char) 0x7f);
        return out.getMemoryBlock();
    }
}

//==================================================================================================
TEST (SampleFormer, RepaintsOnlyWhatChanged)
{
    Surface s;
    // Clears the log after a first tick and a second snapshot, so only repaints caused by what
    // follows are counted.
    Gui::snapshot (s.former); // the ramp drawn
    auto& log = Gui::logRepaints (s.former);
    s.former.timerCallback();
    Gui::snapshot (s.former);
    log.areas.clear();

    // At rest, however long the page stays open: nothing.
    Gui::pumpFor (200);
    for (int tick = 0; tick < 5; ++tick)
        s.former.timerCallback();
    EXPECT_TRUE (log.areas.empty()) << log.areas.size();

    // Each change the picture shows: the next tick repaints, once.
    const std::pair<const char*, std::function<void()>> changes[] {
        { "a new wave", [&s] { s.former.setWave (constant (0.5)); } },
        { "the owner's tool", [&s] { s.former.mode = SampleFormer::blurSamples; } },
        { "the blur ring moves", [&s] { s.mouse.press ({ 100.0f, 50.0f }); s.mouse.release ({ 100.0f, 50.0f }); } },
        { "the owner lights a segment", [&s] { s.former.mode = SampleFormer::verticalDrag; s.former.selectedSegment = 3; } },
    };
    // The log is cleared after each change, so only the tick's repaint is measured and not any
    // repaint the change asked for itself. The second tick after the snapshot must then be silent,
    // which shows a change is painted once and not on every tick.
    for (auto& [what, change] : changes)
    {
        change();
        log.areas.clear();
        s.former.timerCallback();
        EXPECT_FALSE (log.areas.empty()) << what;
        Gui::snapshot (s.former);
        log.areas.clear();
        s.former.timerCallback();
        EXPECT_TRUE (log.areas.empty()) << what;
    }
}

TEST (SampleFormer, RightPressesAskForTheSegmentMenuOnlyInSegmentTools)
{
    // Only tools 0, 2 and 5 ask for the menu.
    const struct { int tool; bool asks; } cases[] { { 0, true }, { 1, false }, { 2, true }, { 3, false }, { 4, false }, { 5, true } };
    for (auto c : cases)
    {
        Surface s;
        MessageLog log (s.former);
        s.former.mode = c.tool;
        s.mouse.rightClick ({ 769.0f, 100.0f });
        const auto messages = log.delivered();
        EXPECT_EQ (messages.contains ("SHOW_CLICK_MENU"), c.asks) << "tool " << c.tool;
        // A count of exactly one means a right press sends nothing else, such as ON_CHANGE,
        // alongside the menu request.
        EXPECT_EQ (messages.size(), c.asks ? 1 : 0) << "tool " << c.tool;
        if (c.asks)
        {
            EXPECT_EQ (s.former.selectedSegment, 7) << "x 769 of 770 lies in the last segment";
        }
    }
}

TEST (SampleFormer, SegmentToolsMoveShiftAndFlattenTheSegmentFromTheReference)
{
    const auto reference = ramp();

    {
        // Tool 0: 40 pixels down on 215 add 40 x 0.25 / 107.5 to segment 1 only.
        Surface s;
        // The two drags give offsets of 20 and then 40 pixels from the press. Because each offset
        // is applied to the reference, the result is 40 pixels (40 * 0.25 / 107.5 = 0.093) and not
        // the 60 that adding step by step would give. 107.5 is half of the height, 215.
        s.mouse.press ({ 100.0f, 50.0f });
        s.mouse.drag ({ 100.0f, 70.0f });
        s.mouse.drag ({ 100.0f, 90.0f });
        for (int i = 0; i < 2048; ++i)
        {
            const double expected = i >= 256 && i < 512 ? reference[i] + 40.0 * 0.25 / 107.5 : reference[i];
            ASSERT_NEAR (s.former.workingWave[i], expected, 1e-12) << i;
        }
        EXPECT_EQ (s.former.referenceWave, reference) << "the reference moves only on release";
        // Made after the drags, so it counts only what the release sends.
        MessageLog log (s.former);
        s.mouse.release ({ 100.0f, 90.0f });
        EXPECT_EQ (s.former.referenceWave, s.former.workingWave);
        EXPECT_EQ (log.delivered(), juce::StringArray ("ON_CHANGE"));
    }
    {
        // Tool 2: segment 0 by -10 pixels reads reference 10, 9, ..., 0, 1, 2, ...
        Surface s;
        s.former.mode = SampleFormer::horizontalDrag;
        s.mouse.press ({ 50.0f, 100.0f });
        // A 10 pixel move to the left shifts by 10 samples and mirrors at sample 0. For example,
        // sample 0 reads reference 10, sample 10 reads reference 0, and sample 15 reads reference
        // 5.
        s.mouse.drag ({ 40.0f, 100.0f });
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (s.former.workingWave[i], reference[std::abs (i - 10)]) << i;
        EXPECT_EQ (s.former.workingWave[256], reference[256]);
    }
    {
        // Tool 5: the segment under the press becomes 0.
        Surface s;
        s.former.mode = SampleFormer::cutFlatten;
        // x 300 gives 300 * 8 / 770 = 3.1, which is segment 3, samples 768 to 1023.
        s.mouse.press ({ 300.0f, 100.0f });
        s.mouse.drag ({ 301.0f, 100.0f });
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (s.former.workingWave[i], i >= 768 && i < 1024 ? 0.0 : reference[i]) << i;
    }
    {
        // Dragged past the top, the values stop at -1.
        Surface s;
        s.mouse.press ({ 10.0f, 200.0f });
        // 2200 pixels upward would give an offset of about -5.1. Indices 0 and 255 are the first
        // and last samples of segment 0.
        s.mouse.drag ({ 10.0f, -2000.0f });
        EXPECT_EQ (s.former.workingWave[0], -1.0);
        EXPECT_EQ (s.former.workingWave[255], -1.0);
    }
}

TEST (SampleFormer, FreehandStrokesJoinUpReachTheLastSampleAndReportEachSegment)
{
    Surface s;
    s.former.setWave (constant (1.0));
    s.former.mode = SampleFormer::drawWaveform;
    MessageLog log (s.former);

    // Two drags: the second stroke starts where the first ended. -1 is at the top.
    s.mouse.press ({ 100.0f, 20.0f });
    // Pixel y maps to y * 2 / 215 - 1, so y 20 gives -0.81 and y 60 gives -0.44. Every sample the
    // strokes cover is therefore below -0.4.
    s.mouse.drag ({ 200.0f, 60.0f });
    s.mouse.drag ({ 300.0f, 20.0f });
    // The press point itself is where the first stroke ends, and a stroke leaves out its end.
    const int from = (int) (100.0 / 770 * 2048) + 1, to = (int) (300.0 / 770 * 2048);
    for (int i = from; i < to; ++i)
        ASSERT_LT (s.former.workingWave[i], -0.4) << "gap at " << i;
    EXPECT_EQ (s.former.workingWave[from - 3], 1.0);
    EXPECT_NEAR (s.former.workingWave[(int) (200.0 / 770 * 2048)], 60.0 * 2 / 215 - 1, 0.01);

    // A drag that does not move draws nothing and still reports.
    const auto before = s.former.workingWave;
    s.mouse.drag ({ 300.0f, 20.0f });
    EXPECT_EQ (s.former.workingWave, before);
    // Three reports for the three drags so far, counting the one that moved nothing.
    EXPECT_EQ (log.delivered(), juce::StringArray ({ "ON_CHANGE", "ON_CHANGE", "ON_CHANGE" }));

    // Beyond the right edge the stroke is clamped to the surface and writes the last sample.
    s.mouse.drag ({ 900.0f, 0.0f });
    // y 0 is -1. The clamped right end still reaches index 2047 even though a stroke leaves out
    // its own end sample.
    EXPECT_NEAR (s.former.workingWave[2047], -1.0, 0.01);
}

TEST (SampleFormer, LineAndBlurToolsWorkBetweenPressAndPointer)
{
    {
        // From the top-left corner to the middle bottom: a rising line over samples 0..1023.
        Surface s;
        s.former.setWave (constant (0.25));
        s.former.mode = SampleFormer::drawLine;
        s.mouse.press ({ 0.0f, 0.0f });
        // x 385 is half of 770, which is sample 1024. y 0 maps to -1 and y 215 maps to +1, so the
        // line climbs 2 over 1024 samples. Its first written sample sits one step above the press
        // level.
        s.mouse.drag ({ 385.0f, 215.0f });
        const double step = 2.0 / 1024;
        EXPECT_NEAR (s.former.workingWave[0], -1.0 + step, 1e-5);
        EXPECT_NEAR (s.former.workingWave[1023], 1.0, 1e-4);
        for (int i = 1; i < 1024; ++i)
            ASSERT_GT (s.former.workingWave[i], s.former.workingWave[i - 1]);
        EXPECT_EQ (s.former.workingWave[1024], 0.25) << "the pointer's own sample is not written";
    }
    {
        // Blur pulls a window of 64 samples toward its middle level, from the reference.
        Surface s;
        SingleCycleWave square;
        for (int i = 0; i < 2048; ++i)
            square.add (i % 2 == 0 ? 0.8 : -0.4);
        s.former.setWave (square);
        s.former.mode = SampleFormer::blurSamples;
        s.mouse.press ({ 0.0f, 100.0f });
        s.mouse.drag ({ 0.0f, 100.0f });
        // The two levels of the square average to g = 0.2. Sample 0 then expects 0.8 * (1 - 0.6) =
        // 0.32, and sample 63, an odd sample at -0.4, expects -0.4 * (1 - 0.2) = -0.32. Both are
        // computed in float to match.
        const float g = std::abs ((0.8f + -0.4f) / 2.0f);
        EXPECT_NEAR (s.former.workingWave[0], 0.8f * (1.0f - std::abs (0.8f - g)), 1e-6);
        EXPECT_NEAR (s.former.workingWave[63], -0.4f * (1.0f - std::abs (0.4f - g)), 1e-6);
        EXPECT_EQ (s.former.workingWave[64], 0.8);
    }
}

TEST (SampleFormer, SubWaveformsRepeatShortTablesThroughTheSegment)
{
    // Each id is paired with its table and that table's period. Segment 2 is samples 512 to 767,
    // and sample j of it reads table[j % points].
    const struct { int id, points; juce::Array<double> table; } cases[] {
        { 7, 85, makeTriangleTable (85.0f) }, { 16, 64, makeSawTable (64.0f) }, { 1, 256, makeSineTable (256.0f) },
        { 10, 128, makeSquareTable (128.0f) } };
    for (const auto& c : cases)
    {
        Surface s;
        s.former.applySubWaveform (c.id, 2);
        for (int j = 0; j < 256; ++j)
            ASSERT_EQ (s.former.workingWave[512 + j], c.table[j % c.points]) << "id " << c.id << " sample " << j;
        // Samples 511 and 768 lie just outside segment 2 and must keep the ramp.
        EXPECT_EQ (s.former.workingWave[511], ramp()[511]);
        EXPECT_EQ (s.former.workingWave[768], ramp()[768]);
        EXPECT_EQ (s.former.referenceWave, s.former.workingWave);
    }

    Surface s;
    s.former.applySubWaveform (7, 2);
    // 255 % 85 = 0, so the segment's last sample starts a fourth cycle.
    EXPECT_EQ (s.former.workingWave[512 + 255], makeTriangleTable (85.0f)[0]) << "three cycles of 85 leave one sample over";

    Surface none;
    // With no segment given, a fresh surface that has no selected segment leaves the wave alone.
    none.former.applySubWaveform (3);
    EXPECT_EQ (none.former.workingWave, ramp()) << "no segment selected";
}

TEST (SampleFormer, DroppedWavFillsTheCycleAndOnlyWavIsAccepted)
{
    ScopedHome home;
    const auto file = home.home.getChildFile ("short.wav");
    juce::WavAudioFormat wav;
    writeAudio (wav, file, { levels (1000, 0.1f, 0.01f) });

    Surface s;
    MessageLog log (s.former);
    // Files are accepted by a case-insensitive .wav extension and only one at a time.
    EXPECT_TRUE (s.former.isInterestedInFileDrag ({ file.getFullPathName() }));
    EXPECT_TRUE (s.former.isInterestedInFileDrag ({ "/x/LOUD.WAV" }));
    EXPECT_FALSE (s.former.isInterestedInFileDrag ({ "/x/a.aiff" }));
    EXPECT_FALSE (s.former.isInterestedInFileDrag ({ file.getFullPathName(), file.getFullPathName() }));

    s.former.filesDropped ({ file.getFullPathName() }, 10, 10);
    ASSERT_EQ (s.former.workingWave.size(), 2048);
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (s.former.workingWave[i], 0.1 + 0.01 * (i % 50), 1.0 / 16384) << i;
    for (int i = 1000; i < 2048; ++i)
        ASSERT_EQ (s.former.workingWave[i], 0.0) << i;
    EXPECT_EQ (s.former.referenceWave, s.former.workingWave);
    EXPECT_EQ (log.delivered(), juce::StringArray ("ON_CHANGE"));

    // A file the reader cannot open changes nothing and says nothing.
    const auto notAudio = home.home.getChildFile ("fake.wav");
    notAudio.replaceWithText ("not a wave");
    s.former.setWave (ramp());
    s.former.filesDropped ({ notAudio.getFullPathName() }, 10, 10);
    EXPECT_EQ (s.former.workingWave, ramp());
    // The single message is still the one from the first drop.
    EXPECT_TRUE (log.delivered().size() == 1);

    // A host's region dropped as text names its file in JSON; other text is ignored.
    s.former.textDropped ("{\"region\": {\"filename\": " + juce::JSON::toString (file.getFullPathName()) + "}}", 0, 0);
    // Sample 1 of the file is 0.1 + 0.01 = 0.11.
    EXPECT_NEAR (s.former.workingWave[1], 0.11, 1.0 / 16384);
    s.former.setWave (ramp());
    // Each text either lacks the "region" object or lacks its "filename" key, or is not JSON at
    // all.
    for (auto text : { "{\"filename\": \"/x.wav\"}", "not json", "{\"region\": 3}", "{\"region\": {\"file\": \"/x.wav\"}}" })
    {
        s.former.textDropped (text, 0, 0);
        EXPECT_EQ (s.former.workingWave, ramp()) << text;
    }
}

//==================================================================================================
namespace
{
    // A wave editor at its page size whose wave is a ramp, with dialogs that answer at once.
    struct Page
    {
        // The wave is set on both the editor and its surface, because tests compare the two.
        Page()
        {
            editor.setSize (777, 249);
            editor.wave = ramp();
            editor.surface->setWave (editor.wave);
            // The log is cleared after this, so each test counts only its own messages.
            Gui::pumpFor (20); // the construction's target message
            log.messages.clear();
        }
        // Declared before editor, so the fake dialogs exist while the editor is built and are
        // destroyed after it, since members are destroyed in reverse order.
        Gui::FakeDialogs dialogs;
        WaveEditor editor;
        MessageLog log { editor };

        // Counts only WAVE_EDIT_ON_CHANGE among the delivered messages.
        int changes()
        {
            int n = 0;
            for (auto& m : log.delivered())
                n += m == "WAVE_EDIT_ON_CHANGE" ? 1 : 0;
            return n;
        }
        // An answer of 0 is a dismissed menu. The 20 ms pump lets the menu's result be handled
        // before the test reads the wave.
        void pressGenerate (int answer)
        {
            dialogs.menuAnswer = answer;
            editor.buttonClicked (editor.generateButton.get());
            Gui::pumpFor (20);
        }
    };
}

TEST (WaveEditor, EditMenuReversesAndInvertsAndAlwaysReports)
{
    Page page;
    auto& e = page.editor;

    page.dialogs.menuAnswer = WaveEditor::reverse;
    e.buttonClicked (e.editButton.get());
    Gui::pumpFor (20);
    for (int i = 0; i < 2048; ++i)
        ASSERT_DOUBLE_EQ (e.wave[i], (2047.0 - i) / 2047) << i;
    EXPECT_EQ (e.surface->workingWave, e.wave);

    e.wave = ramp();
    // Called directly rather than through the menu, and it still reports. Inverse negates each
    // sample: -i / 2047.
    e.edit (WaveEditor::inverse);
    for (int i = 0; i < 2048; ++i)
        ASSERT_DOUBLE_EQ (e.wave[i], -(double) i / 2047) << i;
    EXPECT_EQ (e.surface->referenceWave, e.wave);

    page.dialogs.menuAnswer = 0;
    e.buttonClicked (e.editButton.get());
    Gui::pumpFor (20);
    EXPECT_EQ (page.dialogs.lastMenu.size(), 2u);
    // The three reports are reverse, inverse and the dismissed menu.
    EXPECT_EQ (page.changes(), 3) << "a dismissed menu still reports";
    EXPECT_EQ (page.log.messages.joinIntoString (",").removeCharacters ("_").contains ("WAVEEDITONCHANGE"), true);
}

TEST (WaveEditor, GenerateMenuShapesNoiseAndSilence)
{
    Page page;
    auto& e = page.editor;

    page.pressGenerate (WaveEditor::noise);
    const auto first = e.wave;
    page.pressGenerate (WaveEditor::sine);
    page.pressGenerate (WaveEditor::noise);
    // Noise pressed twice with sine in between gives an identical wave.
    EXPECT_EQ (e.wave, first) << "noise is always the same wave";
    ASSERT_EQ (first.size(), 2048);
    double lowest = 1.0, highest = -1.0;
    for (auto v : first) { lowest = juce::jmin (lowest, v); highest = juce::jmax (highest, v); }
    EXPECT_LT (lowest, -0.9);
    EXPECT_GT (highest, 0.9);

    page.pressGenerate (WaveEditor::analogSaw);
    // The analog saw falls from 1 at sample 0 through 0 at the middle, 1024, to nearly -1 at the
    // end.
    EXPECT_NEAR (e.wave[0], 1.0, 1e-6);
    EXPECT_NEAR (e.wave[1024], 0.0, 1e-6);
    EXPECT_LT (e.wave[2047], -0.99);

    page.pressGenerate (WaveEditor::saw);
    EXPECT_EQ (e.wave, makeSawTable (2048.0f));
    EXPECT_EQ (e.surface->workingWave, e.wave);

    e.wave = ramp (100);
    page.pressGenerate (WaveEditor::silence);
    EXPECT_EQ (e.wave, constant (0.0, 100)) << "silence keeps the count";

    page.pressGenerate (0);
    // The seven reports are noise, sine, noise, analog saw, saw, silence and the dismissed menu.
    EXPECT_EQ (page.changes(), 7) << "a dismissed menu still reports";
}

TEST (WaveEditor, SubWaveformMenuFillsTheSegmentPressedEvenAfterThePointerLeft)
{
    Page page;
    auto& e = page.editor;
    // Id 16 is the 64-point saw, as in the surface test above.
    page.dialogs.menuAnswer = 16;
    Gui::Mouse mouse (*e.surface);
    // x 400 gives 400 * 8 / 770 = 4.2, which is samples 1024 to 1279.
    mouse.rightClick ({ 400.0f, 100.0f }); // segment 4
    // The pointer leaves and clears the selection before the menu's answer is handled. The fill
    // still lands in segment 4, so the segment is the one held from the press.
    e.surface->mouseExit (mouse.event ({ 400.0f, 300.0f }, {}));
    EXPECT_EQ (e.surface->selectedSegment, -1);
    Gui::pumpFor (20);

    const auto saw = makeSawTable (64.0f);
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ (e.wave[1024 + j], saw[j % 64]) << j;
    EXPECT_EQ (e.wave[1023], ramp()[1023]);
    EXPECT_TRUE (page.log.messages.contains ("WAVE_EDIT_ON_CHANGE"));

    // Dismissed: nothing changes and the editor is told so.
    page.dialogs.menuAnswer = 0;
    const auto before = e.wave;
    mouse.rightClick ({ 10.0f, 100.0f });
    Gui::pumpFor (20);
    EXPECT_EQ (e.wave, before);
    EXPECT_TRUE (page.log.delivered().contains ("WAVE_EDIT_SHOW_CLICK_MENU"));
}

TEST (WaveEditor, PresetsSaveAndLoadSinglePrecisionSamples)
{
    ScopedHome home;
    Page page;
    auto& e = page.editor;
    const auto file = home.home.getChildFile ("Mine.oew");

    SingleCycleWave fine;
    for (int i = 0; i < 2048; ++i)
        fine.add (std::sin (i * 0.001) * 0.987654321);
    // Only the surface gets the new wave. The saved file holds it while e.wave stays the ramp,
    // which shows that saving reads the surface.
    e.surface->setWave (fine);
    page.dialogs.filesAnswer = { file };
    page.pressGenerate (WaveEditor::savePreset);
    EXPECT_EQ (page.dialogs.chooserTitles[0], "Save Preset");
    EXPECT_EQ (page.dialogs.chooserPatterns[0], "*.oew");
    EXPECT_EQ (page.dialogs.chooserFlags[0], 134);

    juce::MemoryBlock saved;
    ASSERT_TRUE (file.loadFileAsData (saved));
    std::vector<double> values (fine.begin(), fine.end());
    // 2048 doubles at 8 bytes each, 16384 bytes, with the full double precision.
    EXPECT_EQ (saved, oewBytes (values)) << "2048 little-endian doubles, nothing else";
    EXPECT_EQ (e.wave, ramp()) << "saving changes no wave";

    e.wave = ramp();
    page.pressGenerate (WaveEditor::loadPreset);
    EXPECT_EQ (page.dialogs.chooserTitles[1], "Load Preset");
    EXPECT_EQ (page.dialogs.chooserFlags[1], 5);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (e.wave[i], (double) (float) fine[i]) << i;
    EXPECT_EQ (e.surface->workingWave, e.wave);

    // Cancelled choosers change nothing and still report.
    page.dialogs.filesAnswer = {};
    const auto loaded = e.wave;
    page.pressGenerate (WaveEditor::loadPreset);
    page.pressGenerate (WaveEditor::importAudio);
    EXPECT_EQ (e.wave, loaded);
    // The four reports are the save, the load, the cancelled load and the cancelled import.
    EXPECT_EQ (page.changes(), 4);
}

TEST (WaveEditor, PresetFilesAreReadAsFarAsTheyAreSoundAndSavesNeverLoseTheOldFile)
{
    ScopedHome home;
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    std::vector<double> threeThousand;
    for (int i = 0; i < 3000; ++i)
        threeThousand.push_back (i < 2048 ? -0.5 : 0.75);

    // In each case only the values the file holds replace the start of the ramp, and the rest keep
    // the ramp, such as index 13 at 13.0 / 2047. Non-finite and out-of-range values such as 1e300
    // become 0, and only the first 2048 of 3000 values are read.
    const struct { const char* name; juce::MemoryBlock bytes; int size; std::vector<std::pair<int, double>> expected; } cases[] {
        // 100 bytes: twelve values and a last value of four bytes that reads as 0.
        { "short", oewBytes ({ 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, -0.1, -0.2, -0.3 }, 4), 2048,
          { { 0, (float) 0.1 }, { 11, (float) -0.3 }, { 12, 0.0 }, { 13, 13.0 / 2047 } } },
        { "not finite", oewBytes ({ 0.5, nan, -inf, inf, 1e300, -0.25 }), 2048,
          { { 0, 0.5 }, { 1, 0.0 }, { 2, 0.0 }, { 3, 0.0 }, { 4, 0.0 }, { 5, -0.25 }, { 6, 6.0 / 2047 } } },
        { "oversized", oewBytes (threeThousand), 2048, { { 0, -0.5 }, { 2047, -0.5 } } },
        { "empty", {}, 2048, { { 0, 0.0 }, { 5, 5.0 / 2047 } } },
    };

    for (const auto& c : cases)
    {
        const auto file = home.home.getChildFile (juce::String (c.name) + ".oew");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        Page page;
        page.editor.loadPresetFile (file);
        ASSERT_EQ (page.editor.wave.size(), c.size) << c.name;
        for (auto [index, value] : c.expected)
            EXPECT_EQ (page.editor.wave[index], value) << c.name << " sample " << index;
        EXPECT_EQ (page.editor.surface->workingWave, page.editor.wave) << c.name;
    }

    // A short wave grows with the file, never beyond one cycle.
    {
        const auto file = home.home.getChildFile ("long.oew");
        const auto bytes = oewBytes (threeThousand);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        Page page;
        // A 10-sample wave grows to 2048, not to the file's 3000 values.
        page.editor.wave = ramp (10);
        page.editor.loadPresetFile (file);
        EXPECT_EQ (page.editor.wave.size(), 2048);
    }

    // A save that fails half-way keeps the old file as it was.
    const auto file = home.home.getChildFile ("Kept.oew");
    const auto old = oewBytes ({ 0.5, 0.25 });
    file.replaceWithData (old.getData(), old.getSize());
    Page page;
    // The writer writes half the bytes and reports failure.
    page.editor.presetWriter = [] (juce::OutputStream& out, const void* data, size_t n) { out.write (data, n / 2); return false; };
    EXPECT_FALSE (page.editor.savePresetFile (file));
    juce::MemoryBlock after;
    file.loadFileAsData (after);
    EXPECT_EQ (after, old);
    // An empty function leaves the editor's own writer in use, and the full save is 2048 * 8 =
    // 16384 bytes.
    page.editor.presetWriter = {};
    EXPECT_TRUE (page.editor.savePresetFile (file));
    EXPECT_EQ (file.getSize(), 16384);
}

TEST (WaveEditor, AudioImportTakesTheFirstChannelOfWavFlacAndAiff)
{
    ScopedHome home;
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::AiffAudioFormat aiff;
    const auto left = levels (3000, -0.5f, 0.02f), right = levels (3000, 0.3f, -0.01f);

    // The extension decides, matched case-insensitively: ".AIFF" is taken, while ".aif" and ".ogg"
    // are not, whatever the file holds.
    const struct { const char* name; juce::AudioFormat* format; bool imported; } cases[] {
        { "stereo.wav", &wav, true }, { "stereo.flac", &flac, true }, { "stereo.AIFF", &aiff, true },
        { "stereo.aif", &aiff, false }, { "stereo.ogg", &wav, false } };

    for (auto c : cases)
    {
        const auto file = home.home.getChildFile (c.name);
        writeAudio (*c.format, file, { left, right });
        Page page;
        page.dialogs.filesAnswer = { file };
        page.pressGenerate (WaveEditor::importAudio);
        EXPECT_EQ (page.dialogs.chooserPatterns[0], "*.wav;*.flac;*.aiff");
        EXPECT_EQ (page.changes(), 1) << c.name << ": reported whether or not it was imported";
        ASSERT_EQ (page.editor.wave.size(), 2048);
        if (c.imported)
            for (int i = 0; i < 2048; ++i)
                ASSERT_NEAR (page.editor.wave[i], left[(size_t) i], 1.0 / 16384) << c.name << " " << i;
        else
            EXPECT_EQ (page.editor.wave, ramp()) << c.name;
        EXPECT_EQ (page.editor.surface->workingWave, page.editor.wave);
    }
}

namespace
{
    // A stream that counts the bytes read through it.
    struct CountingStream : juce::InputStream
    {
        explicit CountingStream (std::unique_ptr<juce::InputStream> s, juce::int64& n) : source (std::move (s)), count (n) {}
        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        // jmax keeps a negative return from lowering the count.
        int read (void* buffer, int bytes) override { const auto n = source->read (buffer, bytes); count += juce::jmax (0, n); return n; }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }
        std::unique_ptr<juce::InputStream> source;
        // A reference to the caller's counter, which must outlive the stream.
        juce::int64& count;
    };
}

TEST (WaveEditor, AFlacOfZerosAfterItsHeaderIsRefusedAfterAFewMegabytes)
{
    // A FLAC file's header (its stream information, said to be the last of the metadata), with
    // the length given or left out, and then 3 GiB of zeros, never written (a sparse file).
    ScopedHome home;
    juce::FlacAudioFormat flac;
    const auto written = home.home.getChildFile ("whole.flac");
    writeAudio (flac, written, { levels (3000, -0.5f, 0.02f) });
    juce::MemoryBlock whole;
    ASSERT_TRUE (written.loadFileAsData (whole));
    // 42 bytes are "fLaC", a 4-byte block header and the 34-byte STREAMINFO block.
    ASSERT_TRUE (whole.getSize() > 42 && std::memcmp (whole.getData(), "fLaC", 4) == 0);

    for (const bool lengthGiven : { true, false })
    {
        SCOPED_TRACE (lengthGiven ? "length given" : "length left out");
        auto header = juce::MemoryBlock (whole.getData(), 42);
        auto* b = static_cast<juce::uint8*> (header.getData());
        // Per the FLAC format, the top bit of the block header's first byte marks the last
        // metadata block.
        b[4] |= 0x80;
        if (! lengthGiven)
        {
            // The low four bits of byte 21 and bytes 22 to 25 make up the 36-bit total sample
            // count, and zero there means the length is unknown.
            b[21] &= 0xf0;
            std::fill (b + 22, b + 26, (juce::uint8) 0);
        }
        const auto file = home.home.getChildFile ("damaged.flac");
        ASSERT_TRUE (file.replaceWithData (header.getData(), header.getSize()));
        // Growing the file with resize_file adds zeros without writing them.
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) 3 << 30);

        juce::int64 bytesRead = 0;
        EXPECT_FALSE (WaveImport::readCycle (flac, std::make_unique<CountingStream> (std::make_unique<juce::FileInputStream> (file),
                                                                                     bytesRead)).has_value());
        // Refusing must cost a bounded read, no more than twice maxInputBytes, and not the 3 GiB.
        EXPECT_LE (bytesRead, 2 * WaveImport::maxInputBytes);

        // Through the menu: a refusal, and the wave as it was.
        Page page;
        page.dialogs.filesAnswer = { file };
        page.pressGenerate (WaveEditor::importAudio);
        EXPECT_EQ (page.editor.wave, ramp());
        EXPECT_EQ (page.editor.surface->workingWave, ramp());
        ASSERT_EQ (page.dialogs.messages.size(), 1);
        EXPECT_TRUE (page.dialogs.messages[0].startsWith ("Import failed: \"damaged.flac\" is not imported")) << page.dialogs.messages[0];
    }

    // The whole file still comes in; so does one with zeros after its sound.
    for (const auto size : { (juce::int64) whole.getSize(), (juce::int64) 3 << 30 })
    {
        const auto file = home.home.getChildFile ("sound.flac");
        ASSERT_TRUE (file.replaceWithData (whole.getData(), whole.getSize()));
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) size);
        juce::int64 bytesRead = 0;
        const auto wave = WaveImport::readCycle (flac, std::make_unique<CountingStream> (std::make_unique<juce::FileInputStream> (file),
                                                                                        bytesRead));
        ASSERT_TRUE (wave.has_value()) << size;
        // Sample 110 is -0.5 + 0.02 * (110 % 50) = -0.3.
        EXPECT_NEAR ((*wave)[110], -0.3, 1.0 / 16384);
        EXPECT_LE (bytesRead, 2 * WaveImport::maxInputBytes);
    }
}

TEST (WaveEditor, ToolButtonsChooseTheSurfaceToolAndTheTargetIsAnnounced)
{
    Page page;
    auto& e = page.editor;
    for (int k : { 3, 1, 5, 0 })
    {
        // Exactly one button is toggled on at a time, and the surface's mode is the button's
        // index.
        e.toolButtons[k]->triggerClick();
        Gui::pumpFor (20);
        EXPECT_EQ (e.surface->mode, k);
        for (int j = 0; j < WaveEditor::numTools; ++j)
            EXPECT_EQ (e.toolButtons[j]->getToggleState(), j == k);
    }
    EXPECT_TRUE (e.toolImages[0].isValid());

    page.log.messages.clear();
    e.selectTarget (4);
    // The dropdown's item id is the target index plus one, so target 4 has id 5. Choosing a target
    // sends only the source-change message.
    EXPECT_EQ (e.targetDropdown->getSelectedId(), 5);
    EXPECT_EQ (page.log.delivered(), juce::StringArray ("WAVE_EDIT_ON_SOURCE_CHANGE"));
}
