// The editor's readers and hostile files: a named pipe chosen, dropped or named in a file's place
// is never opened (opening one waits for a writer that may never come), a preset file far larger
// than a preset is refused unread, and an audio file of thousands of channels is refused from its
// header. Nothing changes.
#include "tests/editor/EditorTestFixture.h"

#include "controls/SampleFormer.h"
#include "controls/WaveEditor.h"
#include "controls/WaveImport.h"
#include "processor/ParameterIds.h"
#include "processor/StateChunk.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/PipeWatchdog.h"

#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

// An editor open in a home of its own, with dialogs that record their messages.
class HostileReaders : public ::testing::Test
{
protected:
    LibraryTest::ScopedHome home;
    bool dataFolderMade = home.data().createDirectory();
    EditorTest::Fixture f;
    KestraneV2AudioProcessorEditor& e = f.open();
    Gui::FakeDialogs dialogs;
};

TEST_F (HostileReaders, EveryReaderLeavesAPipeUnopenedAndTheSoundAsItWas)
{
    f.set (ParamId::VELCURVE, 0.5f);
    const auto wave = e.waveEditor->wave;

    using Read = std::function<void (const juce::File&)>;
    const struct { const char* name; Read read; } cases[] {
        { "chain.oec", [&] (const juce::File& file) { e.loadEffectChain (file); } },
        { "routing.orvmod", [&] (const juce::File& file) { e.loadModulationRouting (file); } },
        { "pattern.kpa", [&] (const juce::File& file) { e.readArpPreset (file); } },
        { "song.mid", [&] (const juce::File& file) { e.loadMidiFileIntoArp (file.getFullPathName()); } },
        { "cycle.oew", [&] (const juce::File& file) { e.waveEditor->loadPresetFile (file); } },
        { "imported.wav", [&] (const juce::File& file) { e.waveEditor->importAudioFile (file); } },
        { "dropped.wav", [&] (const juce::File& file) { e.waveEditor->surface->filesDropped ({ file.getFullPathName() }, 10, 10); } },
        { "loaded.kt2", [&] (const juce::File& file) { e.loadPresetFile (file.getFullPathName()); } },
        { "saved.kt2", [&] (const juce::File& file) { f.processor->saveStateToFile (file); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto pipe = home.home.getChildFile (c.name);
        ASSERT_TRUE (PipeTest::makePipe (pipe));
        {
            PipeTest::Watchdog watchdog (pipe, 3000);
            c.read (pipe);
            Gui::pumpFor (20);
            EXPECT_TRUE (f.processor->waitForPendingPresetLoads (10000));
            EXPECT_FALSE (watchdog.fired()) << "the pipe was opened for reading";
        }
        EXPECT_TRUE (PipeTest::isPipe (pipe));
        EXPECT_EQ (f.processor->value (ParamId::VELCURVE), 0.5f);
        EXPECT_EQ (e.waveEditor->wave, wave);
    }
    EXPECT_EQ (dialogs.messages, juce::StringArray ("Import failed: \"imported.wav\" is not imported: it is no WAV, FLAC or AIFF "
                                                    "file with sound in its first 8 MB. The wave stays as it was.",
                                                    "Error loading preset: Preset does not exist or is corrupted"));
}

TEST_F (HostileReaders, APresetFileLargerThanAPresetIsRefusedUnread)
{

    // A sound preset whose file goes on (sparsely: nothing is written there) past the limit.
    f.set (ParamId::VELCURVE, 0.7f);
    const auto chunk = f.processor->writeState();
    f.set (ParamId::VELCURVE, 0.5f);

    const juce::int64 sizes[] { (juce::int64) chunk.getSize(), maxStateChunkBytes + 1, (juce::int64) 1 << 31 | 1 };
    for (const auto size : sizes)
    {
        SCOPED_TRACE (size);
        const auto file = home.data().getChildFile ("Big.kt2");
        ASSERT_TRUE (file.replaceWithData (chunk.getData(), chunk.getSize()));
        ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);

        dialogs.messages.clear();
        e.loadPresetFile (file.getFullPathName());
        EXPECT_TRUE (f.processor->waitForPendingPresetLoads (10000));
        EXPECT_TRUE (f.refreshAfterLoad());

        const bool isPreset = size == (juce::int64) chunk.getSize();
        EXPECT_NEAR (f.processor->value (ParamId::VELCURVE), isPreset ? 0.7f : 0.5f, 1e-5f);
        // Refused from its size alone, before any read (the huge one would take seconds and GiBs).
        ASSERT_EQ (dialogs.messages.size(), isPreset ? 0 : 1);
        EXPECT_FALSE (e.progressArea->isVisible());
        f.set (ParamId::VELCURVE, 0.5f);
    }
}

namespace
{
    // The header of a 16-bit WAV or AIFF file of `channels` channels whose sound data is said to
    // follow (it does not: the header alone shows whether the reader refuses).
    juce::MemoryBlock audioHeader (bool aiff, int channels)
    {
        juce::MemoryOutputStream out;
        const auto frameBytes = channels * 2;
        const auto claimedFrames = 4096;
        if (aiff)
        {
            out.write ("FORM", 4);
            out.writeIntBigEndian (4 + 26 + 16 + frameBytes * claimedFrames);
            out.write ("AIFFCOMM", 8);
            out.writeIntBigEndian (18);
            out.writeShortBigEndian ((short) channels);
            out.writeIntBigEndian (claimedFrames);
            out.writeShortBigEndian (16);
            const unsigned char rate44100[10] { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
            out.write (rate44100, 10);
            out.write ("SSND", 4);
            out.writeIntBigEndian (8 + frameBytes * claimedFrames);
            out.writeIntBigEndian (0);
            out.writeIntBigEndian (0);
        }
        else
        {
            out.write ("RIFF", 4);
            out.writeInt (36 + frameBytes * claimedFrames);
            out.write ("WAVEfmt ", 8);
            out.writeInt (16);
            out.writeShort (1);
            out.writeShort ((short) channels);
            out.writeInt (44100);
            out.writeInt (44100 * frameBytes);
            out.writeShort ((short) frameBytes);
            out.writeShort (16);
            out.write ("data", 4);
            out.writeInt (frameBytes * claimedFrames);
        }
        return out.getMemoryBlock();
    }
}

TEST (AudioImport, FilesOfThousandsOfChannelsAreRefusedFromTheHeader)
{
    LibraryTest::ScopedHome home;
    const struct { const char* name; bool aiff; int channels; bool imported; } cases[] {
        { "wide.wav", false, 3000, false }, { "wide.aiff", true, 3000, false }, { "widest.wav", false, 32767, false },
        { "sixty-five.wav", false, WaveImport::maxChannels + 1, false }, { "sixty-four.wav", false, WaveImport::maxChannels, true },
        { "sixty-four.aiff", true, WaveImport::maxChannels, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = home.home.getChildFile (c.name);
        const auto header = audioHeader (c.aiff, c.channels);
        ASSERT_TRUE (file.replaceWithData (header.getData(), header.getSize()));

        // The menu's import and a drop (WAV reader whatever the name) on a thread of their own, so
        // that a reader that spins fails the test instead of hanging it.
        auto imports = std::make_shared<std::promise<std::pair<bool, bool>>>();
        auto result = imports->get_future();
        std::thread ([imports, file]
        {
            juce::WavAudioFormat wav;
            const auto byExtension = WaveImport::readCycleByExtension (file).has_value();
            const auto dropped = WaveImport::readCycle (wav, file).has_value();
            imports->set_value ({ byExtension, dropped });
        }).detach();

        ASSERT_EQ (result.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "the import spins";
        const auto [byExtension, dropped] = result.get();
        EXPECT_EQ (byExtension, c.imported);
        EXPECT_EQ (dropped, c.imported && ! c.aiff);
    }
}

TEST (AudioImport, AFrameOfUnderOneByteIsRefused)
{
    // Mono AIFF of 6-bit samples: the reader's frame is 0 bytes, and it divides by that.
    LibraryTest::ScopedHome home;
    const auto file = home.home.getChildFile ("sub-byte.aiff");
    juce::MemoryOutputStream data;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (data, "Rk9STQAAADZBSUZGQ09NTQAAABIAAQAAAD4ABkAOrEQAAAAAAABTAQ=="));
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getDataSize()));
    EXPECT_FALSE (WaveImport::readCycleByExtension (file).has_value());
}
