// The tools' output paths: a regular file is replaced, a device or a pipe already there is written
// into as it stands and stays, and a folder is refused and left as it was. Pipes stand in for
// devices here (a test never touches /dev/null).
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include "processor/StateChunk.h"
#include "tests/processor/PipeWatchdog.h"

namespace
{
    struct OutputToolRun
    {
        int exitCode = -1;
        juce::String output;
    };

    OutputToolRun runOutputTool (juce::StringArray command)
    {
        juce::ChildProcess process;
        OutputToolRun run;
        if (! process.start (command))
        {
            ADD_FAILURE() << "cannot start " << command[0];
            return run;
        }
        run.output = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (120000)) << command[0];
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    struct OutputScratch
    {
        OutputScratch() { folder.createDirectory(); }
        ~OutputScratch() { folder.deleteRecursively(); }
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("orvantine-tool-output-" + juce::Uuid().toString());
    };

    enum class OutputTarget { newFile, regularFile, pipe, folder };

    // Puts the kind of target at `file`; a folder holds a file of its own, to show it is untouched.
    void prepareOutput (const juce::File& file, OutputTarget kind)
    {
        if (kind == OutputTarget::regularFile)
            file.replaceWithText ("old");
        else if (kind == OutputTarget::pipe)
            ASSERT_TRUE (PipeTest::makePipe (file));
        else if (kind == OutputTarget::folder)
            file.getChildFile ("kept.txt").create();
    }

    void expectOutputStillThere (const juce::File& file, OutputTarget kind)
    {
        if (kind == OutputTarget::pipe)
            EXPECT_TRUE (PipeTest::isPipe (file));
        if (kind == OutputTarget::folder)
            EXPECT_TRUE (file.getChildFile ("kept.txt").existsAsFile());
    }

    int framesOfWav (const void* data, size_t size)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
        return reader != nullptr && reader->numChannels == 2 ? (int) reader->lengthInSamples : -1;
    }

    const struct { const char* what; OutputTarget kind; } outputTargets[] {
        { "a new file", OutputTarget::newFile }, { "a regular file", OutputTarget::regularFile },
        { "a pipe", OutputTarget::pipe }, { "a folder", OutputTarget::folder },
    };
}

TEST (ToolOutput, RenderOutAndSaveStateReplaceOnlyRegularFiles)
{
    for (const auto& t : outputTargets)
        for (const bool stateOutput : { false, true })
        {
            SCOPED_TRACE (juce::String (t.what) + (stateOutput ? " as --save-state" : " as --out"));
            OutputScratch scratch;
            const auto target = scratch.folder.getChildFile (stateOutput ? "state.kt2" : "out.wav");
            prepareOutput (target, t.kind);

            std::future<std::vector<char>> piped;
            if (t.kind == OutputTarget::pipe)
                piped = PipeTest::drain (target);

            const auto run = runOutputTool ({ ORV_RENDER_TOOL, stateOutput ? "--save-state" : "--out", target.getFullPathName(),
                                        "--rate", "48000", "--seconds", "0.1", "--note", "60:100:0:0.05" });
            expectOutputStillThere (target, t.kind);
            if (t.kind == OutputTarget::folder)
            {
                EXPECT_EQ (run.exitCode, 2) << run.output;
                continue;
            }
            EXPECT_EQ (run.exitCode, 0) << run.output;

            juce::MemoryBlock written;
            if (t.kind == OutputTarget::pipe)
            {
                const auto bytes = piped.get();
                written.append (bytes.data(), bytes.size());
            }
            else
            {
                EXPECT_TRUE (target.loadFileAsData (written));
            }

            if (stateOutput)
                EXPECT_TRUE (readStateChunk (scrambleState (written), 1).has_value());
            else
                EXPECT_EQ (framesOfWav (written.getData(), written.getSize()), 4800);
        }
}

TEST (ToolOutput, SnapshotPicturesReplaceOnlyRegularFiles)
{
    for (const auto& t : outputTargets)
    {
        SCOPED_TRACE (t.what);
        OutputScratch scratch;
        const auto first = scratch.folder.getChildFile ("white-fx.png");
        prepareOutput (first, t.kind);

        std::future<std::vector<char>> piped;
        if (t.kind == OutputTarget::pipe)
            piped = PipeTest::drain (first);

        const auto run = runOutputTool ({ ORV_SNAPSHOT_TOOL, "--out", scratch.folder.getFullPathName() });
        expectOutputStillThere (first, t.kind);
        EXPECT_EQ (run.exitCode, t.kind == OutputTarget::folder ? 2 : 0) << run.output;

        juce::MemoryBlock written;
        if (t.kind == OutputTarget::pipe)
        {
            const auto bytes = piped.get();
            written.append (bytes.data(), bytes.size());
        }
        else if (t.kind != OutputTarget::folder)
        {
            EXPECT_TRUE (first.loadFileAsData (written));
        }
        if (t.kind != OutputTarget::folder)
        {
            juce::MemoryInputStream in (written, false);
            EXPECT_TRUE (juce::PNGImageFormat().canUnderstand (in));
        }
    }
}

TEST (ToolOutput, FactoryReplacesOnlyAFolder)
{
    for (const auto& t : outputTargets)
    {
        if (t.kind == OutputTarget::newFile || t.kind == OutputTarget::folder)
            continue; // what the build does: covered by the factory library's own tests
        SCOPED_TRACE (t.what);
        OutputScratch scratch;
        const auto root = scratch.folder.getChildFile ("library");
        prepareOutput (root, t.kind);

        const auto run = runOutputTool ({ ORV_FACTORY_TOOL, ORV_SOURCE_DIR "/resources/factory/library.json", root.getFullPathName() });
        EXPECT_EQ (run.exitCode, 2) << run.output;
        expectOutputStillThere (root, t.kind);
        if (t.kind == OutputTarget::regularFile)
            EXPECT_EQ (root.loadFileAsString(), "old");
    }
}
