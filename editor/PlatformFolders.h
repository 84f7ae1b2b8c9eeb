#pragma once

#include <juce_core/juce_core.h>

// Folders and files that differ between Windows and the other systems, resolved through JUCE so the
// same code builds and runs everywhere. The Windows names are the deliverables' own; the other
// systems get the nearest equivalent.
namespace PlatformFolders
{
// Windows: the 32-bit program files folder ("Program Files (x86)" on 64-bit Windows). Elsewhere:
// the system's applications folder.
juce::File programFiles32();

// "TQR Orvantine Manual.pdf" in "Brennivale/Orvantine" under programFiles32(), built with child
// paths so the separators are the system's own.
juce::File userManual();
} // namespace PlatformFolders
