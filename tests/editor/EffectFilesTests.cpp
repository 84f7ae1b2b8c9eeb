// The FX and MOD menus' files: modulation routings (".orvmod") and effect chains (".oec") saved,
// loaded, reset and refused, checked against an encoder of the test's own.
#include "tests/editor/EditorTestFixture.h"

#include "editor/RoutingAndChainFiles.h"
#include "processor/ParameterIds.h"
#include "tests/processor/LibraryTestUtils.h"

#include <cmath>
#include <cstring>
#include <limits>

using EditorTest::Fixture;

namespace
{
    // Lets queued message-thread work run, such as the editor's deferred updates, before a test
    // reads the processor or the controls.
    void settle() { Gui::pumpFor (20); }

    // Little-endian fields, written by hand.
    struct Bytes
    {
        // The cast keeps the two's-complement bits, so negative values such as -5 are written as
        // they are stored.
        void int32 (int v) { word ((juce::uint32) v); }
        // Copies the float's bit pattern, so NaN and infinities reach the file unchanged.
        void float32 (float f) { juce::uint32 w; std::memcpy (&w, &f, 4); word (w); }
        // Writes the low byte first: 0x01020304 becomes 04 03 02 01.
        void word (juce::uint32 w) { for (int i = 0; i < 4; ++i) data.push_back ((char) ((w >> (8 * i)) & 0xff)); }
        juce::File writeTo (const juce::File& file) const { file.replaceWithData (data.data(), data.size()); return file; }
        std::vector<char> data;
    };

    // The 33 effect parameters in the order of the chain file's values; later tests index into it,
    // with 1 DISTDRIVE, 5 CHRSEL, 23 DELAYSYNC and 24 DELAYTIME.
    const int chainParameters[] {
        ParamId::DISTSEL, ParamId::DISTDRIVE, ParamId::DISTTONE, ParamId::DISTAMT, ParamId::DISTMIX,
        ParamId::CHRSEL, ParamId::CHORUSDEPTH, ParamId::CHORUSRATE, ParamId::CHORUSHP, ParamId::CHORUSMIX,
        ParamId::PHRSEL, ParamId::PHASERDEPTH, ParamId::PHASERRATE, ParamId::PHASERFB, ParamId::PHASERMIX,
        ParamId::EQHFREQ, ParamId::EQHGAIN, ParamId::EQMFREQ, ParamId::EQMGAIN, ParamId::EQLFREQ, ParamId::EQLGAIN,
        ParamId::EQMIX, ParamId::DELAYSEL, ParamId::DELAYSYNC, ParamId::DELAYTIME, ParamId::DELAYFB,
        ParamId::DELAYFILTER, ParamId::DELAYMIX, ParamId::REVSEL, ParamId::REVERBDELAY, ParamId::REVERBSIZE,
        ParamId::REVERBDAMP, ParamId::REVERBMIX,
    };

    // A chain file: order, then FXACTIVE0..5 and the 33 values as given.
    Bytes chainBytes (const int (&order)[6], const float (&active)[6], const std::vector<float>& values)
    {
        Bytes b;
        // Each slot gives an id and an on/off float, so 6 times 8 makes 48 bytes; the 33 values
        // add 132 more, 180 bytes in all. Value i therefore starts at byte 48 + 4i.
        for (int k = 0; k < 6; ++k)
        {
            b.int32 (order[k]);
            b.float32 (active[k]);
        }
        for (auto v : values)
            b.float32 (v);
        return b;
    }

    // The ids the destination selector offers (plain items and sub-menu items).
    std::vector<int> destinationIds (const KesDropdown& box)
    {
        std::vector<int> ids;
        for (auto& item : box.getItems())
        {
            if (item.isSeparator)
                continue;
            // A sub-menu stands for consecutive ids starting at its own id, one for each sub-item.
            if (item.isSubMenu)
                for (int k = 0; k < item.subItems.size(); ++k)
                    ids.push_back (item.id + k);
            else
                ids.push_back (item.id);
        }
        return ids;
    }

    juce::MemoryBlock contentOf (const juce::File& f) { juce::MemoryBlock m; f.loadFileAsData (m); return m; }

    juce::File tempFile (const char* name)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orv-fx-files");
        folder.createDirectory();
        auto f = folder.getChildFile (name);
        // Deleted so that each test starts without a file left over from an earlier run.
        f.deleteFile();
        return f;
    }

    // Values in range for every chain parameter: a fraction of each range.
    float inRange (Fixture& f, int index, float fraction)
    {
        const auto& r = f.processor->parameter (index)->range;
        // Snapping keeps stepped parameters on a legal step, so the value read back equals the
        // value that was set.
        return r.snapToLegalValue (r.start + fraction * (r.end - r.start));
    }
}

//==================================================================================================
TEST (EffectFiles, ARoutingRoundTripRestoresTheRoutesAndShowsThemSilently)
{
    Fixture f;
    auto& e = f.open();
    settle();
    const auto ids = destinationIds (*e.modDestBox[0]);
    ASSERT_GT (ids.size(), 40u);
    // Takes every fifth id starting at index 1; route 7 uses index 36, which is why more than 40
    // ids are required.
    const auto destination = [&ids] (int m) { return ids[(size_t) (1 + 5 * m)]; };
    for (int m = 0; m < 8; ++m)
    {
        // Sources 1 + 5m mod 13 run through 1, 6, 11, 3, 8, 13, 5 and 10, all inside 1 to 13.
        f.set (ParamId::modSource (m), (float) (1 + (m * 5) % 13));
        f.set (ParamId::modRange (m), -0.75f + 0.2f * (float) m);
        f.set (ParamId::modDest (m), (float) destination (m));
    }
    const auto file = tempFile ("routes.orvmod");
    ASSERT_TRUE (e.saveModulationRouting (file));

    // The bytes, by hand.
    Bytes expected;
    for (int m = 0; m < 8; ++m)
    {
        expected.int32 (1 + (m * 5) % 13);
        // Uses the value the processor stored rather than the computed float, so the comparison
        // holds whatever the parameter does to it.
        expected.float32 (f.processor->value (ParamId::modRange (m)));
        expected.int32 (destination (m));
    }
    // Eight routes of source, range and destination at 4 bytes each make 96 bytes.
    EXPECT_EQ (contentOf (file), juce::MemoryBlock (expected.data.data(), expected.data.size()));

    e.resetModulationRouting();
    // Resetting first makes sure the load really has to change the values back.
    EXPECT_EQ (f.processor->value (ParamId::modDest (3)), 1.0f);
    settle();

    std::vector<std::unique_ptr<Gui::ChangeCounter>> counters;
    for (int m = 0; m < 8; ++m)
    {
        counters.push_back (std::make_unique<Gui::ChangeCounter> (*e.modSourceBox[m]));
        counters.push_back (std::make_unique<Gui::ChangeCounter> (*e.modDestBox[m]));
    }
    // Change counters attached before the load must stay at zero: the boxes show the loaded
    // choices without firing their change callbacks.
    ASSERT_TRUE (e.loadModulationRouting (file));
    settle();
    for (int m = 0; m < 8; ++m)
    {
        EXPECT_FLOAT_EQ (f.processor->value (ParamId::modSource (m)), (float) (1 + (m * 5) % 13)) << m;
        EXPECT_NEAR (f.processor->value (ParamId::modRange (m)), -0.75f + 0.2f * (float) m, 1.0e-6f) << m;
        EXPECT_FLOAT_EQ (f.processor->value (ParamId::modDest (m)), (float) destination (m)) << m;
        EXPECT_EQ (e.modSourceBox[m]->getSelectedId(), 1 + (m * 5) % 13) << m;
        EXPECT_EQ (e.modDestBox[m]->getSelectedId(), destination (m)) << m;
    }
    for (auto& c : counters)
        EXPECT_EQ (c->count, 0);
}

TEST (EffectFiles, ALoadedRoutingRepaintsEveryBoxWhoseChoiceChanged)
{
    // Stands in for the box's drawing: a repaint of the box arrives here.
    struct RepaintCount : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { ++count; return true; }
        bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
        void releaseResources() override {}
        int count = 0;
    };

    Fixture f;
    auto& e = f.open();
    settle();
    // After the reset every route has source 1 and destination 1, so the file below differs from
    // it only where the comment says.
    e.resetModulationRouting();
    settle();

    // Routes 0 to 3 change their source, 4 and 5 their destination; 6 and 7 stay as they are.
    const auto ids = destinationIds (*e.modDestBox[0]);
    ASSERT_GT (ids.size(), 5u);
    Bytes routing;
    for (int m = 0; m < 8; ++m)
    {
        routing.int32 (m < 4 ? 2 + m : 1);
        routing.float32 (0.5f);
        routing.int32 (m == 4 || m == 5 ? ids[5] : 1);
    }
    const auto file = routing.writeTo (tempFile ("shown.orvmod"));

    std::vector<RepaintCount*> sources, destinations;
    for (int m = 0; m < 8; ++m)
    {
        sources.push_back (new RepaintCount());
        destinations.push_back (new RepaintCount());
        // A JUCE component owns the cached image it is given, so these raw pointers stay valid
        // only until the image is replaced.
        e.modSourceBox[m]->setCachedComponentImage (sources.back());
        e.modDestBox[m]->setCachedComponentImage (destinations.back());
        // Zeroed after attaching so that only repaints caused by the load are counted.
        sources.back()->count = destinations.back()->count = 0;
    }

    ASSERT_TRUE (e.loadModulationRouting (file));
    for (int m = 0; m < 8; ++m)
    {
        EXPECT_EQ (sources[(size_t) m]->count > 0, m < 4) << "source box " << m;
        EXPECT_EQ (destinations[(size_t) m]->count > 0, m == 4 || m == 5) << "destination box " << m;
        // Detaching deletes each counter, so the counts are read on the lines before.
        e.modSourceBox[m]->setCachedComponentImage (nullptr);
        e.modDestBox[m]->setCachedComponentImage (nullptr);
    }
}

TEST (EffectFiles, ShortAndDamagedRoutingsApplyZerosAndClampedValues)
{
    Fixture f;
    auto& e = f.open();
    settle();
    for (int m = 0; m < 8; ++m)
        f.set (ParamId::modSource (m), 3.0f);

    // 12 bytes: route 0 as given, every other route 0, 0, 0.
    Bytes one;
    one.int32 (4);
    one.float32 (0.5f);
    one.int32 (20);
    ASSERT_TRUE (e.loadModulationRouting (one.writeTo (tempFile ("one.orvmod"))));
    EXPECT_EQ (f.processor->value (ParamId::modSource (0)), 4.0f);
    EXPECT_EQ (f.processor->value (ParamId::modDest (0)), 20.0f);
    for (int m = 1; m < 8; ++m)
    {
        EXPECT_EQ (f.processor->value (ParamId::modSource (m)), 0.0f);
        EXPECT_EQ (f.processor->value (ParamId::modRange (m)), 0.0f);
        EXPECT_EQ (f.processor->value (ParamId::modDest (m)), 0.0f);
    }

    // Out of range and not a number, and bytes beyond the layout.
    Bytes bad;
    for (int m = 0; m < 8; ++m)
    {
        bad.int32 (m == 0 ? 99 : -5);
        bad.float32 (m == 0 ? std::numeric_limits<float>::quiet_NaN() : (m == 1 ? 7.0f : -std::numeric_limits<float>::infinity()));
        bad.int32 (m == 0 ? 100000 : 7);
    }
    // A word past the 96-byte layout, which the reader ignores.
    bad.int32 (12345);
    ASSERT_TRUE (e.loadModulationRouting (bad.writeTo (tempFile ("bad.orvmod"))));
    // 99 is clamped to the top source, 13; NaN becomes 0; destination 100000 is clamped to 400.
    EXPECT_EQ (f.processor->value (ParamId::modSource (0)), 13.0f);
    EXPECT_EQ (f.processor->value (ParamId::modRange (0)), 0.0f);
    EXPECT_EQ (f.processor->value (ParamId::modDest (0)), 400.0f);
    // -5 clamps to 0, a range of 7 clamps to 1, and negative infinity becomes 0.
    EXPECT_EQ (f.processor->value (ParamId::modSource (1)), 0.0f);
    EXPECT_EQ (f.processor->value (ParamId::modRange (1)), 1.0f);
    EXPECT_EQ (f.processor->value (ParamId::modRange (2)), 0.0f);
    EXPECT_EQ (f.processor->value (ParamId::modDest (1)), 7.0f);

    // A folder or a missing file changes nothing.
    EXPECT_FALSE (e.loadModulationRouting (tempFile ("missing.orvmod")));
    EXPECT_FALSE (e.loadModulationRouting (juce::File::getSpecialLocation (juce::File::tempDirectory)));
    // Neither failed load changed the values left by the damaged file.
    EXPECT_EQ (f.processor->value (ParamId::modDest (0)), 400.0f);
}

TEST (EffectFiles, AChainIs180BytesInTheLayoutAndLoadsItsOrderIntoRackAndChain)
{
    Fixture f;
    auto& e = f.open();
    settle();
    std::vector<float> values;
    for (int i = 0; i < 33; ++i)
    {
        // Fractions 0.1 + 0.02i spread the 33 values from 0.1 to 0.74 of each range, so no two
        // fields are likely to be equal.
        f.set (chainParameters[i], inRange (f, chainParameters[i], 0.1f + 0.02f * (float) i));
        values.push_back (f.processor->value (chainParameters[i]));
    }
    f.set (ParamId::fxActive (2), 1.0f);
    f.processor->setEffectOrder (juce::Array<int> { 1, 3, 5, 0, 2, 4 });

    const auto file = tempFile ("mine.oec");
    ASSERT_TRUE (e.saveEffectChain (file));
    // The active flags go with slot positions, so FXACTIVE2 = 1 puts the 1 in the third pair, next
    // to id 5.
    const auto expected = chainBytes ({ 1, 3, 5, 0, 2, 4 }, { 0, 0, 1, 0, 0, 0 }, values);
    EXPECT_EQ (file.getSize(), 180);
    EXPECT_EQ (contentOf (file), juce::MemoryBlock (expected.data.data(), expected.data.size()));

    // Order 5, 4, 3, 2, 1, 0 puts the EQ first in the rack and the chain.
    const auto reversed = chainBytes ({ 5, 4, 3, 2, 1, 0 }, { 1, 1, 1, 1, 1, 1 }, values);
    ASSERT_TRUE (e.loadEffectChain (reversed.writeTo (tempFile ("reversed.oec"))));
    EXPECT_EQ (f.processor->getEffectOrder(), (juce::Array<int> { 5, 4, 3, 2, 1, 0 }));
    EXPECT_EQ (e.effectRack->getOrder(), (juce::Array<int> { 5, 4, 3, 2, 1, 0 }));
    // Panel 5 moves to the first place in the rack, at x = 5.
    EXPECT_EQ (e.effectRack->panels[5]->getX(), 5);
    for (int id = 0; id < 6; ++id)
        EXPECT_TRUE (e.effectRack->onOffButtons[(size_t) id]->getToggleState());

    // Saved again, byte for byte the file that was loaded.
    const auto again = tempFile ("again.oec");
    ASSERT_TRUE (e.saveEffectChain (again));
    // A load followed by a save gives back the same bytes, so the loader keeps every field it
    // read.
    EXPECT_EQ (contentOf (again), juce::MemoryBlock (reversed.data.data(), reversed.data.size()));
}

TEST (EffectFiles, DamagedChainsApplyWhatIsUsableAndKeepTheRest)
{
    struct Case
    {
        const char* what;
        std::function<void (Bytes&)> damage;
        std::function<void (Fixture&, KestraneV2AudioProcessorEditor&)> check;
    };
    const juce::Array<int> current { 2, 0, 1, 5, 3, 4 };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Patches a float into the built bytes at an offset: value i is at 48 + 4i, and slot k's id
    // and flag are at 8k and 8k + 4.
    const auto at = [] (Bytes& b, int offset, float v) { std::memcpy (b.data.data() + offset, &v, 4); };
    const auto atInt = [] (Bytes& b, int offset, int v) { std::memcpy (b.data.data() + offset, &v, 4); };

    const Case cases[] {
        { "NaN values become 0", [&] (Bytes& b) { at (b, 48 + 4 * 1, nan); at (b, 4, nan); },
          [] (Fixture& f, auto&) {
              EXPECT_EQ (f.processor->value (ParamId::DISTDRIVE), 0.0f);
              EXPECT_EQ (f.processor->value (ParamId::fxActive (0)), 0.0f);
          } },
        { "values out of range are clamped", [&] (Bytes& b) { at (b, 48 + 4 * 24, 1.0e9f); at (b, 48, -50.0f); at (b, 12, 7.0f); },
          [] (Fixture& f, auto&) {
              EXPECT_EQ (f.processor->value (ParamId::DELAYTIME), 2000.0f);
              EXPECT_EQ (f.processor->value (ParamId::DISTSEL), 0.0f);
              EXPECT_EQ (f.processor->value (ParamId::fxActive (1)), 1.0f);
          } },
        { "an order that repeats an effect keeps the current one", [&] (Bytes& b) { atInt (b, 8, 0); },
          [&] (Fixture& f, auto& e) {
              EXPECT_EQ (f.processor->getEffectOrder(), current);
              EXPECT_EQ (e.effectRack->getOrder(), current);
              EXPECT_EQ (f.processor->value (ParamId::CHRSEL), 2.0f); // the rest applies
          } },
        { "an order with an unknown id keeps the current one", [&] (Bytes& b) { atInt (b, 40, 6); },
          [&] (Fixture& f, auto& e) {
              EXPECT_EQ (f.processor->getEffectOrder(), current);
              EXPECT_EQ (e.effectRack->getOrder(), current);
          } },
        { "a short file applies zeros", [&] (Bytes& b) { b.data.resize (48 + 4 * 6 + 2); },
          [&] (Fixture& f, auto& e) {
              EXPECT_EQ (f.processor->value (ParamId::CHRSEL), 2.0f);     // value 5 is whole
              EXPECT_EQ (f.processor->value (ParamId::CHORUSDEPTH), 0.0f); // value 6 is cut
              EXPECT_EQ (f.processor->value (ParamId::REVERBMIX), 0.0f);
              EXPECT_EQ (e.effectRack->getOrder(), (juce::Array<int> { 5, 4, 3, 2, 1, 0 }));
          } },
        { "a file of 20 bytes keeps the order (the missing ids are 0)", [&] (Bytes& b) { b.data.resize (20); },
          [&] (Fixture& f, auto&) { EXPECT_EQ (f.processor->getEffectOrder(), current); } },
        { "an oversized file reads its first 180 bytes", [&] (Bytes& b) { b.data.resize (100000, (char) 0x7f); },
          [&] (Fixture& f, auto& e) {
              EXPECT_EQ (e.effectRack->getOrder(), (juce::Array<int> { 5, 4, 3, 2, 1, 0 }));
              EXPECT_EQ (f.processor->value (ParamId::CHRSEL), 2.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Fixture f;
        auto& e = f.open();
        settle();
        // Each case starts from the same order, and refreshAllControls brings the rack into line
        // with it before the load.
        f.processor->setEffectOrder (current);
        e.refreshAllControls();
        std::vector<float> values (33, 0.0f);
        values[5] = 2.0f;  // CHRSEL
        values[1] = 3.0f;  // DISTDRIVE
        values[24] = 300.0f; // DELAYTIME
        // The valid file behind every case: order 5 to 0, only slot 0 on, CHRSEL 2, DISTDRIVE 3
        // and DELAYTIME 300.
        auto bytes = chainBytes ({ 5, 4, 3, 2, 1, 0 }, { 1, 0, 0, 0, 0, 0 }, values);
        c.damage (bytes);
        ASSERT_TRUE (e.loadEffectChain (bytes.writeTo (tempFile ("damaged.oec"))));
        c.check (f, e);
    }
}

TEST (EffectFiles, AFailedSaveKeepsTheOldFile)
{
    Fixture f;
    auto& e = f.open();
    // Writes half the bytes and then reports failure, as a full disk might.
    const FileWriter failing = [] (juce::OutputStream& out, const void* data, size_t size)
    {
        out.write (data, size / 2);
        return false;
    };
    for (const char* name : { "old.oec", "old.orvmod" })
    {
        const auto file = tempFile (name);
        file.replaceWithText ("the old one");
        const bool chain = juce::String (name).endsWith (".oec");
        EXPECT_FALSE (chain ? e.saveEffectChain (file, failing) : e.saveModulationRouting (file, failing));
        // The failed save must leave the old file's contents in place, not half a new file.
        EXPECT_EQ (file.loadFileAsString(), "the old one");
        EXPECT_TRUE (chain ? e.saveEffectChain (file) : e.saveModulationRouting (file));
        // A successful save writes the full layouts: 180 bytes for a chain and 96 for a routing.
        EXPECT_EQ (file.getSize(), chain ? 180 : 96);
    }
}

TEST (EffectFiles, AChainWithSyncOnTurnsTheRackSyncOnAndTimesTheDelayByTheDivision)
{
    Fixture f;
    auto& e = f.open();
    settle();
    ASSERT_TRUE (e.effectRack->syncOffButton->getToggleState());
    std::vector<float> values (33, 0.0f);
    values[23] = 1.0f;   // DELAYSYNC
    values[24] = 700.0f; // DELAYTIME: 0.35 of the travel, label 8 of 0..23
    ASSERT_TRUE (e.loadEffectChain (chainBytes ({ 0, 1, 2, 3, 4, 5 }, { 0, 1, 0, 0, 0, 0 }, values)
                                        .writeTo (tempFile ("sync.oec"))));
    settle();
    EXPECT_TRUE (e.effectRack->syncOnButton->getToggleState());
    const auto division = e.effectRack->delayTimeSlider().getValueText();
    EXPECT_EQ (division, "1/4d");
    // Settings reach the delay only when the processor takes them, so the delay's time is checked
    // after this call.
    f.processor->takeSettingChanges(); // the audio thread's next block start
    // The division's milliseconds pass through a float, so the expected value is rounded the same
    // way.
    EXPECT_EQ (f.processor->stereoDelay.timeMs, (double) (float) f.processor->syncDivisionToMs ("1/4d"));
    EXPECT_EQ (f.processor->value (ParamId::DELAYSYNC), 1.0f);
}

TEST (EffectFiles, TheMenusChooseInThePresetsFolderAndADismissedMenuDoesNothing)
{
    // Points the data directory at a temporary home so that the chooser's starting folder can be
    // checked.
    LibraryTest::ScopedHome home;
    home.data().getChildFile ("presets").createDirectory();
    Fixture f;
    auto& e = f.open();
    settle();
    Gui::FakeDialogs dialogs;

    struct Row { MenuButton* tab; int answer; const char* title; const char* pattern; int flags; };
    const Row rows[] {
        { e.fxTab(), 1, "Load Effect Chain", "*.oec", 5 },
        { e.fxTab(), 2, "Save Effect Chain", "*.oec", 134 },
        { e.modulationTab(), 1, "Load Modulation Routing", "*.orvmod", 5 },
        { e.modulationTab(), 2, "Save Modulation Routing", "*.orvmod", 134 },
    };
    for (const auto& row : rows)
    {
        // In the fake menu, answer 1 is load and answer 2 is save; the title, file pattern, flags
        // and folder each chooser opens with are recorded.
        dialogs.menuAnswer = row.answer;
        Gui::Mouse (*row.tab).rightClick ({ 5.0f, 5.0f });
        settle();
        ASSERT_EQ (dialogs.chooserTitles.size(), 1) << row.title;
        EXPECT_EQ (dialogs.chooserTitles[0], row.title);
        EXPECT_EQ (dialogs.chooserPatterns[0], row.pattern);
        EXPECT_EQ (dialogs.chooserFlags[0], row.flags);
        EXPECT_EQ (dialogs.chooserFolders[0], juce::File (getDataDirectory()).getChildFile ("presets"));
        dialogs.chooserTitles.clear();
        dialogs.chooserPatterns.clear();
        dialogs.chooserFlags.clear();
        dialogs.chooserFolders.clear();
    }

    // Dismissed: no chooser, nothing changes. A reset without "Init.oec" in the library changes nothing.
    f.set (ParamId::CHRSEL, 2.0f);
    f.set (ParamId::modDest (0), 9.0f);
    // Answer 0 dismisses the FX menu; answer 3 is the FX reset, which needs an Init.oec in the
    // library and there is none.
    for (int answer : { 0, 3 })
    {
        dialogs.menuAnswer = answer;
        Gui::Mouse (*e.fxTab()).rightClick ({ 5.0f, 5.0f });
        settle();
    }
    dialogs.menuAnswer = 0;
    Gui::Mouse (*e.modulationTab()).rightClick ({ 5.0f, 5.0f });
    settle();
    EXPECT_TRUE (dialogs.chooserTitles.isEmpty());
    EXPECT_EQ (f.processor->value (ParamId::CHRSEL), 2.0f);
    EXPECT_EQ (f.processor->value (ParamId::modDest (0)), 9.0f);

    // The MOD menu's reset: every route to source 1, range 0, destination 1.
    dialogs.menuAnswer = 3;
    Gui::Mouse (*e.modulationTab()).rightClick ({ 5.0f, 5.0f });
    settle();
    EXPECT_EQ (f.processor->value (ParamId::modDest (0)), 1.0f);
    EXPECT_EQ (e.modDestBox[0]->getSelectedId(), 1);
}

TEST (EffectFiles, ReadersTakeAnyBytes)
{
    // Bytes the writer would never give: the readers stop at their layout and give finite values.
    juce::Random random (3);
    // Sizes sit around the layouts' edges: one route is 12 bytes, a routing is 96 and a chain is
    // 180. The fixed seed makes every run use the same bytes.
    for (int size : { 0, 1, 3, 11, 12, 95, 96, 97, 179, 180, 181, 4096 })
    {
        juce::MemoryBlock bytes ((size_t) size);
        for (size_t i = 0; i < (size_t) size; ++i)
            bytes[i] = (char) random.nextInt (256);
        juce::MemoryInputStream a (bytes, false), b (bytes, false);
        const auto chain = ChainFile::read (a);
        for (auto v : chain.values)
            EXPECT_TRUE (std::isfinite (v));
        const auto routes = RoutingFile::read (b);
        for (auto& r : routes)
            EXPECT_TRUE (std::isfinite (r.range));

        // What was read, written and read again, is the same.
        const auto written = ChainFile::write (chain);
        juce::MemoryInputStream c (written, false);
        // A chain read from any bytes survives a write and a second read unchanged, and every
        // write is exactly 180 bytes.
        EXPECT_TRUE (ChainFile::read (c) == chain);
        EXPECT_EQ (written.getSize(), 180u);
    }
}
