#pragma once

#include "engine/RankedLock.h"

#include <juce_core/juce_core.h>

// Replaces presetdb.kt in the settings folder with `text` (UTF-8, line ends as JUCE's text
// writer puts them), safely: the old file stays until the new one is complete. False on failure.
bool writePresetDatabaseFile (const juce::String& text);

// The preset database: a JSON array of [preset name, tags text] pairs, mirrored in presetdb.kt.
// Entries are never removed. Changes are made on a copy that is swapped in under a short lock,
// so readers on other threads never see a half-edited database.
class PresetDatabase
{
public:
    // Brings the database and presetdb.kt in line with the presets of the library.
    void update (const juce::StringArray& presetFiles);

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

    RankedLock lock { LockRank::presetDatabase, "the preset database's lock" };       // guards `database` only, briefly
    RankedLock editLock { LockRank::presetDatabaseEdit, "the preset database's edit lock" }; // serialises the writers
    juce::var database;
};
