#pragma once

#include "processor/SettingsFolder.h"

#include <juce_core/juce_core.h>
#include <cstdlib>
#include <initializer_list>

namespace LibraryTest
{
    // Points HOME at a fresh temporary folder for one test (the settings folder follows it) and
    // puts the previous HOME back afterwards.
    struct ScopedHome
    {
        ScopedHome()
            : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : ""),
              home (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("orvantine-home-" + juce::Uuid().toString()))
        {
            home.createDirectory();
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedHome()
        {
            setenv ("HOME", previous.toRawUTF8(), 1);
            home.deleteRecursively (false);
        }

        juce::File settings() const { return juce::File (getSettingsFolderPath()); }
        juce::File data() const { return settings().getChildFile ("data"); }

        // Creates a file (and its folders) under `folder`.
        static juce::File put (const juce::File& folder, const juce::String& relativePath, const juce::String& content = "x")
        {
            const auto file = folder.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            file.replaceWithText (content);
            return file;
        }

        static void putAll (const juce::File& folder, std::initializer_list<const char*> relativePaths)
        {
            for (const auto* path : relativePaths)
                put (folder, path);
        }

        juce::String previous;
        juce::File home;
    };
}
