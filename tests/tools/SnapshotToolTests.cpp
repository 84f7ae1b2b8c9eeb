// End-to-end: the snapshot tool opens the editor headless and writes one picture per main page, in
// the white and the dark set, optionally on a given host state.
#include <gtest/gtest.h>
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterIds.h"
#include <memory>
#include <unordered_set>

namespace
{
    const char* const pages[] { "fx", "mod", "arp", "wave-edit" };

    struct Snapshots
    {
        Snapshots() { folder.createDirectory(); }
        ~Snapshots() { folder.deleteRecursively(); }

        // Runs the tool into the folder (or another); its exit code.
        int run (juce::StringArray args, juce::File out = {})
        {
            args.insert (0, ORV_SNAPSHOT_TOOL);
            args.addArray ({ "--out", (out == juce::File() ? folder : out).getFullPathName() });
            juce::ChildProcess process;
            if (! process.start (args))
            {
                ADD_FAILURE() << "cannot start the snapshot tool";
                return -1;
            }
            output = process.readAllProcessOutput();
            process.waitForProcessToFinish (60000);
            return (int) process.getExitCode();
        }

        juce::Image picture (const juce::String& theme, const char* page) const
        {
            return juce::ImageFileFormat::loadFrom (folder.getChildFile (theme + "-" + page + ".png"));
        }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("orvantine-snapshots-" + juce::Uuid().toString());
        juce::String output;
    };

    int distinctColours (const juce::Image& image)
    {
        std::unordered_set<juce::uint32> seen;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                seen.insert (image.getPixelAt (x, y).getARGB());
        return (int) seen.size();
    }

    // The share of pixels in the rectangle that differ between two pictures of one size.
    double differingShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int differ = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++differ;
        return (double) differ / (double) area.getWidth() / (double) area.getHeight();
    }
}

TEST (SnapshotTool, OnePictureOfEachMainPageInBothThemes)
{
    Snapshots s;
    for (auto theme : { "white", "dark" })
        ASSERT_EQ (s.run ({ "--theme", theme }), 0) << s.output;

    const juce::Rectangle<int> window (907, 568), pageArea (0, 316, 907, 252);
    for (auto theme : { "white", "dark" })
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE (juce::String (theme) + "-" + pages[k]);
            const auto image = s.picture (theme, pages[k]);
            ASSERT_EQ (image.getBounds(), window);
            EXPECT_GT (distinctColours (image), 64); // drawn, not a blank
            // Each page shows its own content below the tab bar, and the themes differ throughout.
            for (int j = 0; j < k; ++j)
                EXPECT_GT (differingShare (image, s.picture (theme, pages[j]), pageArea), 0.02) << pages[j];
            if (juce::String (theme) == "dark")
            {
                EXPECT_GT (differingShare (image, s.picture ("white", pages[k]), window), 0.3);
            }
        }
    // Each overlay over the FX page: the panel over the top of the window, the others over all of it.
    const std::pair<const char*, juce::Rectangle<int>> overlays[] {
        { "settings", { 0, 57, 907, 240 } }, { "about", window }, { "progress", window }, { "wait", window } };
    for (auto theme : { "white", "dark" })
        for (auto& [name, area] : overlays)
        {
            SCOPED_TRACE (juce::String (theme) + "-" + name);
            const auto image = s.picture (theme, name);
            ASSERT_EQ (image.getBounds(), window);
            EXPECT_GT (differingShare (image, s.picture (theme, "fx"), area), 0.3);
            if (area != window)
                EXPECT_LT (differingShare (image, s.picture (theme, "fx"), { 0, 300, 907, 268 }), 0.001);
        }
    EXPECT_EQ (s.folder.getNumberOfChildFiles (juce::File::findFiles), 16);
}

TEST (SnapshotTool, AGivenStateIsShownAndBadArgumentsAreRefused)
{
    Snapshots s;
    ASSERT_EQ (s.run ({}), 0) << s.output; // white by default
    const auto plain = s.picture ("white", "fx");
    ASSERT_TRUE (plain.isValid());

    // A state with other knob positions and the filter envelope's tab chosen.
    auto processor = std::make_unique<KestraneV2AudioProcessor>(); // too large for the stack
    processor->setParameterPlain (ParamId::FILRES, 0.8f);
    processor->setParameterPlain (ParamId::LFO1VOL, 0.9f);
    processor->pageSelection[1] = 1;
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto stateFile = s.folder.getChildFile ("state.bin");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    const auto named = s.folder.getChildFile ("named");
    ASSERT_EQ (s.run ({ "--state", stateFile.getFullPathName() }, named), 0) << s.output;
    const auto restored = juce::ImageFileFormat::loadFrom (named.getChildFile ("white-fx.png"));
    ASSERT_TRUE (restored.isValid());
    EXPECT_GT (differingShare (plain, restored, { 907, 296 }), 0.005);

    for (const auto& bad : { juce::StringArray { "--theme", "blue" },
                             juce::StringArray { "--state", s.folder.getChildFile ("missing").getFullPathName() },
                             juce::StringArray { "--frobnicate" } })
    {
        SCOPED_TRACE (bad.joinIntoString (" "));
        const auto empty = s.folder.getChildFile ("refused");
        EXPECT_EQ (s.run (bad, empty), 2) << s.output;
        EXPECT_FALSE (empty.getChildFile ("white-fx.png").exists());
    }
}
