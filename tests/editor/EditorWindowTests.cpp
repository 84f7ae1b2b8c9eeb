/*
 * Checks the plugin editor's window against a snapshot of what it paints. Each test builds a
 * Fixture, sets up the processor's theme images, page selections or parameter values, and opens
 * the editor. It then compares single pixels of the snapshot with cells of the theme pictures.
 * Where a knob draws a filmstrip, knobFrameColour finds the frame for the knob's value. The last
 * test writes parameters from another thread and then checks that the knobs catch up on their
 * timer without reporting back to the host.
 */
#include "tests/editor/EditorTestFixture.h"

#include "processor/ParameterIds.h"
#include "resources/ThemeImageSet.h"
#include "controls/ParameterAccess.h"

#include <thread>

using EditorTest::Fixture;

namespace
{
    // Gives the colour at the centre of a knob's frame in a vertical filmstrip of 61 frames, one
    // every getHeight() / 61 rows; for example, value 0.5 gives frame 30, so the pixel is at
    // (frameSize / 2, 30 * pitch + frameSize / 2).
    juce::Colour knobFrameColour (const juce::Image& strip, double value, int frameSize)
    {
        // Truncates rather than rounds, so 0.999 gives frame 59 and only 1.0 reaches frame 60, the
        // last.
        const int frame = (int) (value * 60.0);
        return strip.getPixelAt (frameSize / 2, frame * (strip.getHeight() / 61) + frameSize / 2);
    }
}

TEST (EditorWindow, OpensAtTheBackgroundSizeLessTheHiddenRows)
{
    Fixture f;
    auto& editor = f.open();
    EXPECT_EQ (editor.getWidth(), 907);
    EXPECT_EQ (editor.getHeight(), 568);
    f.close();

    // Another background sets another window size.
    f.processor->ThemeImages[ThemeSlot::background] = Gui::probePicture (907, 600, 1);
    // A 600-row background gives a 577-row window, 23 rows fewer, which shows that the height
    // follows the background picture.
    auto& taller = f.open();
    EXPECT_EQ (taller.getWidth(), 907);
    EXPECT_EQ (taller.getHeight(), 577);
}

TEST (EditorWindow, FramePicturesSitAtTheirPlaces)
{
    Fixture f;
    f.open();
    struct Case { int slot; int x, y; } cases[] {
        { ThemeSlot::background, 0, 0 },           { ThemeSlot::oscPanel, 1, 79 },
        { ThemeSlot::filterPanel, 241, 58 },        { ThemeSlot::envelopePanel, 429, 79 },
        { ThemeSlot::masterPanel, 780, 296 },       { ThemeSlot::presetBarImage, 479, 10 },
        { ThemeSlot::presetArrowLeftImage, 485, 13 }, { ThemeSlot::presetArrowRightImage, 809, 13 },
    };
    // Each picture's own pixel (1, 1) must appear one pixel right and below its place, which
    // proves both where it is drawn and that it is drawn unscaled.
    const auto shot = Gui::snapshot (*f.editor);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        EXPECT_EQ (shot.getPixelAt (c.x + 1, c.y + 1), f.cell (c.slot, 1, 1));
    }
    // The filler of the tab bar: row 0 of the sheet's area right of the four tabs.
    EXPECT_EQ (shot.getPixelAt (600, 300), f.cell (ThemeSlot::mainTabSheet, 599, 4));
}

TEST (EditorWindow, AnEmptySlotIsSkippedAndTheRestStillPaints)
{
    Fixture f;
    f.processor->ThemeImages[ThemeSlot::filterPanel] = juce::Image();
    f.open();
    const auto shot = Gui::snapshot (*f.editor);
    // The background sits at the origin, so where the missing filter panel would be, the window
    // shows the background's pixel at the same coordinates.
    EXPECT_EQ (shot.getPixelAt (242, 59), f.cell (ThemeSlot::background, 242, 59));
    EXPECT_EQ (shot.getPixelAt (430, 80), f.cell (ThemeSlot::envelopePanel, 1, 1));
}

TEST (EditorWindow, TabsShowTheirCellsOffAndOn)
{
    Fixture f;
    f.processor->pageSelection[3] = 2; // ARP
    f.processor->pageSelection[1] = 1; // filter envelope
    f.processor->pageSelection[2] = 1; // LFO2
    f.open();
    const auto shot = Gui::snapshot (*f.editor);

    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        // For tabs 0, 1, 2 and 3 the expected sheet rows are 1, 2, 2 and 0, with tab 2 being the
        // selected page; each tab is 128 pixels wide and each row of cells is 20 pixels tall.
        const int row = k == 2 ? k : (k + 1) % 4;
        EXPECT_EQ (shot.getPixelAt (1 + 128 * k + 5, 296 + 5), f.cell (ThemeSlot::mainTabSheet, 128 * k + 5, 20 * row + 5));
    }

    // Envelope tabs: "Amp Env" off shows (0, 20), "Filter Env" on shows (175, 20).
    const auto env = ThemeSlot::envTabSheet;
    EXPECT_EQ (shot.getPixelAt (429 + 10, 57 + 11), f.cell (env, 10, 30));
    EXPECT_EQ (shot.getPixelAt (604 + 10, 57 + 11), f.cell (env, 185, 30));

    // LFO tabs: LFO1 off shows (0, 20), LFO2 on shows (63, 20).
    EXPECT_EQ (shot.getPixelAt (780 + 5, 58 + 5), f.cell (ThemeSlot::lfoTabSheet, 5, 25));
    // LFO2 starts 63 pixels right of LFO1, the same offset as its cell's column on the sheet.
    EXPECT_EQ (shot.getPixelAt (843 + 5, 58 + 5), f.cell (ThemeSlot::lfoTabSheet, 68, 25));

    // Besides the pictures, only the selected page of each tab group is visible.
    EXPECT_TRUE (f.editor->mainPage[2]->isVisible());
    EXPECT_FALSE (f.editor->mainPage[0]->isVisible());
    EXPECT_TRUE (f.editor->filterEnvPage->isVisible());
    EXPECT_FALSE (f.editor->ampEnvPage->isVisible());
    EXPECT_TRUE (f.editor->lfoPage[1]->isVisible());
    EXPECT_FALSE (f.editor->lfoPage[0]->isVisible());
}

TEST (EditorWindow, KnobsShowTheFrameOfTheirValue)
{
    Fixture f;
    f.processor->setParameterPlain (ParamId::FILRES, 0.5f);
    // 0.999 is just under the top, which checks that the frame is truncated: 59.94 gives frame 59.
    f.processor->setParameterPlain (ParamId::LFO1VOL, 0.999f);
    f.processor->setParameterPlain (ParamId::GLIDE, 0.25f);
    f.processor->setParameterPlain (ParamId::ADSRDecay, 0.1f);
    f.open();
    auto& e = *f.editor;
    const auto shot = Gui::snapshot (e);
    const auto& mainStrip = f.processor->ThemeImages[ThemeSlot::mainKnobStrip];

    struct Case { KesSlider* knob; const juce::Image* strip; int size; } cases[] {
        { e.resonanceKnob.get(), &mainStrip, 46 },
        { e.lfoVolumeKnob[0].get(), &mainStrip, 46 },
        { e.ampEnvKnobs[KestraneV2AudioProcessorEditor::decayKnob].get(), &mainStrip, 46 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.knob->getTooltip());
        // The knob's centre is mapped into editor coordinates so that the pixel can be looked up
        // in the editor's snapshot.
        const auto centre = e.getLocalPoint (c.knob, c.knob->getLocalBounds().getCentre());
        EXPECT_EQ (shot.getPixelAt (centre.x, centre.y), knobFrameColour (*c.strip, c.knob->getValue(), c.size));
    }
    EXPECT_EQ ((int) (e.lfoVolumeKnob[0]->getValue() * 60.0), 59);

    // The glide knob draws the 36-pixel strip one to one.
    const auto glide = ThemeImageSet::glideKnobStrip (ThemeImageSet::white);
    const auto at = e.glideKnob->getBounds().getPosition();
    const int frame = (int) (e.glideKnob->getValue() * 60.0);
    // 0.25 times 60 gives frame 15.
    EXPECT_EQ (frame, 15);
    // The glide strip's frames are 36 rows apart, and the check pixel sits at (18, 10) inside both
    // the knob and the frame.
    EXPECT_EQ (shot.getPixelAt (at.x + 18, at.y + 10), glide.getPixelAt (18, frame * 36 + 10));

    // The oscillator semitone knob draws the tuning strip one to one: the slot's, once the theme
    // switch at the end of the construction has handed the slots out.
    const auto& tune = f.processor->ThemeImages[ThemeSlot::tuneKnobStrip];
    auto* semi = e.oscillators[0].semiKnob.get();
    const auto semiAt = e.getLocalPoint (semi, juce::Point<int>());
    const int semiFrame = (int) (semi->getValue() * 60.0);
    // Frames of the tuning strip are 46 rows apart; the check pixel is 23 across and 8 down inside
    // both the knob and the frame.
    EXPECT_EQ (shot.getPixelAt (semiAt.x + 23, semiAt.y + 8), tune.getPixelAt (23, semiFrame * 46 + 8));
}

TEST (EditorWindow, GlideShowsItsMillisecondRange)
{
    Fixture f;
    f.processor->setParameterPlain (ParamId::GLIDE, 0.5f);
    f.open();
    // The value text has two decimals and a " ms" unit, so a plain value of 0.5 reads as 1000.00
    // ms.
    EXPECT_EQ (f.editor->glideKnob->getValueText(), "1000.00 ms");
}

TEST (EditorWindow, OscillatorTabsShowTheirCells)
{
    Fixture f;
    f.processor->pageSelection[0] = 2;
    f.open();
    const auto shot = Gui::snapshot (*f.editor);
    const auto sheet = ThemeSlot::oscTabSheet;
    EXPECT_EQ (shot.getPixelAt (1 + 120 + 5, 58 + 5), f.cell (sheet, 125, 45)); // tab 2 on: (120, 40)
    EXPECT_EQ (shot.getPixelAt (1 + 180 + 5, 58 + 5), f.cell (sheet, 185, 5));  // tab 3 off: (180, 0)
    EXPECT_EQ (shot.getPixelAt (1 + 5, 58 + 5), f.cell (sheet, 5, 25));         // tab 0 off: (0, 20)
    // Tab 3 is 59 wide although the tabs are 60 apart.
    EXPECT_EQ (f.editor->oscillators[3].tab->getBounds(), juce::Rectangle<int> (181, 58, 59, 20));
}

TEST (EditorWindow, ModulationPageRowsAndEnvelopeTabs)
{
    Fixture f;
    f.processor->pageSelection[3] = 1;
    f.processor->pageSelection[4] = 1;
    f.processor->setParameterPlain (ParamId::modRange (0), 0.5f);
    auto& e = f.open();
    const auto shot = Gui::snapshot (e);
    const auto sheet = ThemeSlot::modEnvTabSheet;
    EXPECT_EQ (shot.getPixelAt (1 + 417 + 5, 317 + 7 + 5), f.cell (sheet, 5, 25));           // tab 0 off: (0, 20)
    EXPECT_EQ (shot.getPixelAt (1 + 417 + 87 + 5, 317 + 7 + 5), f.cell (sheet, 92, 25));     // tab 1 on: (87, 20)
    EXPECT_TRUE (e.modEnvPage[1]->isVisible());
    EXPECT_FALSE (e.modEnvPage[0]->isVisible());

    EXPECT_EQ (e.matrixRow[7]->getBounds(), juce::Rectangle<int> (11, 217, 394, 26));
    // Row 6 is 28 tall and ends at 215, and row 7 starts two pixels lower with a height of 26, so
    // the rows do not share one fixed height.
    EXPECT_EQ (e.matrixRow[6]->getBounds(), juce::Rectangle<int> (11, 187, 394, 28));

    // The 23-pixel range knob shows frame trunc(60 v) of the small strip.
    auto* knob = e.modRangeKnob[0].get();
    const auto centre = e.getLocalPoint (knob, knob->getLocalBounds().getCentre());
    const auto& strip = f.processor->ThemeImages[ThemeSlot::smallKnobStrip];
    // With 0.5 the expected frame is 30, trunc(60 * 0.5), at the centre (11, 11) of a 23-pixel
    // frame.
    EXPECT_EQ (shot.getPixelAt (centre.x, centre.y), strip.getPixelAt (11, 30 * 23 + 11));
}

TEST (EditorWindow, KnobsFollowAutomationFromTheHostSideWithoutWritingBack)
{
    Fixture f;
    f.processor->pageSelection[3] = 1; // the modulation page, for its range knobs
    auto& e = f.open();
    // Lets the editor's own writes during construction settle before the recorder attaches, so its
    // counts start from zero.
    Gui::pumpFor (50); // the construction's own writes
    Gui::HostRecorder host (*f.processor);
    const auto& mainStrip = f.processor->ThemeImages[ThemeSlot::mainKnobStrip];
    const auto& smallStrip = f.processor->ThemeImages[ThemeSlot::smallKnobStrip];

    struct Case { int index; float normalised; KesSlider* knob; const juce::Image* strip; int size; };
    const Case cases[] {
        { ParamId::FILRES, 0.75f, e.resonanceKnob.get(), &mainStrip, 46 },
        { ParamId::ADSRDecay, 0.41f, e.ampEnvKnobs[KestraneV2AudioProcessorEditor::decayKnob].get(), &mainStrip, 46 },
        { ParamId::modRange (2), 0.2f, e.modRangeKnob[2].get(), &smallStrip, 23 },
        { ParamId::GLIDE, 0.91f, e.glideKnob.get(), nullptr, 36 },
    };

    // Automation arrives on a thread of the host's, not the message thread.
    std::thread automation ([&] {
        for (auto& c : cases)
            f.processor->parameter (c.index)->setValueNotifyingHost (c.normalised);
    });
    // Joined before any check, so every write has reached the processor before the knobs are asked
    // to follow.
    automation.join();

    // Each knob follows at its next timer tick.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.knob->getTooltip());
        // Calls the timer directly instead of waiting for it, so each knob pulls the parameter's
        // current value exactly once here.
        c.knob->timerCallback();
        EXPECT_EQ (c.knob->getValue(), (double) normalisedValue (*f.processor->parameter (c.index)));
    }
    // Runs whatever the timer callbacks queued on the message thread before the snapshot is taken.
    Gui::pumpFor (0);

    const auto shot = Gui::snapshot (e);
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.knob->getTooltip());
        if (c.strip != nullptr)
        {
            const auto centre = e.getLocalPoint (c.knob, c.knob->getLocalBounds().getCentre());
            EXPECT_EQ (shot.getPixelAt (centre.x, centre.y), knobFrameColour (*c.strip, c.knob->getValue(), c.size));
        }
        // Following the host must not start a gesture or send its own change, so each parameter
        // shows just the one notification that the automation thread sent.
        EXPECT_EQ (host.begins[c.index], 0); // following is not a gesture
        EXPECT_EQ (host.changes[c.index], 1); // only the automation's own notification
    }

    // The glide knob draws the 36-pixel strip one to one: frame 54 now.
    const auto glide = ThemeImageSet::glideKnobStrip (ThemeImageSet::white);
    const auto at = e.glideKnob->getBounds().getPosition();
    // 0.91 times 60 is 54.6, which truncates to frame 54.
    EXPECT_EQ ((int) (e.glideKnob->getValue() * 60.0), 54);
    EXPECT_EQ (shot.getPixelAt (at.x + 18, at.y + 10), glide.getPixelAt (18, 54 * 36 + 10));
}
