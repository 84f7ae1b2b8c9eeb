// The tools' output paths: a regular file is replaced (a link's target, keeping its permissions),
// only once all of it is written; a device or a pipe already there is written into as it stands
// and stays, and a folder is refused and left as it was. Pipes stand in for devices here (a test
// never touches /dev/null). Their inputs are regular files of bounded size only.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include "processor/StateChunk.h"
#include "tests/processor/PipeWatchdog.h"
#include <optional>
#include <sys/stat.h>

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
        // Reads until the child's output ends before waiting on it, so a child that prints a lot
        // is not held up by a full output pipe; the exit code is taken even after a timed-out
        // wait, which the EXPECT reports.
        run.output = process.readAllProcessOutput();
        EXPECT_TRUE (process.waitForProcessToFinish (120000)) << command[0];
        run.exitCode = (int) process.getExitCode();
        return run;
    }

    // Each instance makes its own folder, named with a fresh Uuid, and deletes it with all its
    // contents on destruction, so every loop iteration below starts from an empty folder.
    struct OutputScratch
    {
        OutputScratch() { folder.createDirectory(); }
        ~OutputScratch() { folder.deleteRecursively(); }
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("orvantine-tool-output-" + juce::Uuid().toString());
    };

    // newFile prepares nothing at the path, so the tool creates the file itself.
    enum class OutputTarget { newFile, regularFile, link, pipe, folder };

    // Not what a new file gets: replacing one must keep it.
    constexpr mode_t oldFileMode = 0604;

    // stat follows symbolic links, so for a link this yields the target's mode; only the
    // permission bits (07777) are kept, and a failed stat gives 0, which never equals oldFileMode.
    mode_t modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    // The file a link target names, beside it.
    juce::File linkedFile (const juce::File& link) { return link.getSiblingFile ("linked-" + link.getFileName()); }

    // The "old" text is what later checks compare against to show a file was not overwritten; an
    // ASSERT failing here ends only this helper, not the calling test.
    void makeOldFile (const juce::File& file)
    {
        ASSERT_TRUE (file.replaceWithText ("old"));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), oldFileMode), 0);
    }

    // Puts the kind of target at `file`; a folder holds a file of its own, to show it is untouched.
    void prepareOutput (const juce::File& file, OutputTarget kind)
    {
        if (kind == OutputTarget::regularFile)
            makeOldFile (file);
        else if (kind == OutputTarget::link)
        {
            makeOldFile (linkedFile (file));
            // The link holds a relative name, so out.wav resolves to linked-out.wav in the same
            // folder.
            ASSERT_EQ (::symlink (linkedFile (file).getFileName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        }
        else if (kind == OutputTarget::pipe)
            ASSERT_TRUE (PipeTest::makePipe (file));
        else if (kind == OutputTarget::folder)
            file.getChildFile ("kept.txt").create();
    }

    // A newFile target has nothing to check; for a regular file or link the kept 0604 mode shows
    // the replacement kept the old permissions.
    void expectOutputStillThere (const juce::File& file, OutputTarget kind)
    {
        if (kind == OutputTarget::regularFile)
            EXPECT_EQ (modeOf (file), oldFileMode);
        if (kind == OutputTarget::link)
        {
            EXPECT_TRUE (file.isSymbolicLink());
            EXPECT_EQ (modeOf (linkedFile (file)), oldFileMode);
        }
        if (kind == OutputTarget::pipe)
            EXPECT_TRUE (PipeTest::isPipe (file));
        if (kind == OutputTarget::folder)
            EXPECT_TRUE (file.getChildFile ("kept.txt").existsAsFile());
    }

    // Gives -1 unless the bytes parse as a stereo WAV; the stream wraps the data without copying
    // it, and the reader takes ownership of the stream.
    int framesOfWav (const void* data, size_t size)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
        return reader != nullptr && reader->numChannels == 2 ? (int) reader->lengthInSamples : -1;
    }

    const struct { const char* what; OutputTarget kind; } outputTargets[] {
        { "a new file", OutputTarget::newFile }, { "a regular file", OutputTarget::regularFile },
        { "a link to a regular file", OutputTarget::link }, { "a pipe", OutputTarget::pipe },
        { "a folder", OutputTarget::folder },
    };
}

// Five targets times two options: ten tool runs, each in its own scratch folder.
TEST (ToolOutput, RenderOutAndSaveStateReplaceOnlyRegularFiles)
{
    for (const auto& t : outputTargets)
        for (const bool stateOutput : { false, true })
        {
            SCOPED_TRACE (juce::String (t.what) + (stateOutput ? " as --save-state" : " as --out"));
            OutputScratch scratch;
            const auto target = scratch.folder.getChildFile (stateOutput ? "state.kt2" : "out.wav");
            prepareOutput (target, t.kind);

            // The reader must be draining before the tool starts, because opening a FIFO for
            // writing blocks until a reader has it open.
            std::future<std::vector<char>> piped;
            if (t.kind == OutputTarget::pipe)
                piped = PipeTest::drain (target);

            const auto run = runOutputTool ({ ORV_RENDER_TOOL, stateOutput ? "--save-state" : "--out", target.getFullPathName(),
                                        "--rate", "48000", "--seconds", "0.1", "--note", "60:100:0:0.05" });
            // Checked before the exit code so the folder case is verified too before it skips the
            // content checks.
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
                // Waits for the drain to finish collecting everything the tool wrote into the
                // pipe.
                const auto bytes = piped.get();
                written.append (bytes.data(), bytes.size());
            }
            else
            {
                EXPECT_TRUE (target.loadFileAsData (written));
            }

            // The saved state must be accepted by readStateChunk after scrambleState.
            if (stateOutput)
                EXPECT_TRUE (readStateChunk (scrambleState (written), 1).has_value());
            else
                EXPECT_EQ (framesOfWav (written.getData(), written.getSize()), 4800);
        }
}

// Only white-fx.png, the first of the pictures, is prepared as each kind of target; the tool
// writes the rest into the scratch folder.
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
        // A folder where a picture belongs makes the tool fail with 2; every other kind must
        // succeed.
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
            // canUnderstand checks the PNG signature, so a pipe's bytes can be checked without a
            // file to load.
            juce::MemoryInputStream in (written, false);
            EXPECT_TRUE (juce::PNGImageFormat().canUnderstand (in));
        }
    }
}

// Here the output is a library folder, so every non-folder kind prepared at its path must be
// refused with exit code 2 and left as it was.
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
        // Through a link, loadFileAsString reads the linked file, so both cases show the content
        // was not replaced.
        if (t.kind == OutputTarget::regularFile || t.kind == OutputTarget::link)
        {
            EXPECT_EQ (root.loadFileAsString(), "old");
        }
    }
}

namespace
{
    // The tool's files may grow to `kilobytes` only, as on a full disk: a longer write fails
    // (the limit's signal ignored, as a shell's trap leaves it for the program it runs).
    juce::StringArray withFileSizeLimit (int kilobytes, juce::StringArray command)
    {
        // With sh -c, the words after the script become $0 and $@, so exec replaces the shell with
        // the original command and its arguments; the limit passed to ulimit is kilobytes * 2, so
        // 1 KB becomes "ulimit -f 2".
        command.insert (0, "/bin/sh");
        command.insert (1, "-c");
        command.insert (2, "ulimit -f " + juce::String (kilobytes * 2) + " && trap '' XFSZ && exec \"$0\" \"$@\"");
        return command;
    }

    // One failing write: the tool, the output option, the target's name and how that target is
    // prepared before the run.
    struct FailedWrite
    {
        const char* what;
        const char* tool;
        const char* option;
        const char* name; // in the scratch folder
        OutputTarget kind;
        // With onDevice set, name is an absolute device path and no size limit is applied.
        bool onDevice = false; // a device that is always full, instead of the size limit
    };
}

TEST (ToolOutput, AWriteThatFailsKeepsTheOldFileAndFails)
{
    const FailedWrite cases[] {
        { "--out", ORV_RENDER_TOOL, "--out", "out.wav", OutputTarget::regularFile },
        { "--out through a link", ORV_RENDER_TOOL, "--out", "out.wav", OutputTarget::link },
        { "--save-state", ORV_RENDER_TOOL, "--save-state", "state.kt2", OutputTarget::regularFile },
        { "a snapshot picture", ORV_SNAPSHOT_TOOL, "--out", "white-fx.png", OutputTarget::regularFile },
        { "--out onto a full device", ORV_RENDER_TOOL, "--out", "/dev/full", OutputTarget::newFile, true },
        { "--save-state onto a full device", ORV_RENDER_TOOL, "--save-state", "/dev/full", OutputTarget::newFile, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A machine without the device counts as a failure rather than a silent skip.
        if (c.onDevice && ! juce::File (c.name).exists())
        {
            ADD_FAILURE() << "no " << c.name << " on this machine";
            continue;
        }
        OutputScratch scratch;
        const auto target = c.onDevice ? juce::File (c.name) : scratch.folder.getChildFile (c.name);
        if (! c.onDevice)
            prepareOutput (target, c.kind);
        // The folder's entries before the run, so the final count shows no partial or temporary
        // file was left behind.
        const auto before = scratch.folder.findChildFiles (juce::File::findFilesAndDirectories, false);

        // The snapshot tool takes a folder for --out, so its target file is the first picture
        // inside it.
        const auto isSnapshot = juce::String (c.tool) == ORV_SNAPSHOT_TOOL;
        const juce::StringArray arguments = isSnapshot
            ? juce::StringArray { c.tool, c.option, scratch.folder.getFullPathName() }
            : juce::StringArray { c.tool, c.option, target.getFullPathName(), "--rate", "48000", "--seconds", "0.1",
                                  "--note", "60:100:0:0.05" };
        // Every output here is several kilobytes; the limit is below each.
        const auto run = runOutputTool (c.onDevice ? arguments : withFileSizeLimit (1, arguments));

        // Failure must be exit code 2, must name the target's full path in the output and must not
        // print the success line with "peak".
        EXPECT_EQ (run.exitCode, 2) << run.output;
        EXPECT_TRUE (run.output.contains ("cannot write " + target.getFullPathName())) << run.output;
        EXPECT_FALSE (run.output.contains ("\"peak\"")) << run.output; // no success line
        // A device holds no old content, so only the exit and the message are checked for it.
        if (c.onDevice)
            continue;
        expectOutputStillThere (target, c.kind);
        EXPECT_EQ (target.loadFileAsString(), "old");
        // Nothing left beside it.
        EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), before.size());
    }
}

// Four input options times two kinds of input: eight runs, each expected to be refused before
// reading.
TEST (ToolOutput, InputsAreRegularFilesOfBoundedSize)
{
    const struct
    {
        const char* tool;
        const char* option;
    } inputs[] {
        { ORV_RENDER_TOOL, "--state" }, { ORV_RENDER_TOOL, "--midi" }, { ORV_RENDER_TOOL, "--midi-notes" },
        { ORV_SNAPSHOT_TOOL, "--state" },
    };
    for (const auto& input : inputs)
        for (const bool pipe : { true, false })
        {
            SCOPED_TRACE (juce::String (input.tool).fromLastOccurrenceOf ("/", false, false) + " " + input.option
                          + (pipe ? " from a pipe" : " from a huge sparse file"));
            OutputScratch scratch;
            const auto file = scratch.folder.getChildFile ("input");
            if (pipe)
                ASSERT_TRUE (PipeTest::makePipe (file));
            else
            {
                ASSERT_TRUE (file.create());
                // Truncating an empty file to 1 << 30 bytes (1 GiB) makes a sparse file without
                // writing its data, large enough to exceed the tool's input bound.
                ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 1 << 30), 0);
            }

            // Opening the pipe would wait for a writer: the watchdog comes as one, long after the
            // tool would have refused it, and tells.
            std::optional<PipeTest::Watchdog> watchdog;
            // The watchdog opens the pipe as a writer after 20000 ms, so a tool that blocked on
            // opening the input is released instead of hanging the test.
            if (pipe)
                watchdog.emplace (file, 20000);
            // The snapshot tool writes into a folder named pictures; the render tool writes
            // out.wav.
            const auto run = runOutputTool ({ input.tool, input.option, file.getFullPathName(), "--out",
                                              scratch.folder.getChildFile (juce::String (input.tool) == ORV_SNAPSHOT_TOOL ? "pictures" : "out.wav")
                                                  .getFullPathName() });
            // A watchdog that fired means the tool opened the pipe and waited for data instead of
            // refusing it first.
            if (watchdog.has_value())
                EXPECT_FALSE (watchdog->fired());

            EXPECT_EQ (run.exitCode, 2) << run.output;
            // A pipe must be refused as "not a regular file: " and the sparse file as "larger than
            // ", each message naming the input's full path.
            EXPECT_TRUE (run.output.contains (pipe ? "not a regular file: " : "larger than ")) << run.output;
            EXPECT_TRUE (run.output.contains (file.getFullPathName())) << run.output;
        }
}
