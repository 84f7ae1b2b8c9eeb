// The library: settings folder, data directory, library index with preset.kt, lookups by name,
// preset database with presetdb.kt and tag edits. Every test runs in a HOME of its own.
#include "processor/LibraryIndex.h"
#include "processor/PresetDatabase.h"
#include "processor/SettingsFolder.h"
#include "processor/StateChunk.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

using LibraryTest::ScopedHome;

namespace
{
    // Collects field 1 of each index entry, which is the name, in index order, so that a test can
    // compare the sorting as one joined string.
    juce::StringArray indexNames (const KestraneV2AudioProcessor& p)
    {
        juce::StringArray names;
        // The index is fetched once, so the whole loop walks a single index object.
        const auto index = p.getLibraryIndex();
        for (const auto& entry : *index)
            names.add (entry[1].toString());
        return names;
    }

    // Reads presetdb.kt from the settings folder as text.
    juce::String presetDbText (const ScopedHome& home)
    {
        return home.settings().getChildFile ("presetdb.kt").loadFileAsString();
    }

    // Writes data.kt into the settings folder and creates the folder first if it is missing.
    void writeDataKt (const ScopedHome& home, const juce::String& text)
    {
        ScopedHome::put (home.settings(), "data.kt", text);
    }
}

//==================================================================================================
TEST (DataDirectory, DefaultsToTheSettingsFoldersDataFolder)
{
    ScopedHome home;
    // The default data directory ends with a slash, while a directory named in data.kt is returned
    // without one.
    const auto expected = home.home.getFullPathName() + "/Documents/Brennivale/Orvantine/data/";
    EXPECT_EQ (getSettingsFolderPath(), home.home.getFullPathName() + "/Documents/Brennivale/Orvantine/");
    EXPECT_EQ (getDataDirectory(), expected);

    // This text has no DATA_DIR line at all, so the default stays.
    writeDataKt (home, "THEME=DARK\nnothing here");
    EXPECT_EQ (getDataDirectory(), expected);
}

TEST (DataDirectory, FirstLineNamesTheDirectoryAndLookupsSearchTheLast)
{
    ScopedHome home;
    const auto first = home.home.getChildFile ("first"), last = home.home.getChildFile ("last");
    ScopedHome::put (first, "Bass/Wobble.kt2", "first");
    ScopedHome::put (last, "Bass/Wobble.kt2", "last");

    // The lines are split at \r\n, at a lone \r and at \n; the data directory comes from the first
    // line and the lookup directory from the last line, not from the lower-case middle one.
    writeDataKt (home, "DATA_DIR=" + first.getFullPathName() + "\r\ndata_dir=/nowhere\rDATA_DIR=" + last.getFullPathName() + "\n");
    EXPECT_EQ (getDataDirectory(), first.getFullPathName());
    EXPECT_EQ (getLookupDirectory(), last.getFullPathName());

    // Without preset.kt the lookup walks the last line's directory on disk.
    auto p = ProcessorTest::make();
    // Deleting preset.kt after construction leaves no mirror, so the lookup has to walk the disk.
    home.settings().getChildFile ("preset.kt").deleteFile();
    EXPECT_EQ (p->findLibraryFile ("Wobble.kt2"), last.getChildFile ("Bass/Wobble.kt2").getFullPathName());
}

TEST (DataDirectory, ValuesThatNameNoFolderHereAreIgnored)
{
    ScopedHome home;
    // The fallback is read before any data.kt exists.
    const auto fallback = getDataDirectory();
    const auto folder = home.home.getChildFile ("lib");
    folder.createDirectory();

    // The cases are a Windows path, a relative path, text in front of the key, and a path that
    // names a file.
    const juce::StringArray ignored {
        "DATA_DIR=C:\\Users\\me\\Orvantine",
        "DATA_DIR=relative/path",
        "before DATA_DIR=" + folder.getFullPathName(),   // the text before the key is kept
        "DATA_DIR=" + home.settings().getChildFile ("data.kt").getFullPathName(), // a file, not a folder
    };
    for (const auto& line : ignored)
    {
        writeDataKt (home, line);
        EXPECT_EQ (getDataDirectory(), fallback) << line;
        EXPECT_EQ (getLookupDirectory(), fallback) << line;
    }

    writeDataKt (home, "data_DIR=" + folder.getFullPathName()); // the key is removed ignoring case, found case-sensitively
    EXPECT_EQ (getDataDirectory(), fallback);
    // The key appears twice here and neither copy starts the line, so the fallback stays.
    writeDataKt (home, "xDATA_DIR=" + folder.getFullPathName().substring (1) + "DATA_DIR=");
    EXPECT_EQ (getDataDirectory(), fallback);
    // Only the key at the start of the line, spelled exactly and followed by an existing absolute
    // folder, is taken.
    writeDataKt (home, "DATA_DIR=" + folder.getFullPathName());
    EXPECT_EQ (getDataDirectory(), folder.getFullPathName());
}

TEST (DataDirectory, AFolderThatIsNotThereStaysTheOneNamedAndHoldsNothing)
{
    // A library on a drive that is not plugged in: not the default folder's factory library.
    ScopedHome home;
    // A preset in the default data folder must not appear while data.kt names another folder.
    ScopedHome::put (home.data(), "Presets/Lead.kt2");
    const auto missing = home.home.getChildFile ("Unplugged/Library");
    writeDataKt (home, "DATA_DIR=" + missing.getFullPathName());
    EXPECT_EQ (getDataDirectory(), missing.getFullPathName());
    EXPECT_EQ (getLookupDirectory(), missing.getFullPathName());

    auto p = ProcessorTest::make();
    // The index is empty because the named folder does not exist.
    EXPECT_EQ (p->getLibraryIndex()->size(), 0);
    EXPECT_FALSE (missing.exists()) << "nothing is made in its place";
}

//==================================================================================================
TEST (LibraryIndex, MirrorHoldsOneRecordPerFileInWalkOrder)
{
    ScopedHome home;
    // The hidden file and the file without an extension still get their own records.
    ScopedHome::putAll (home.data(), { "Presets/Init.kt2", "Bass/Sub 2.kt2", "Bass/.hidden", "Waves/Organ.ktw", "README" });

    auto p = ProcessorTest::make();
    const auto d = home.data().getFullPathName();
    // Each record is path, name and folder separated by tabs, ending in a newline and followed by
    // a zero byte; the order here follows the paths, with the hidden file given an empty name and
    // README given the folder "data".
    juce::MemoryOutputStream expected;
    for (const auto& record : { d + "/Bass/.hidden\t\tBass\n", d + "/Bass/Sub 2.kt2\tSub 2\tBass\n",
                                d + "/Presets/Init.kt2\tInit\tPresets\n", d + "/README\tREADME\tdata\n",
                                d + "/Waves/Organ.ktw\tOrgan\tWaves\n" })
    {
        expected.write (record.toRawUTF8(), record.getNumBytesAsUTF8());
        expected.writeByte (0);
    }

    juce::MemoryBlock mirror;
    ASSERT_TRUE (home.settings().getChildFile ("preset.kt").loadFileAsData (mirror));
    EXPECT_EQ (mirror, expected.getMemoryBlock());

    // The index itself is sorted by name; the third field is the folder.
    EXPECT_EQ (indexNames (*p).joinIntoString ("|"), "|Init|Organ|README|Sub 2");
    // Entry 4 is Sub 2, whose folder is Bass.
    EXPECT_EQ ((*p->getLibraryIndex())[4][2].toString(), "Bass");
}

TEST (LibraryIndex, NaturalOrderIgnoringCase)
{
    ScopedHome home;
    // Bass.mid shows that the index takes files of any extension.
    ScopedHome::putAll (home.data(), { "a/Pad 10.kt2", "b/pad 2.ktw", "c/Pad 1.ks2", "c/Bass.mid" });

    auto p = ProcessorTest::make();
    // Digits compare by their value, so 1 < 2 < 10, and the case of the letters is ignored.
    EXPECT_EQ (indexNames (*p).joinIntoString ("|"), "Bass|Pad 1|pad 2|Pad 10");

    const auto entry = [] (const char* path) { return LibraryIndex::makeEntry (path); };
    EXPECT_LT (compareLibraryEntries (entry ("/x/Pad 2.kt2"), entry ("/y/pad 10.kt2")), 0);
    EXPECT_GT (compareLibraryEntries (entry ("/x/Pad 20.kt2"), entry ("/y/pad 3.kt2")), 0);
    // Only the names are compared: the folders and extensions differ here and the result is still
    // 0.
    EXPECT_EQ (compareLibraryEntries (entry ("/x/PAD.kt2"), entry ("/y/pad.ktw")), 0);
}

TEST (LibraryIndex, PresetFilesAreThoseWithAKt2ExtensionInAnyCase)
{
    ScopedHome home;
    // "ckt2" has no dot and "d.kt2.bak" ends in another extension, so neither one counts as a
    // preset.
    ScopedHome::putAll (home.data(), { "A.KT2", "b.kt2", "ckt2", "d.kt2.bak" });
    ScopedHome::put (home.data(), "x.kt2/inside.txt");  // a folder with the extension is no preset

    auto p = ProcessorTest::make();
    juce::StringArray names;
    for (const auto& path : p->getPresetFiles())
        names.add (LibraryPath::fileName (path));
    EXPECT_EQ (names.joinIntoString ("|"), "A.KT2|b.kt2");
}

TEST (LibraryIndex, LookupIgnoresCaseThroughTheIndexAndNotOnDisk)
{
    ScopedHome home;
    const auto inFirst = ScopedHome::put (home.data(), "One/Lead.kt2");
    ScopedHome::put (home.data(), "Two/lead.kt2");
    auto p = ProcessorTest::make();

    // Same name in two folders: the first in the sorted index wins (equal names keep walk order).
    EXPECT_EQ (p->findLibraryFile ("LEAD.KT2"), inFirst.getFullPathName());
    // A lookup needs the whole file name; the name without its extension finds nothing.
    EXPECT_EQ (p->findLibraryFile ("Lead"), "");
    EXPECT_EQ (p->findLibraryFile ("Missing.kt2"), "");

    // An empty mirror sends the lookup to the disk, where names match exactly.
    home.settings().getChildFile ("preset.kt").replaceWithText ("");
    EXPECT_EQ (p->findLibraryFile ("LEAD.KT2"), "");
    EXPECT_EQ (p->findLibraryFile ("lead.kt2"), home.data().getChildFile ("Two/lead.kt2").getFullPathName());
}

TEST (LibraryIndex, SymlinkLoopsAreWalkedOnceAndUnreadableLinksSkipped)
{
    ScopedHome home;
    ScopedHome::put (home.data(), "Pads/Soft.kt2");
    ScopedHome::put (home.data(), "Pads/Deep/Wide.kt2");
    // The link "up" points from Pads/Deep back to the data folder, and "self" points to its own
    // folder, so both form loops; "dangling.kt2" has no target, and "link" leads outside the
    // library.
    ASSERT_EQ (symlink ("../..", home.data().getChildFile ("Pads/Deep/up").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (".", home.data().getChildFile ("self").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("/nonexistent/target", home.data().getChildFile ("dangling.kt2").getFullPathName().toRawUTF8()), 0);
    const auto outside = home.home.getChildFile ("outside");
    ScopedHome::put (outside, "Linked.kt2");
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), home.data().getChildFile ("link").getFullPathName().toRawUTF8()), 0);

    auto p = ProcessorTest::make();
    // Each file appears once despite the loops, and the dangling link adds no entry.
    EXPECT_EQ (indexNames (*p).joinIntoString ("|"), "Linked|Soft|Wide");
    // The path that is found goes through the link and is not the link's resolved target.
    EXPECT_EQ (p->findLibraryFile ("linked.kt2"), home.data().getChildFile ("link/Linked.kt2").getFullPathName());
}

TEST (LibraryIndex, RebuildOnAnotherThreadNeverShowsAHalfBuiltIndex)
{
    ScopedHome home;
    for (int i = 0; i < 200; ++i)
        ScopedHome::put (home.data(), "Many/File " + juce::String (i) + ".kt2");
    auto p = ProcessorTest::make();

    std::atomic<bool> done { false };
    // The index is rebuilt 20 times while the main thread keeps checking that it always holds all
    // 200 entries.
    std::thread rebuilder ([&]
    {
        for (int i = 0; i < 20; ++i)
            p->rebuildLibraryIndex();
        done = true;
    });

    int lookups = 0;
    while (! done)
    {
        EXPECT_EQ (p->getLibraryIndex()->size(), 200);
        EXPECT_TRUE (p->findLibraryFile ("file 199.KT2").isNotEmpty());
        ++lookups;
    }
    rebuilder.join();
    // At least one check has to run while the rebuilds are still going on.
    EXPECT_GT (lookups, 0);
}

//==================================================================================================
TEST (SafeWrite, AFailedWriteLeavesTheOldFileIntact)
{
    ScopedHome home;
    const auto target = ScopedHome::put (home.home, "kept.kt2", "old content");
    const juce::String fresh ("new content that is longer");

    // The writer returns false after writing half of the data.
    const FileWriter halfThenFull = [] (juce::OutputStream& out, const void* data, size_t size)
    {
        out.write (data, size / 2);
        return false; // the disk filled up half-way
    };
    // The writer reports success but drops the last byte, so writeFileSafely has to detect the
    // short write on its own.
    const FileWriter silentlyShort = [] (juce::OutputStream& out, const void* data, size_t size)
    {
        return out.write (data, size - 1); // claims success, loses a byte
    };

    for (const auto& writer : { halfThenFull, silentlyShort })
    {
        EXPECT_FALSE (writeFileSafely (target, fresh.toRawUTF8(), fresh.getNumBytesAsUTF8(), false, writer));
        EXPECT_EQ (target.loadFileAsString(), "old content");
        // The only file left in HOME is the target, so no temporary file remains after the failed
        // write.
        EXPECT_EQ (home.home.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary left";
    }

    EXPECT_TRUE (writeFileSafely (target, fresh.toRawUTF8(), fresh.getNumBytesAsUTF8()));
    EXPECT_EQ (target.loadFileAsString(), fresh);
    // A target whose parent folder is missing fails.
    EXPECT_FALSE (writeFileSafely (home.home.getChildFile ("no/such/folder/x"), "x", 1, false));
}

TEST (SafeWrite, NamesUpToTheLongestAFolderTakesAreWrittenAndReplaced)
{
    ScopedHome home;
    for (const int nameBytes : { 241, 242, 250, 255 })
    {
        const auto folder = home.home.getChildFile (juce::String (nameBytes));
        ASSERT_TRUE (folder.createDirectory());
        // The name is nameBytes - 4 letters plus ".kt2", so for 255 it is 251 letters plus 4,
        // exactly 255 bytes.
        const auto target = folder.getChildFile (juce::String::repeatedString ("n", nameBytes - 4) + ".kt2");

        // The first content creates the file and the second replaces it.
        for (const char* content : { "first", "second, longer" })
        {
            EXPECT_TRUE (writeFileSafely (target, content, std::strlen (content), false)) << nameBytes;
            EXPECT_EQ (target.loadFileAsString(), content) << nameBytes;
        }
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1) << "no temporary left";
    }
}

TEST (SafeWrite, AFileThatAlreadyHoldsTheBytesIsNotRewritten)
{
    ScopedHome home;
    const auto old = juce::Time (2001, 0, 1, 12, 0);
    const auto target = ScopedHome::put (home.home, "same.kt", "same content");
    ASSERT_TRUE (target.setLastModificationTime (old));

    struct Case { const char* content; bool rewritten; };
    // Identical bytes leave the file untouched; one changed byte of the same length, or an extra
    // byte, makes it be rewritten.
    for (const auto& c : { Case { "same content", false }, Case { "same contenT", true }, Case { "same content!", true } })
    {
        // Each case starts from the same content with the old modification time restored.
        ASSERT_TRUE (target.replaceWithText ("same content") && target.setLastModificationTime (old));
        EXPECT_TRUE (writeFileSafely (target, c.content, std::strlen (c.content), false)) << c.content;
        EXPECT_EQ (target.loadFileAsString(), c.content);
        EXPECT_EQ (target.getLastModificationTime() != old, c.rewritten) << c.content;
    }

    // A library that did not change leaves preset.kt and presetdb.kt alone when an instance starts.
    ScopedHome::putAll (home.data(), { "Bass/Wobble.kt2", "Lead/Saw.kt2", "Waves/Bell.ktw" });
    // The first instance creates preset.kt and presetdb.kt.
    ProcessorTest::make();
    const auto mirror = home.settings().getChildFile ("preset.kt"), database = home.settings().getChildFile ("presetdb.kt");
    ASSERT_TRUE (mirror.existsAsFile() && database.existsAsFile());
    ASSERT_TRUE (mirror.setLastModificationTime (old) && database.setLastModificationTime (old));
    ProcessorTest::make();
    EXPECT_EQ (mirror.getLastModificationTime(), old);
    EXPECT_EQ (database.getLastModificationTime(), old);

    // After a preset is added, the next instance rewrites the mirror and the mirror grows.
    const auto mirrorSize = mirror.getSize();
    ScopedHome::put (home.data(), "Pad/Warm.kt2");
    ProcessorTest::make();
    EXPECT_NE (mirror.getLastModificationTime(), old);
    EXPECT_GT (mirror.getSize(), mirrorSize);
}

TEST (SafeWrite, SavedPresetsGoThroughTheCheckedWrite)
{
    ScopedHome home;
    auto p = ProcessorTest::make();
    const auto target = home.home.getChildFile ("Saved.kt2");

    // Without an editor nothing is written.
    EXPECT_EQ (p->saveStateToFile (target).getSize(), 0u);
    EXPECT_FALSE (target.exists());

    p->presetName = "Saved";
    ProcessorTest::OpenEditor editor (*p);
    const auto bytes = p->saveStateToFile (target);
    // The saved bytes equal writeState's output, and the target is the only file in HOME.
    EXPECT_EQ (bytes, p->writeState());
    EXPECT_EQ (home.home.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

//==================================================================================================
TEST (PresetDatabase, FileHoldsJuceJsonOfNameAndTagPairs)
{
    ScopedHome home;
    ScopedHome::put (home.data(), "Presets/Init.kt2");
    ScopedHome::put (home.data(), "Pads/Warm.kt2");
    auto p = ProcessorTest::make();
    // Warm is matched in any case; the third argument, when true, applies the edit to a folder or
    // to every preset, as the category test shows.
    p->editPresetTags ("warm", "warm,soft", false, {});

    // The file is an array of name and tags pairs with CRLF line breaks and two-space indents, and
    // it holds an entry for every preset, even one without tags.
    EXPECT_EQ (presetDbText (home), "[\r\n  [\r\n    \"Init\",\r\n    \"\"\r\n  ],\r\n  [\r\n    \"Warm\",\r\n    \"warm,soft\"\r\n  ]\r\n]");
    // The tags are split at commas, and the name is matched in any case.
    EXPECT_EQ (p->getPresetTags ("WARM").joinIntoString ("|"), "warm|soft");
    EXPECT_TRUE (p->getPresetTags ("Init").isEmpty());
    EXPECT_TRUE (p->getPresetTags ("Missing").isEmpty());
}

TEST (PresetDatabase, TagEdits)
{
    struct Case { const char* before; const char* add; const char* remove; const char* after; };
    // New tags are added after the existing ones, and a tag already present in any case keeps its
    // old spelling; removal ignores case and drops every copy.
    const Case cases[] = {
        { "a", "b,a", "", "a,b" },
        { "a,b,a", "", "A", "b" },
        { "", "x", "", "x" },
        { "x,,y", "", "", "x,,y" },     // empty tags between commas stay
        { "Warm", "warm,Cold", "", "Warm,Cold" },
        { "a,b", "c", "b", "a" },      // a removal ignores the tags to add
    };

    for (const auto& c : cases)
    {
        ScopedHome home;
        ScopedHome::put (home.data(), "P.kt2");
        auto p = ProcessorTest::make();
        if (juce::String (c.before).isNotEmpty())
            p->editPresetTags ("P", c.before, false, {});
        // The lower-case "p" reaches the preset P.
        p->editPresetTags ("p", c.add, false, c.remove);
        EXPECT_EQ (p->getPresetDatabase()[0][1].toString(), c.after) << c.before << " + " << c.add << " - " << c.remove;
    }
}

TEST (PresetDatabase, CategoryEditsReachAllOrOneFolder)
{
    ScopedHome home;
    ScopedHome::putAll (home.data(), { "Bass/Sub.kt2", "Bass/Reese.kt2", "Pads/Air.kt2" });
    auto p = ProcessorTest::make();

    // The folder name is matched in any case, so both Bass presets get the tag and Pads does not.
    p->editPresetTags ("BASS", "low", true, {});
    EXPECT_EQ (p->getPresetTags ("Sub").joinIntoString (","), "low");
    EXPECT_EQ (p->getPresetTags ("Reese").joinIntoString (","), "low");
    EXPECT_TRUE (p->getPresetTags ("Air").isEmpty());

    // With the category flag set, "All" reaches every preset.
    p->editPresetTags ("All", "mine", true, {});
    for (const auto* name : { "Sub", "Reese", "Air" })
        EXPECT_TRUE (p->getPresetTags (name).contains ("mine")) << name;

    // "LOW" removes "low" and leaves "mine".
    p->editPresetTags ("all", {}, true, "LOW");
    EXPECT_EQ (p->getPresetTags ("Sub").joinIntoString (","), "mine");

    // The item list's "all" is a preset name like any other.
    p->editPresetTags ("all", "x", false, {});
    EXPECT_EQ (p->getPresetTags ("Sub").joinIntoString (","), "mine");

    // Tags survive a new instance.
    auto second = ProcessorTest::make();
    EXPECT_EQ (second->getPresetTags ("air").joinIntoString (","), "mine");
}

TEST (PresetDatabase, PresetAddedAfterOneWasDeletedGetsAnEntry)
{
    ScopedHome home;
    const auto old = ScopedHome::put (home.data(), "Old.kt2");
    ScopedHome::put (home.data(), "Kept.kt2");
    ProcessorTest::make()->editPresetTags ("Kept", "fine", false, {});

    old.deleteFile();
    // The number of presets still equals the number of entries, yet New needs an entry of its own.
    ScopedHome::put (home.data(), "New.kt2");  // as many presets as entries, names differ

    auto p = ProcessorTest::make();
    p->editPresetTags ("New", "fresh", false, {});
    EXPECT_EQ (p->getPresetTags ("New").joinIntoString (","), "fresh");
    EXPECT_EQ (p->getPresetTags ("Kept").joinIntoString (","), "fine");
    EXPECT_EQ (p->getPresetDatabase().size(), 3) << "entries of deleted presets stay";
}

TEST (PresetDatabase, DamagedFileIsKeptAsBackupAndRewritten)
{
    // Each text is either valid JSON of the wrong shape, truncated, too deeply nested, or holds
    // numbers out of range.
    const juce::String damaged[] = { "{\"not\": \"an array\"}", "[[\"Half\", \"tag", "\"text\"", juce::String::repeatedString ("[", 100000),
                                     "[[\"Lead\", \"x\"], 99999999999999999999999]",
                                     // The parser takes the character after a minus as a digit and
                                     // opens strings with either quote: no string hides these.
                                     "[-\", 99999999999999999999999]", "['\"', 99999999999999999999999]",
                                     "[-\"" + juce::String::repeatedString ("[", 100000),
                                     // Repeated keys make the parser read their values' strings as numbers.
                                     "[{\"x\": [\"1e9194937221\"], \"x\": [40e9]}]", "[{\"x\": [\"1e\\u0039194937221\"], \"x\": [4]}]" };

    for (const auto& text : damaged)
    {
        ScopedHome home;
        ScopedHome::put (home.data(), "Lead.kt2");
        ScopedHome::put (home.settings(), "presetdb.kt", text);

        auto p = ProcessorTest::make();
        // The rebuilt database holds one entry, for Lead, with no tags.
        EXPECT_EQ (p->getPresetDatabase().size(), 1);
        EXPECT_TRUE (p->getPresetTags ("Lead").isEmpty());
        // The damaged text is kept unchanged in presetdb.kt.bak, and the rewritten file parses to
        // one entry.
        EXPECT_EQ (home.settings().getChildFile ("presetdb.kt.bak").loadFileAsString(), text);
        EXPECT_EQ (PresetDatabase::parse (presetDbText (home)).size(), 1);
    }

    // Entries that are no name-and-tags pair are kept but never matched.
    ScopedHome home;
    ScopedHome::put (home.data(), "Lead.kt2");
    // Only ["lead", "ok"] is a name and tags pair; the file itself parses, so no backup is made.
    ScopedHome::put (home.settings(), "presetdb.kt", "[1, [\"Lead\"], {\"a\": 2}, [\"lead\", \"ok\"]]");
    auto p = ProcessorTest::make();
    EXPECT_EQ (p->getPresetTags ("Lead").joinIntoString (","), "ok");
    EXPECT_FALSE (home.settings().getChildFile ("presetdb.kt.bak").exists());
}

TEST (PresetDatabase, NoPresetsNoFile)
{
    ScopedHome home;
    // A wave alone is no preset, so presetdb.kt is not written, though the database is still an
    // array.
    ScopedHome::put (home.data(), "Waves/Only.ktw");
    auto p = ProcessorTest::make();
    EXPECT_FALSE (home.settings().getChildFile ("presetdb.kt").exists());
    EXPECT_TRUE (p->getPresetDatabase().isArray());

    // No library at all: nothing is created on disk.
    ScopedHome empty;
    ProcessorTest::make();
    EXPECT_FALSE (empty.settings().exists());
}

TEST (SettingsFiles, TextThatIsNotUtf8CountsAsDamaged)
{
    ScopedHome home;
    ScopedHome::put (home.data(), "Lead.kt2");
    const char broken[] = "[[\"Lead\", \"x\xdf"; // a lead byte with nothing after it
    const auto db = home.settings().getChildFile ("presetdb.kt");
    ASSERT_TRUE (db.replaceWithData (broken, sizeof (broken) - 1));
    const auto dataKt = home.settings().getChildFile ("data.kt");
    const char brokenDir[] = "DATA_DIR=/tmp\xc3";
    ASSERT_TRUE (dataKt.replaceWithData (brokenDir, sizeof (brokenDir) - 1));

    // A data.kt that is not valid UTF-8 falls back to the default folder, slash included.
    EXPECT_EQ (getDataDirectory(), home.data().getFullPathName() + "/");
    auto p = ProcessorTest::make();
    EXPECT_EQ (p->getPresetDatabase().size(), 1);
    // The backup holds the raw bytes, whose length excludes the array's terminating zero.
    EXPECT_EQ (home.settings().getChildFile ("presetdb.kt.bak").getSize(), (juce::int64) sizeof (broken) - 1);
    // Parsing from bytes and a length gives a void value for the invalid UTF-8.
    EXPECT_TRUE (PresetDatabase::parse (broken, sizeof (broken) - 1).isVoid());
}
