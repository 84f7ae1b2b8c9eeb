/*
 * Resolves the program files folder per system through JUCE special locations, and builds the
 * manual's path under it.
 */
#include "editor/PlatformFolders.h"

namespace PlatformFolders
{
juce::File programFiles32()
{
   #if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectoryX86);
   #else
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
   #endif
}

juce::File userManual()
{
    return programFiles32().getChildFile ("Brennivale").getChildFile ("Orvantine").getChildFile ("TQR Orvantine Manual.pdf");
}
} // namespace PlatformFolders
