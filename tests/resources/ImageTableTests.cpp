// The picture table reader shared by the generator and the plug-in.
#include "resources/ImageTable.h"

#include <gtest/gtest.h>

// Of the eight lines given, the comment, the blank line, "broken" with too few fields and "zero"
// with a zero width are expected to be dropped, leaving mainKnob, browser, about and spinner in
// that order.
TEST (ImageTable, ReadsEntriesSkipsCommentsAndMalformedLinesAndNamesFiles)
{
    const auto entries = ImageTable::parse (
        "# comment | 1 | both | 2 | 2 | x\n"
        "\n"
        "  mainKnob | 46 | both | 46 | 2806 | knob:61 |\n"
        "browser | 10 | dark | 907 | 240 | dark | well:8:8:891:224; format:jpeg\r\n"
        "about | 38 | shared | 907 | 591 | dark | title:ORVANTINE\n"
        "spinner | - | fixed | 128 | 3968 | spinner:31\n"
        "broken | 3 | both\n"
        "zero | 4 | both | 0 | 10 | panel\n");

    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[0].name, "mainKnob");
    EXPECT_EQ (entries[0].slot, 46);
    EXPECT_EQ (entries[0].height, 2806);
    EXPECT_EQ (entries[0].layout, "knob:61");
    EXPECT_TRUE (entries[0].arguments.empty());
    // The spinner line has "-" in its slot column, and it is expected to read as slot -1.
    EXPECT_EQ (entries[3].slot, -1);

    // Expected theme rules: a "both" entry is in white and dark with a theme-prefixed file, a
    // "dark" entry only in dark, a "shared" entry has one unprefixed file, and a "fixed" entry is
    // outside white.
    const struct { size_t entry; const char* theme; bool inTheme; const char* file; } cases[] {
        { 0, "white", true, "white_mainKnob.pix" }, { 0, "dark", true, "dark_mainKnob.pix" },
        { 1, "white", false, "white_browser.pix" }, { 1, "dark", true, "dark_browser.pix" },
        { 2, "dark", true, "about.pix" },           { 3, "white", false, "spinner.pix" },
    };
    for (auto c : cases)
    {
        EXPECT_EQ (entries[c.entry].inTheme (c.theme), c.inTheme) << entries[c.entry].name << " " << c.theme;
        EXPECT_EQ (entries[c.entry].fileName (c.theme), c.file);
    }
    // The browser's last column splits at ";" into two arguments, with the second trimmed of its
    // leading space and of the "\r" before the line end.
    ASSERT_EQ (entries[1].arguments.size(), 2u);
    EXPECT_EQ (entries[1].arguments[1], "format:jpeg");
}
