/*
 * Checks how the user manual's path is built: a fixed PDF name inside two named folders that sit
 * directly under the folder programFiles32 returns, written as an absolute path with single
 * separators.
 */
#include <gtest/gtest.h>
#include "editor/PlatformFolders.h"

TEST (PlatformFolders, ManualLiesInTheVendorFolderUnderTheProgramFolder)
{
    const auto manual = PlatformFolders::userManual();
    EXPECT_EQ (manual.getFileName(), "TQR Orvantine Manual.pdf");
    EXPECT_EQ (manual.getParentDirectory().getFileName(), "Orvantine");
    EXPECT_EQ (manual.getParentDirectory().getParentDirectory().getFileName(), "Brennivale");
    EXPECT_EQ (manual.getParentDirectory().getParentDirectory().getParentDirectory(), PlatformFolders::programFiles32());
    // One separator between the parts, never a doubled one.
    EXPECT_FALSE (manual.getFullPathName().contains ("//"));
    EXPECT_TRUE (juce::File::isAbsolutePath (manual.getFullPathName()));
}
