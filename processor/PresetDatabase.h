#pragma once

#include "engine/RankedLock.h"

#include <juce_core/juce_core.h>
#include <functional>

// Replaces presetdb.kt in the settings folder with `text` (UTF-8, line ends as JUCE's text
// writer puts them), safely: the old file stays until the new one is complete. False on failure.
bool writePresetDatabaseFile (const juce::String& text);

// The preset database: a JSON array of [preset name, tags text] pairs, mirrored in presetdb.kt.
// Entries are never removed. Changes are made on a copy that is swapped in under a short lock,
// so readers on other threads never see a half-edited database.
class PresetDatabase
{
public:
    // A presetdb.kt that could not be used: why, and where it went (an empty File when it could
    // not be moved and was left as it is). No reason: nothing to tell.
    struct SetAside
    {
        juce::String reason;
        juce::File file, backup;
    };

    // Brings the database and presetdb.kt in line with the presets of the library. A file that
    // does not read whole is read again after a moment (another program may be rewriting it in
    // place) before it is set aside for a new one.
    SetAside update (const juce::StringArray& presetFiles);

    // How many times a file that does not read whole is read again, and the moment waited before
    // each (tests replace the wait by what they need to happen meanwhile). Short: an instance that
    // starts may read it on the message thread.
    static constexpr int maxRereads = 4;
    void setRereadPause (std::function<void()> pause) { rereadPause = std::move (pause); }

    juce::StringArray getTags (const juce::String& presetName) const;

    // Adds `tags` to (or removes `tagToRemove` from) one entry, or with `categoryList` set every
    // entry ("all") or the presets of one folder; then rewrites presetdb.kt.
    void editTags (const juce::String& name, const juce::String& tags, bool categoryList,
                   const juce::String& tagToRemove, const juce::StringArray& presetFiles);

    // The database as it is now (a private copy).
    juce::var snapshot() const;

    // Parses presetdb.kt text; anything but a JSON array (or nesting deeper than the format
    // has) gives a void var.
    static juce::var parse (const juce::String& text);
    static juce::var parse (const void* data, size_t numBytes); // also refuses text that is not UTF-8

private:
    juce::var current() const;
    void publish (juce::var database);
    juce::var read (const juce::File& file, juce::String& reason) const;

    std::function<void()> rereadPause = [] { juce::Thread::sleep (20); };

    RankedLock lock { LockRank::presetDatabase, "the preset database's lock" };       // guards `database` only, briefly
    RankedLock editLock { LockRank::presetDatabaseEdit, "the preset database's edit lock" }; // serialises the writers
    juce::var database;
};
