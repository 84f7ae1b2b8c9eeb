#include "processor/PresetDatabase.h"
#include "processor/LibraryIndex.h"
#include "processor/SettingsFolder.h"
#include "engine/RegularFile.h"

#include <unordered_set>

namespace
{
    // The file's format nests two levels and holds no numbers. Far deeper nesting (the JSON parser
    // recurses) and digit runs longer than an int holds (its number readers overflow) are
    // damage, refused before parsing.
    constexpr int maxNesting = 16;
    constexpr int maxDigits = 9;

    // An entry takes some 50 bytes, so this is some 80,000 presets, far beyond any real library
    // (whose walk stops at 20,000 entries); a larger file is damage and is kept aside like one,
    // without being read.
    constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

    // Walks the text the way the parser tokenises it: strings open with either quote, and a minus
    // outside a string makes the parser take the next non-blank character as a digit, whatever it
    // is (so `-"` starts no string). Inside an object the parser compares the values of repeated
    // keys, which reads strings as numbers: there digit runs in strings count too (a \u escape
    // may decode to a digit, so it counts as one).
    bool unsafeForJsonParser (const juce::String& text)
    {
        int depth = 0, objects = 0, digits = 0;
        juce::juce_wchar quote = 0;
        bool escaped = false;

        const auto countDigit = [&digits] (bool isDigit) { digits = isDigit ? digits + 1 : 0; return digits > maxDigits; };

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote != 0)
            {
                bool digit = juce::CharacterFunctions::isDigit (c);
                if (escaped)             { escaped = false; digit = c == 'u'; }
                else if (c == '\\')     { escaped = true; continue; }
                else if (c == quote)     { quote = 0; digit = false; }

                if (countDigit (objects > 0 && digit))
                    return true;
                continue;
            }

            if (c == '-')
            {
                do { ++p; } while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p));
                if (p.isEmpty())
                    break;
                digits = 1;
                continue;
            }

            if (countDigit (juce::CharacterFunctions::isDigit (c)))
                return true;

            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '[' || c == '{')
            {
                objects += c == '{' ? 1 : 0;
                if (++depth > maxNesting)
                    return true;
            }
            else if (c == ']' || c == '}')
            {
                objects -= c == '}' ? 1 : 0;
                --depth;
            }
        }

        return false;
    }

    juce::var deepCopy (const juce::var& v)
    {
        if (const auto* array = v.getArray())
        {
            juce::Array<juce::var> copy;
            for (const auto& element : *array)
                copy.add (deepCopy (element));
            return copy;
        }

        return v;
    }

    bool isEntry (const juce::var& entry)
    {
        return entry.isArray() && entry.size() >= 2;
    }

    juce::var* findEntry (juce::var& database, const juce::String& name)
    {
        if (auto* array = database.getArray())
            for (auto& entry : *array)
                if (isEntry (entry) && entry[0].toString().equalsIgnoreCase (name))
                    return &entry;

        return nullptr;
    }

    // Names compare ignoring case, as findEntry compares them; a set keeps a large library from
    // costing a search of the whole database per preset.
    juce::String nameKey (const juce::String& name)
    {
        return name.toUpperCase();
    }

    void appendMissing (juce::var& database, const juce::StringArray& presetFiles)
    {
        std::unordered_set<juce::String> names;
        if (const auto* array = database.getArray())
            for (const auto& entry : *array)
                if (isEntry (entry))
                    names.insert (nameKey (entry[0].toString()));

        for (const auto& preset : presetFiles)
        {
            const auto name = LibraryPath::nameWithoutExtension (preset);
            if (names.insert (nameKey (name)).second)
            {
                juce::Array<juce::var> entry;
                entry.add (name, juce::String());
                database.append (entry);
            }
        }
    }

    void editEntry (juce::var& entry, const juce::String& tags, const juce::String& tagToRemove)
    {
        juce::StringArray list;
        list.addTokens (entry[1].toString(), ",", "");

        if (tagToRemove.isNotEmpty())
        {
            for (int i = list.size(); --i >= 0;)
                if (list[i].equalsIgnoreCase (tagToRemove))
                    list.remove (i);
        }
        else
        {
            list.addTokens (tags, ",", "");
        }

        list.removeDuplicates (true);
        entry.getArray()->set (1, list.joinIntoString (","));
    }

    bool writeDatabase (const juce::var& database)
    {
        return writePresetDatabaseFile (juce::JSON::toString (database));
    }
}

bool writePresetDatabaseFile (const juce::String& text)
{
    // The same bytes File::replaceWithText writes: UTF-8, no byte-order mark.
    juce::MemoryOutputStream bytes;
    bytes.writeText (text, false, false, "\r\n");
    return writeFileSafely (getSettingsFile ("presetdb.kt"), bytes.getData(), bytes.getDataSize());
}

juce::var PresetDatabase::parse (const juce::String& text)
{
    if (unsafeForJsonParser (text))
        return {};

    auto parsed = juce::JSON::parse (text);
    return parsed.isArray() ? parsed : juce::var();
}

juce::var PresetDatabase::parse (const void* data, size_t numBytes)
{
    return parse (textFromBytes (data, numBytes));
}

juce::var PresetDatabase::current() const
{
    const RankedLock::ScopedLockType guard (lock);
    return database;
}

void PresetDatabase::publish (juce::var newDatabase)
{
    const RankedLock::ScopedLockType guard (lock);
    database = std::move (newDatabase);
}

juce::var PresetDatabase::snapshot() const
{
    return deepCopy (current());
}

juce::var PresetDatabase::read (const juce::File& file, juce::String& reason) const
{
    for (int reread = 0;; ++reread)
    {
        // Never read: no rewrite makes a database this large.
        if (file.getSize() > maxFileBytes)
        {
            reason = "it is larger than " + juce::String (maxFileBytes / (1024 * 1024)) + " MB";
            return {};
        }

        juce::MemoryBlock bytes;
        const bool wasRead = loadFileUpTo (file, maxFileBytes, bytes);
        auto parsed = wasRead ? parse (bytes.getData(), bytes.getSize()) : juce::var();
        if (parsed.isArray())
        {
            reason = {};
            return parsed;
        }

        // An empty file holds nothing to keep; it may still be one that a writer has just cut to
        // nothing, so it is read again too.
        reason = ! wasRead ? "it could not be read" : bytes.isEmpty() ? juce::String() : "it is damaged";
        if (reread == maxRereads)
            return {};

        rereadPause();
    }
}

PresetDatabase::SetAside PresetDatabase::update (const juce::StringArray& presetFiles)
{
    const RankedLock::ScopedLockType edit (editLock);
    const auto file = getSettingsFile ("presetdb.kt");
    juce::var updated;
    SetAside setAside;

    // Anything but a file under that name (a folder, a pipe) counts as no file, and the write
    // leaves it alone: the database then lives in memory only.
    if (! isRegularFile (file))
    {
        updated = deepCopy (current());
        if (! updated.isArray())
            updated = juce::Array<juce::var>();

        appendMissing (updated, presetFiles);
        if (! presetFiles.isEmpty())
            writeDatabase (updated);
    }
    else
    {
        updated = read (file, setAside.reason);
        if (! updated.isArray())
            updated = juce::Array<juce::var>();

        if (! presetFiles.isEmpty())
        {
            // Every preset without an entry gets one, whatever the counts say.
            appendMissing (updated, presetFiles);

            // A file that does not parse may still hold the user's tags: it is kept aside by
            // renaming it (a copy of a huge file would cost its size in time and disk), and
            // replaced only when that worked. Behind a link it is the file linked to that goes
            // aside, beside itself, and the link then names the new one.
            if (setAside.reason.isNotEmpty())
            {
                const auto damaged = followLinks (file);
                const auto backup = damaged.getSiblingFile (damaged.getFileName() + ".bak").getNonexistentSibling();
                setAside.file = file;
                if (damaged != juce::File() && damaged.moveFileTo (backup))
                    setAside.backup = backup;
            }

            if (setAside.reason.isEmpty() || setAside.backup != juce::File())
                writeDatabase (updated);
        }
        else
        {
            // Nothing is set aside or written without presets.
            setAside.reason = {};
        }
    }

    publish (std::move (updated));
    return setAside;
}

juce::StringArray PresetDatabase::getTags (const juce::String& presetName) const
{
    auto database = current();
    juce::StringArray tags;

    if (const auto* entry = findEntry (database, presetName))
        tags.addTokens ((*entry)[1].toString(), ",", "");

    return tags;
}

void PresetDatabase::editTags (const juce::String& name, const juce::String& tags, bool categoryList,
                               const juce::String& tagToRemove, const juce::StringArray& presetFiles)
{
    const RankedLock::ScopedLockType edit (editLock);
    auto edited = deepCopy (current());

    if (categoryList && name.equalsIgnoreCase ("all"))
    {
        if (auto* array = edited.getArray())
            for (auto& entry : *array)
                if (isEntry (entry))
                    editEntry (entry, tags, tagToRemove);
    }
    else if (categoryList)
    {
        for (const auto& preset : presetFiles)
            if (LibraryPath::folderName (preset).equalsIgnoreCase (name))
                if (auto* entry = findEntry (edited, LibraryPath::nameWithoutExtension (preset)))
                    editEntry (*entry, tags, tagToRemove);
    }
    else if (auto* entry = findEntry (edited, name))
    {
        editEntry (*entry, tags, tagToRemove);
    }

    writeDatabase (edited);
    publish (std::move (edited));
}
