// Data and settings folders that no library holds: huge or sparse files, a data directory that is
// the whole disk, names that are not UTF-8, folders and pipes under the settings files' names.
// Every instance still starts at once with what it can use, and nothing in the data directory
// changes. Every test runs in a HOME of its own.
#include "processor/LibraryIndex.h"
#include "processor/ParameterIds.h"
#include "processor/PresetDatabase.h"
#include "processor/SettingsFolder.h"
#include "processor/StateChunk.h"
#include "tests/processor/LibraryFiles.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/NoteAudio.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using LibraryTest::ScopedHome;
using namespace NoteAudio;
namespace fs = std::filesystem;

namespace
{
    // Everything under a folder as it stands, links not followed: kind, size, inode and
    // modification time per relative path (its bytes, UTF-8 or not).
    struct EntryState
    {
        mode_t kind; off_t size; ino_t inode; long long modified;
        bool operator== (const EntryState& o) const { return kind == o.kind && size == o.size && inode == o.inode && modified == o.modified; }
    };

    std::map<std::string, EntryState> folderState (const juce::File& folder)
    {
        std::map<std::string, EntryState> entries;
        std::error_code error;
        const fs::path root (folder.getFullPathName().toStdString());
        for (fs::recursive_directory_iterator it (root, error), end; ! error && it != end; it.increment (error))
        {
            struct stat s {};
            if (lstat (it->path().c_str(), &s) == 0)
                entries[fs::relative (it->path(), root).string()]
                    = { (mode_t) (s.st_mode & S_IFMT), s.st_size, s.st_ino, (long long) s.st_mtim.tv_sec * 1000000000LL + s.st_mtim.tv_nsec };
        }
        return entries;
    }

    // Writes a file at a path given in bytes (UTF-8 or not), as the system takes them.
    void writeBytes (const std::string& path, const juce::MemoryBlock& bytes)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
        ASSERT_TRUE (out.good()) << path;
    }

    // A file of `size` bytes whose first bytes are `start` and the rest a hole: no disk space.
    juce::File sparseFile (const juce::File& file, const juce::MemoryBlock& start, std::uintmax_t size)
    {
        file.getParentDirectory().createDirectory();
        writeBytes (file.getFullPathName().toStdString(), start);
        fs::resize_file (file.getFullPathName().toStdString(), size);
        return file;
    }

    // The bytes of an Init preset file (a scrambled chunk).
    juce::MemoryBlock initState()
    {
        auto p = ProcessorTest::make();
        p->setParameter (ParamId::osc (0, ParamId::OscActive), 1.0f);
        p->setParameter (ParamId::FILCUT, ProcessorTest::normalised (*p, ParamId::FILCUT, 2500.0f));
        p->presetName = "Init";
        return p->writeState();
    }

    // The processor took the Init preset above: its name, its cutoff, and the host's MIDI plays.
    void expectInitLoaded (KestraneV2AudioProcessor& p)
    {
        EXPECT_EQ (p.loadState.load(), 1);
        EXPECT_EQ (p.presetName, "Init");
        EXPECT_NEAR (p.value (ParamId::FILCUT), 2500.0f, 1.0f);

        const auto audio = playNote (p, 69);
        EXPECT_NEAR (frequency (audio, 0.3, 0.9), 440.0, 2.0);
        EXPECT_GT (rms (audio, 0.3, 0.9), 0.05);
    }

    void expectDefaults (const KestraneV2AudioProcessor& p)
    {
        EXPECT_EQ (p.loadState.load(), 2) << "as without an Init preset";
        EXPECT_EQ (p.presetName, "");
        EXPECT_NEAR (p.value (ParamId::FILCUT), 18000.0f, 1.0f);
    }

    void expectLimitToldOnce (KestraneV2AudioProcessor& p, const ScopedHome& home)
    {
        const auto notices = p.takeLibraryNotices();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "Library not read to the end");
        EXPECT_TRUE (notices[0].message.contains ("'" + home.data().getFullPathName() + "' holds more than 20000 files"))
            << notices[0].message;
        p.rebuildLibraryIndex();
        EXPECT_TRUE (p.takeLibraryNotices().empty()) << "told once per instance";
    }

    juce::StringArray indexField (const KestraneV2AudioProcessor& p, int field)
    {
        juce::StringArray values;
        for (const auto& entry : *p.getLibraryIndex())
            values.add (entry[field].toString());
        return values;
    }

    int recordsIn (const juce::File& presetKt)
    {
        juce::MemoryBlock bytes;
        presetKt.loadFileAsData (bytes);
        const auto* data = static_cast<const char*> (bytes.getData());
        return (int) std::count (data, data + bytes.getSize(), '\0');
    }

    juce::String joined (const juce::StringArray& values)
    {
        return values.joinIntoString (" | ");
    }

    void writeDataKt (const ScopedHome& home, const juce::String& text)
    {
        ScopedHome::put (home.settings(), "data.kt", text);
    }
}

//==================================================================================================
TEST (HostileLibrary, InitPresetFarLargerThanAChunkIsRefusedUnread)
{
    const auto init = initState();
    const auto atTheLimit = (std::uintmax_t) maxStateChunkBytes;
    const struct { const char* what; juce::MemoryBlock start; std::uintmax_t size; bool loads; } cases[] = {
        { "500 MB of nothing", {}, 500ull << 20, false },
        { "a preset with a tail past the limit", init, atTheLimit + 1, false },
        { "a preset with a tail up to the limit", init, atTheLimit, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedHome home;
        sparseFile (home.data().getChildFile ("Presets/Init.kt2"), c.start, c.size);
        const auto before = folderState (home.data());

        auto p = ProcessorTest::make();
        if (c.loads)
            expectInitLoaded (*p);
        else
            expectDefaults (*p);

        EXPECT_TRUE (folderState (home.data()) == before);
    }
}

TEST (HostileLibrary, ARefusedInitPresetLeavesTheDefaultsAndOneNoticeNamingItAndWhy)
{
    const auto init = initState();
    const struct { const char* what; std::function<void (const juce::File&)> make; const char* why; } cases[] = {
        { "over the size limit", [&init] (const juce::File& f) { sparseFile (f, init, (std::uintmax_t) maxStateChunkBytes + 1); },
          "it is larger than 16 MB" },
        { "empty", [] (const juce::File& f) { f.create(); }, "it is empty" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "it is a folder" },
        { "a pipe", [] (const juce::File& f) { ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); },
          "it is not a regular file" },
        { "damaged", [] (const juce::File& f) { f.replaceWithText ("not a preset at all"); }, "it is not a preset" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedHome home;
        home.data().createDirectory();
        const auto file = home.data().getChildFile ("Init.kt2");
        c.make (file);

        auto p = ProcessorTest::make();
        expectDefaults (*p);
        const auto notices = p->takeLibraryNotices();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "Init preset not loaded");
        EXPECT_EQ (notices[0].message, "'" + file.getFullPathName() + "' was refused: " + c.why + ".");
        EXPECT_TRUE (p->takeLibraryNotices().empty()) << "said once";
    }
}

TEST (HostileLibrary, InitPresetAtTheTopIsFoundPastTheWalksLimitAndTheLimitIsToldOnce)
{
    // Before "Init.kt2" in the walk's order: a folder of more entries than the walk takes, there
    // or behind a link.
    const auto crowd = [] (const juce::File& folder)
    {
        folder.createDirectory();
        for (int i = 0; i <= LibraryWalk::maxEntries; ++i)
            ASSERT_EQ (close (open (folder.getChildFile ("P" + juce::String (i)).getFullPathName().toRawUTF8(),
                                    O_CREAT | O_WRONLY, 0644)), 0);
    };
    const struct { const char* what; std::function<void (const ScopedHome&)> make; } cases[] = {
        { "a crowded folder", [&crowd] (const ScopedHome& home) { crowd (home.data().getChildFile ("A crowd")); } },
        { "a link to a crowded folder", [&crowd] (const ScopedHome& home)
          {
              const auto elsewhere = home.home.getChildFile ("Elsewhere");
              crowd (elsewhere);
              ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(),
                                  home.data().getChildFile ("0 link").getFullPathName().toRawUTF8()), 0);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedHome home;
        home.data().createDirectory();
        c.make (home);
        writeBytes (home.data().getChildFile ("Init.kt2").getFullPathName().toStdString(), initState());

        auto p = ProcessorTest::make();
        EXPECT_EQ (p->findLibraryFile ("Init.kt2"), "") << "the walk did not reach it";
        expectInitLoaded (*p);
        expectLimitToldOnce (*p, home);
    }

    // A link to the whole disk: the walk ends at its count wherever the disk's own files lie.
    // Which "Init.kt2" it meets on the way depends on the machine, so only the ending is checked.
    {
        ScopedHome home;
        home.data().createDirectory();
        ASSERT_EQ (symlink ("/", home.data().getChildFile ("0 root").getFullPathName().toRawUTF8()), 0);
        auto p = ProcessorTest::make();
        expectLimitToldOnce (*p, home);
    }

    // A library the walk reads to its end tells nothing.
    ScopedHome home;
    ScopedHome::put (home.data(), "Presets/Lead.kt2");
    auto p = ProcessorTest::make();
    EXPECT_TRUE (p->takeLibraryNotices().empty());
}

TEST (HostileLibrary, SystemFolderAsDataDirectoryCountsAsMissing)
{
    ScopedHome home;
    const auto lead = ScopedHome::put (home.data(), "Lead.kt2");
    const auto fallback = getDataDirectory();
    const auto linkToRoot = home.home.getChildFile ("root-link");
    ASSERT_EQ (symlink ("/", linkToRoot.getFullPathName().toRawUTF8()), 0);

    for (const auto& folder : { juce::String ("/"), juce::String ("/usr"), juce::String ("/usr/"), juce::String ("/proc"),
                                juce::String ("/dev"), juce::String ("/etc"), linkToRoot.getFullPathName() })
    {
        writeDataKt (home, "DATA_DIR=" + folder);
        EXPECT_TRUE (isSystemFolder (folder)) << folder;
        EXPECT_EQ (getDataDirectory(), fallback) << folder;
        EXPECT_EQ (getLookupDirectory(), fallback) << folder;
    }

    // The whole disk is not walked: the index holds the default data directory's one file.
    writeDataKt (home, "DATA_DIR=/");
    auto p = ProcessorTest::make();
    EXPECT_EQ (joined (indexField (*p, 0)), lead.getFullPathName());
    EXPECT_EQ (recordsIn (home.settings().getChildFile ("preset.kt")), 1);

    // Folders inside them are libraries like any other.
    const auto library = home.home.getChildFile ("Music/Library");
    ScopedHome::put (library, "Bass.kt2");
    writeDataKt (home, "DATA_DIR=" + library.getFullPathName());
    EXPECT_FALSE (isSystemFolder (library.getFullPathName()));
    EXPECT_FALSE (isSystemFolder ("/usr/share"));
    EXPECT_EQ (getDataDirectory(), library.getFullPathName());
}

TEST (HostileLibrary, WalkStopsAtItsDepthAndItsCountOfEntries)
{
    ScopedHome home;

    // One preset in every folder of a chain deeper than the bound.
    auto folder = home.data();
    juce::StringArray expected;
    for (int depth = 0; depth <= LibraryWalk::maxFolderDepth + 3; ++depth)
    {
        ScopedHome::put (folder, "Depth" + juce::String (depth) + ".kt2");
        if (depth <= LibraryWalk::maxFolderDepth)
            expected.add ("Depth" + juce::String (depth));
        folder = folder.getChildFile ("d");
    }

    auto p = ProcessorTest::make();
    EXPECT_EQ (joined (indexField (*p, 1)), joined (expected));

    // A folder of far more files than any library: the walk looks at no more than its bound.
    const auto crowd = home.home.getChildFile ("crowd");
    crowd.createDirectory();
    const int files = LibraryWalk::maxEntries + 5000;
    for (int i = 0; i < files; ++i)
    {
        const auto path = crowd.getChildFile ("P" + juce::String (i) + ".kt2").getFullPathName();
        ASSERT_EQ (close (open (path.toRawUTF8(), O_CREAT | O_WRONLY, 0644)), 0);
    }
    writeDataKt (home, "DATA_DIR=" + crowd.getFullPathName());
    const auto before = folderState (crowd);

    p = ProcessorTest::make();
    EXPECT_EQ (p->getLibraryIndex()->size(), LibraryWalk::maxEntries);
    EXPECT_EQ (recordsIn (home.settings().getChildFile ("preset.kt")), LibraryWalk::maxEntries);
    EXPECT_EQ (p->getPresetDatabase().size(), expected.size() + LibraryWalk::maxEntries) << "entries are never removed";
    EXPECT_TRUE (folderState (crowd) == before);

    // The walk is the same at every start, and so is what it leaves in the settings folder.
    const auto settings = folderState (home.settings());
    const auto index = indexField (*ProcessorTest::make(), 0);
    EXPECT_EQ (joined (index), joined (indexField (*p, 0)));
    EXPECT_TRUE (folderState (home.settings()) == settings);
}

TEST (HostileLibrary, DamagedPresetDatabaseIsKeptAsideByRenamingIt)
{
    ScopedHome home;
    ScopedHome::put (home.data(), "Lead.kt2");
    // Far larger than any tag collection, and nothing but zeros.
    const auto database = sparseFile (home.settings().getChildFile ("presetdb.kt"), {}, 100ull << 20);
    struct stat before {};
    ASSERT_EQ (stat (database.getFullPathName().toRawUTF8(), &before), 0);

    auto p = ProcessorTest::make();
    EXPECT_EQ (p->getPresetDatabase().size(), 1);

    // The very same file, moved: not a copy of it.
    const auto backup = home.settings().getChildFile ("presetdb.kt.bak");
    struct stat after {};
    ASSERT_EQ (stat (backup.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino);
    EXPECT_EQ (after.st_size, before.st_size);
    EXPECT_EQ (PresetDatabase::parse (database.loadFileAsString()).size(), 1);
}

TEST (HostileLibrary, NamesThatAreNotUtf8AreIndexedAndOpened)
{
    ScopedHome home;
    const auto state = initState();
    const auto data = home.data().getFullPathName().toStdString();

    // A folder, a preset and a folder in Latin-1 (é is the byte 0xe9), each named in bytes.
    const std::string folder = data + "/\xff", file = data + "/Init\xff.kt2", cafe = data + "/Caf\xe9";
    ASSERT_TRUE (fs::create_directories (folder));
    ASSERT_TRUE (fs::create_directories (cafe));
    for (const auto& path : { folder + "/Init.kt2", file, cafe + "/Pad.kt2" })
        writeBytes (path, state);
    const auto before = folderState (home.data());

    auto p = ProcessorTest::make();
    const juce::String yDiaeresis = juce::String::charToString ((juce::juce_wchar) 0xff);
    const juce::String eAcute = juce::String::charToString ((juce::juce_wchar) 0xe9);
    EXPECT_EQ (joined (indexField (*p, 1)), "Init | Init" + yDiaeresis + " | Pad");
    EXPECT_EQ (joined (indexField (*p, 2)), yDiaeresis + " | data | Caf" + eAcute);

    // The paths are those that open the files.
    for (const auto& path : indexField (*p, 0))
        EXPECT_TRUE (juce::File (path).existsAsFile()) << path;
    EXPECT_EQ (p->findLibraryFile ("Init.kt2").toStdString(), folder + "/Init.kt2");
    EXPECT_EQ (p->findLibraryFile ("init" + yDiaeresis + ".KT2").toStdString(), file);
    expectInitLoaded (*p);

    // The database holds each name once, as valid text, and stays as it is at the next start.
    const auto database = home.settings().getChildFile ("presetdb.kt");
    const auto text = database.loadFileAsString();
    EXPECT_EQ (PresetDatabase::parse (text).size(), 3) << text;
    const auto settings = folderState (home.settings());
    p = ProcessorTest::make();
    EXPECT_EQ (p->getPresetDatabase().size(), 3);
    EXPECT_TRUE (folderState (home.settings()) == settings);
    EXPECT_TRUE (folderState (home.data()) == before);

    // Without preset.kt the lookup walks the disk, and finds the same files.
    home.settings().getChildFile ("preset.kt").deleteFile();
    EXPECT_EQ (p->findLibraryFile ("Pad.kt2").toStdString(), cafe + "/Pad.kt2");
}

TEST (HostileLibrary, FoldersAndPipesUnderSettingsFileNamesAreLeftAlone)
{
    const struct { const char* name; bool pipe; } cases[] = {
        { "preset.kt", false }, { "presetdb.kt", false }, { "data.kt", false },
        { "preset.kt", true },  { "presetdb.kt", true },  { "data.kt", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.pipe ? " as a pipe" : " as a folder"));
        ScopedHome home;
        const auto lead = ScopedHome::put (home.data(), "Lead.kt2");
        const auto odd = home.settings().getChildFile (c.name);
        if (c.pipe)
            ASSERT_EQ (mkfifo (odd.getFullPathName().toRawUTF8(), 0644), 0);
        else
            ASSERT_TRUE (odd.createDirectory());
        const auto before = folderState (odd.getParentDirectory())[c.name];

        auto p = ProcessorTest::make();
        EXPECT_TRUE (folderState (odd.getParentDirectory())[c.name] == before);
        EXPECT_EQ (p->findLibraryFile ("Lead.kt2"), lead.getFullPathName());
        EXPECT_EQ (p->getPresetDatabase().size(), 1);
        EXPECT_EQ (getDataDirectory(), home.data().getFullPathName() + "/");
    }
}

TEST (HostileLibrary, WaveFileFarLargerThanAWaveIsRefused)
{
    ScopedHome home;
    const auto round = home.data().getChildFile ("Waves/Round.ktw");
    LibraryFiles::writeWave (round, LibraryFiles::sineCycle (2048, 0.9f));
    const auto huge = sparseFile (home.data().getChildFile ("Waves/Huge.ktw"), {}, 2u << 20);

    auto p = ProcessorTest::make();
    EXPECT_EQ (p->getCustomWaveByName ("Round.ktw").size(), 2048);
    EXPECT_TRUE (p->getCustomWaveByName ("Huge.ktw").isEmpty());
    EXPECT_TRUE (readCustomWaveFile (huge).isEmpty());
    EXPECT_EQ (readCustomWaveFile (round).size(), 2048);
}
