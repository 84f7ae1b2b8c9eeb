#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// A temporary home folder for a benchmark (HOME points at it while it exists), so that no
// benchmark reads or writes the user's own library.
struct BenchHome
{
    explicit BenchHome (const char* purpose)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile (juce::String ("orvantine-bench-") + purpose + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~BenchHome() { folder.deleteRecursively(); }

    juce::File data() const { return folder.getChildFile ("Documents/Brennivale/Orvantine/data"); }

    juce::File folder;
};

// The factory library that the build generates.
inline juce::File benchFactoryLibrary() { return juce::File (ORV_FACTORY_DIR); }

inline void installFactory (const BenchHome& home)
{
    benchFactoryLibrary().copyDirectoryTo (home.data());
}
