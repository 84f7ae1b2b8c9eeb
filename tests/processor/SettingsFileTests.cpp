// Settings files that other programs touch: a preset database rewritten in place while an
// instance starts, one that cannot be used (set aside and told), and settings files that are
// links or have permissions of their own. Every test runs in a HOME of its own.
#include "processor/PresetDatabase.h"
#include "processor/SettingsFolder.h"
#include "tests/processor/LibraryTestUtils.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using LibraryTest::ScopedHome;
namespace fs = std::filesystem;

namespace
{
    // Three entries, each a name with comma-joined tags. The third name is not plain ASCII, so a
    // cut inside its bytes leaves a partial UTF-8 sequence for the reread cases below.
    const juce::String taggedDatabase = juce::CharPointer_UTF8 ("[[\"Lead\", \"warm,soft\"], [\"Pad\", \"air\"], [\"B\xc3\xa4ss\", \"low\"]]");

    // As a program that rewrites a file in place leaves it: the same file, cut and written anew.
    void rewriteInPlace (const juce::File& file, const std::string& bytes, size_t length)
    {
        // A fresh HOME may not have the settings folder yet. Opening with trunc then writes into
        // that same file, so a reader sees it shrink and refill rather than a new file swapped in.
        file.getParentDirectory().createDirectory();
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        // length may be less than bytes.size(). With 0 the file is left empty, and the cases below
        // pass cut points to stand for a rewrite caught halfway.
        out.write (bytes.data(), (std::streamsize) length);
        // In a void helper, ASSERT_TRUE ends only this helper, not the calling test, though the
        // failure is still recorded.
        ASSERT_TRUE (out.good());
    }

    // Puts one preset file per name into the HOME's data folder and returns their full paths. This
    // list is what PresetDatabase::update is given, and its names match the entries in
    // taggedDatabase.
    juce::StringArray taggedPresets (const ScopedHome& home)
    {
        juce::StringArray files;
        for (const auto* name : { "Lead.kt2", "Pad.kt2", "B\xc3\xa4ss.kt2" })
            files.add (ScopedHome::put (home.data(), juce::CharPointer_UTF8 (name)).getFullPathName());
        return files;
    }

    juce::String databaseTags (const PresetDatabase& database, const char* name)
    {
        // Joining the tag array with commas makes it comparable with the comma-joined text in
        // taggedDatabase. A name with no tags joins to an empty string.
        return database.getTags (juce::CharPointer_UTF8 (name)).joinIntoString (",");
    }

    bool isLink (const juce::File& file)
    {
        std::error_code error;
        // symlink_status looks at the link itself instead of following it. With the error_code
        // overload, a missing path gives false rather than throwing.
        return fs::is_symlink (fs::symlink_status (file.getFullPathName().toStdString(), error));
    }

    mode_t permissionsOf (const juce::File& file)
    {
        struct stat s {};
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits. stat follows links, so a link reports its target's mode. A failed stat
        // gives all bits set, which no mode used here equals.
        return stat (file.getFullPathName().toRawUTF8(), &s) == 0 ? (s.st_mode & 07777) : (mode_t) -1;
    }

    void makeLink (const juce::String& target, const juce::File& link)
    {
        link.getParentDirectory().createDirectory();
        // symlink stores the target string as given, so a relative target resolves from the link's
        // own folder, not from the working directory.
        ASSERT_EQ (symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0) << link.getFullPathName();
    }
}

//==================================================================================================
TEST (PresetDatabaseReread, AFileRewrittenInPlaceIsReadWholeWithItsTags)
{
    // What another program's rewrite in place leaves for a moment: nothing yet, part of the text,
    // part of a character. Whole again after `pauses` of the reader's waits.
    const auto whole = taggedDatabase.toStdString();
    // Each case gives where the file is cut before the load and on which pause the rewrite
    // completes. With find ("]") + 1 the file ends just after the first entry's bracket, and the
    // whole text appears only on the last pause the reader allows, so success there shows that the
    // final reread still counts.
    const struct { const char* what; size_t length; int pauses; } cases[] = {
        { "cut to nothing", 0, 1 },
        { "cut inside an entry", 20, 1 },
        { "cut inside a character", whole.find ("\xa4"), 2 },
        { "cut after an entry", whole.find ("]") + 1, PresetDatabase::maxRereads },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a fresh HOME, so a backup or database left by one case cannot affect the
        // next.
        ScopedHome home;
        const auto presets = taggedPresets (home);
        const auto file = home.settings().getChildFile ("presetdb.kt");
        rewriteInPlace (file, whole, c.length);

        PresetDatabase database;
        int pauses = 0;
        // The callback runs at each wait between reads. On the chosen pause it completes the
        // rewrite, so the read after it sees the whole file, and the counter records how many
        // waits the reader made.
        database.setRereadPause ([&]
        {
            if (++pauses == c.pauses)
                rewriteInPlace (file, whole, whole.size());
        });

        const auto setAside = database.update (presets);
        // The reader must stop once the content is whole. For example, "cut inside a character"
        // completes on pause 2, so after one wait the file is still cut and a second wait is
        // needed, but never a third.
        EXPECT_EQ (pauses, c.pauses) << "read again until whole, no further";
        EXPECT_TRUE (setAside.reason.isEmpty()) << setAside.reason;
        EXPECT_EQ (databaseTags (database, "Lead"), "warm,soft");
        EXPECT_EQ (databaseTags (database, "B\xc3\xa4ss"), "low");
        EXPECT_EQ (database.snapshot().size(), 3);
        // The pattern also matches presetdb.kt.bak, so a count of 1 shows no backup was made.
        EXPECT_EQ (home.settings().findChildFiles (juce::File::findFiles, false, "presetdb*").size(), 1) << "nothing set aside";
        // The file still parses to three entries after update, so the load did not overwrite it
        // with less.
        EXPECT_EQ (PresetDatabase::parse (file.loadFileAsString()).size(), 3);
    }
}

TEST (PresetDatabaseReread, AFileThatStaysDamagedIsSetAsideAfterABoundedNumberOfReads)
{
    ScopedHome home;
    const auto presets = taggedPresets (home);
    const auto file = home.settings().getChildFile ("presetdb.kt");
    // A 30-character prefix of the full text. Nothing rewrites it, so every reread sees the same
    // damaged content.
    const auto cut = taggedDatabase.substring (0, 30);
    ASSERT_TRUE (file.replaceWithText (cut));

    PresetDatabase database;
    int pauses = 0;
    // This callback only counts; it never repairs the file.
    database.setRereadPause ([&pauses] { ++pauses; });

    const auto setAside = database.update (presets);
    // The reader gives up after exactly maxRereads waits, which bounds how long a damaged file can
    // delay the load.
    EXPECT_EQ (pauses, PresetDatabase::maxRereads);
    EXPECT_EQ (setAside.reason, "it is damaged");
    EXPECT_EQ (setAside.file, file);
    // The backup sits in the same folder, named after the database with .bak appended.
    EXPECT_EQ (setAside.backup, home.settings().getChildFile ("presetdb.kt.bak"));
    // The backup holds the damaged bytes unchanged.
    EXPECT_EQ (setAside.backup.loadFileAsString(), cut);
    // All three presets are still listed, but their tags start empty.
    EXPECT_EQ (database.snapshot().size(), 3);
    EXPECT_TRUE (databaseTags (database, "Lead").isEmpty());

    // A whole file is read once, with no wait.
    pauses = 0;
    // After the set-aside the database file is whole again, so this update reads it without
    // calling the pause.
    EXPECT_TRUE (database.update (presets).reason.isEmpty());
    EXPECT_EQ (pauses, 0);
}

TEST (PresetDatabaseReread, ADatabaseSetAsideIsToldWithWhereItWent)
{
    const struct { const char* what; std::function<void (const juce::File&)> make; const char* why; } cases[] = {
        { "damaged", [] (const juce::File& f) { f.replaceWithText ("[[\"Lead\", \"warm"); }, "it is damaged" },
        { "not UTF-8", [] (const juce::File& f) { f.replaceWithData ("[[\"Lead\", \"\xff\"]]", 14); }, "it is damaged" },
        { "over the size cap", [] (const juce::File& f)
          {
              f.replaceWithText ("[[\"Lead\", \"warm\"]]");
              // resize_file pads with zero bytes up to 5 << 20 bytes, which is 5 MiB and over the
              // 4 MB cap, while the start stays valid text.
              fs::resize_file (f.getFullPathName().toStdString(), 5u << 20);
          }, "it is larger than 4 MB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedHome home;
        ScopedHome::put (home.data(), "Lead.kt2");
        const auto file = home.settings().getChildFile ("presetdb.kt");
        c.make (file);
        // The size is taken before the processor exists, because making the processor is what sets
        // the file aside.
        const auto oldSize = file.getSize();

        auto p = ProcessorTest::make();
        const auto backup = home.settings().getChildFile ("presetdb.kt.bak");
        // The backup has the refused file's full size, so even the oversized case is copied whole,
        // not cut at the cap.
        EXPECT_EQ (backup.getSize(), oldSize);
        // A new database has replaced the old one, with one entry for the single preset put in the
        // data folder.
        EXPECT_EQ (PresetDatabase::parse (file.loadFileAsString()).size(), 1);

        const auto notices = p->takeLibraryNotices();
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices[0].title, "Preset tags set aside");
        // This is an exact match on the file path, the case's reason and the backup path, so any
        // change of wording must be made here too.
        EXPECT_EQ (notices[0].message, "'" + file.getFullPathName() + "' was set aside: " + c.why + ". It is kept as '"
                                           + backup.getFullPathName() + "', and the presets' tags start anew.");
        EXPECT_TRUE (p->takeLibraryNotices().empty()) << "told once";

        // The next instance reads the new database: nothing more to tell.
        EXPECT_TRUE (ProcessorTest::make()->takeLibraryNotices().empty());
    }
}

TEST (PresetDatabaseReread, ALinkedDatabaseIsSetAsideBesideTheFileItNamesAndStaysALink)
{
    ScopedHome home;
    ScopedHome::put (home.data(), "Lead.kt2");
    // The real file lives outside the settings folder and holds a damaged database.
    const auto target = ScopedHome::put (home.home.getChildFile ("synced"), "tags.json", "[[\"Lead\", \"warm");
    const auto file = home.settings().getChildFile ("presetdb.kt");
    // The relative target climbs from the settings folder back to HOME and then into synced. It
    // resolves only while settings() lies three folders below HOME.
    makeLink ("../../../synced/tags.json", file);

    auto p = ProcessorTest::make();
    // The backup is placed beside the file the link names, and named after it, not after the link.
    const auto backup = target.getSiblingFile ("tags.json.bak");
    EXPECT_EQ (backup.loadFileAsString(), "[[\"Lead\", \"warm");
    // The link itself is kept, and the new database is written through it into the target, which
    // then parses to one entry.
    EXPECT_TRUE (isLink (file));
    EXPECT_EQ (PresetDatabase::parse (target.loadFileAsString()).size(), 1);

    const auto notices = p->takeLibraryNotices();
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_TRUE (notices[0].message.contains ("It is kept as '" + backup.getFullPathName() + "'")) << notices[0].message;
}

//==================================================================================================
TEST (SafeWrite, ALinkIsWrittenThroughToItsTargetAndStaysALink)
{
    // Link shapes, from the name written to the file that gets the bytes.
    const struct { const char* what; const char* link; const char* target; } cases[] = {
        { "absolute", "", "elsewhere/a.kt" },
        { "relative", "../elsewhere/a.kt", "elsewhere/a.kt" },
        { "through a linked folder", "../linked/a.kt", "elsewhere/a.kt" },
        { "a link to a link", "second.kt", "elsewhere/a.kt" },
        { "dangling: the target is made", "../elsewhere/new.kt", "elsewhere/new.kt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedHome home;
        // This settings folder is HOME/settings, created as a side effect of the makeLink calls
        // below.
        const auto settings = home.home.getChildFile ("settings"), name = settings.getChildFile ("config.kt");
        const auto target = home.home.getChildFile (c.target);
        // elsewhere/a.kt exists with old content in every case. new.kt never exists beforehand, so
        // the dangling case must create it.
        ScopedHome::put (home.home.getChildFile ("elsewhere"), "a.kt", "old");
        // linked is a link to the elsewhere folder, used by the "through a linked folder" case.
        makeLink (home.home.getChildFile ("elsewhere").getFullPathName(), home.home.getChildFile ("linked"));
        // second.kt chains to a.kt for the "link to a link" case. It is also one of the two files
        // counted in settings afterwards.
        makeLink ("../elsewhere/a.kt", settings.getChildFile ("second.kt"));
        // An empty link string in a case stands for an absolute link to the target's full path.
        makeLink (juce::String (c.link).isEmpty() ? target.getFullPathName() : juce::String (c.link), name);

        // The second write shows that the first did not replace the link with a plain file.
        for (const char* content : { "THEME=DARK", "THEME=WHITE" })
        {
            EXPECT_TRUE (writeFileSafely (name, content, std::strlen (content), false));
            EXPECT_TRUE (isLink (name));
            EXPECT_EQ (target.loadFileAsString(), content);
        }
        // Only config.kt and second.kt are expected in settings, so a leftover temporary would
        // raise the count above 2.
        EXPECT_EQ (settings.findChildFiles (juce::File::findFiles, false, "*").size(), 2) << "no temporary left";
        // In the dangling case new.kt joins a.kt in elsewhere, giving 2; in every other case only
        // a.kt is there.
        EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(),
                   juce::String (c.target).contains ("new") ? 2 : 1) << "no temporary left";
    }

    // A loop of links names no file: refused, nothing written.
    ScopedHome home;
    const auto one = home.home.getChildFile ("one.kt"), two = home.home.getChildFile ("two.kt");
    // Each link names the other, so resolving never reaches a real file. The write must fail and
    // leave both links as they were.
    makeLink ("two.kt", one);
    makeLink ("one.kt", two);
    EXPECT_FALSE (writeFileSafely (one, "x", 1, false));
    EXPECT_TRUE (isLink (one) && isLink (two));
}

TEST (SafeWrite, AFilesPermissionsAreKept)
{
    ScopedHome home;
    // 0400 and 0200 leave the owner without write or without read permission, and the write must
    // still succeed and keep that exact mode.
    for (const mode_t mode : { 0600, 0640, 0664, 0755, 0400, 0200 })
    {
        SCOPED_TRACE (mode);
        // The file is created anew each round with new content, and then given the mode under
        // test.
        const auto target = ScopedHome::put (home.home, "kept.kt", "old");
        ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), mode), 0);
        EXPECT_TRUE (writeFileSafely (target, "new", 3, false));
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (permissionsOf (target), mode);
        // The file is removed so that the next mode starts from a new file.
        target.deleteFile();
    }
}

TEST (SafeWrite, TheProcessorsSettingsFilesStayLinksAndKeepTheirPermissions)
{
    ScopedHome home;
    // Two presets are put, so there is a Pad whose tags can be edited.
    ScopedHome::putAll (home.data(), { "Lead.kt2", "Pad.kt2" });
    const auto synced = home.home.getChildFile ("synced");

    for (const auto* name : { "preset.kt", "presetdb.kt" })
    {
        // Both settings files start as an empty JSON array in synced, with mode 0600, and are
        // reached from settings through absolute links.
        const auto target = ScopedHome::put (synced, name, "[]");
        ASSERT_EQ (chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
        makeLink (target.getFullPathName(), home.settings().getChildFile (name));
    }

    auto p = ProcessorTest::make();
    // The test expects this one tag edit to rewrite both linked files.
    p->editPresetTags ("Pad", "air", false, {});

    for (const auto* name : { "preset.kt", "presetdb.kt" })
    {
        SCOPED_TRACE (name);
        const auto target = synced.getChildFile (name);
        EXPECT_TRUE (isLink (home.settings().getChildFile (name)));
        // The file is longer than the two-byte "[]" it started with.
        EXPECT_GT (target.getSize(), 2) << "the new content went to the file linked to";
        EXPECT_EQ (permissionsOf (target), (mode_t) 0600);
    }
    // The second entry's second field is expected to hold the edited tag text.
    EXPECT_EQ (PresetDatabase::parse (synced.getChildFile ("presetdb.kt").loadFileAsString())[1][1].toString(), "air");
    // No notice is given, because the linked, well-formed files were read and not set aside.
    EXPECT_TRUE (p->takeLibraryNotices().empty());
}
