/*
 * Builds the modulation page inside the second main page: four modulation envelopes, each with a
 * tab, a page, an ADSR display and six knobs, and an eight-row matrix whose rows each hold a
 * source menu, a destination menu, a range knob and a number label. Every control reads its first
 * state from the processor and reports to the editor. createModulationPage fills the MOD ENV tab
 * group itself. layOutModulationPage must run after it and places those controls with the fixed
 * rectangles in Place.
 */
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterTable.h"
#include "resources/ThemeImageSet.h"

namespace
{
    using R = juce::Rectangle<int>;

    // A destination submenu: its title, the id given to its first item, and its item texts.
    struct DestinationGroup { const char* title; int firstId; juce::StringArray items; };

    // Destination numbers of the modulation matrix, grouped as the menu shows them.
    const std::vector<DestinationGroup>& destinationGroups()
    {
        // Built once on first call and kept for the program's life. Groups start at multiples of
        // 20; the largest, OSCS PITCH, has 13 items, so each block ends before the next one
        // starts.
        static const std::vector<DestinationGroup> groups {
            { "OSCS PITCH", 20, { "OSCS ALL PITCH", "OSC1 SEMI", "OSC1 FINE", "OSC1 PITCH", "OSC2 SEMI", "OSC2 FINE",
                                  "OSC2 PITCH", "OSC3 SEMI", "OSC3 FINE", "OSC3 PITCH", "OSC4 SEMI", "OSC4 FINE", "OSC4 PITCH" } },
            { "OSCS VOLUME", 40, { "OSCS ALL VOL", "OSC1 VOL", "OSC2 VOL", "OSC3 VOL", "OSC4 VOL" } },
            { "OSCS PAN", 60, { "OSCS ALL PAN", "OSC1 PAN", "OSC2 PAN", "OSC3 PAN", "OSC4 PAN" } },
            { "OSCS FM", 80, { "OSC1 FM AMOUNT", "OSC1 FM RATE", "OSC2 FM AMOUNT", "OSC2 FM RATE", "OSC3 FM AMOUNT",
                               "OSC3 FM RATE", "OSC4 FM AMOUNT", "OSC4 FM RATE" } },
            { "OSCS EQ", 100, { "OSC1 EQ LOW", "OSC1 EQ HI", "OSC2 EQ LOW", "OSC2 EQ HI", "OSC3 EQ LOW", "OSC3 EQ HI",
                                "OSC4 EQ LOW", "OSC4 EQ HI" } },
            { "OSCS DETUNES", 120, { "OSC1 DETUNE", "OSC2 DETUNE", "OSC3 DETUNE", "OSC4 DETUNE" } },
            { "FILTER", 140, { "FILTER CUTOFF", "FILTER RES", "FILTER DRIVE" } },
            { "MASTER", 160, { "AMP GAIN", "PAN", "GLIDE" } },
            { "FX REVERB", 180, { "REVERB SIZE", "REVERB DAMP", "REVERB MIX" } },
            { "FX DELAY", 200, { "DELAY FEED", "DELAY FILTER", "DELAY MIX" } },
            { "FX CHORUS", 220, { "CHORUS DEPTH", "CHORUS FILTER", "CHORUS MIX" } },
            { "FX PHASER", 240, { "PHASER DEPTH", "PHASER FEED", "PHASER MIX" } },
            { "FX DIST", 260, { "DIST DRIVE", "DIST TONE", "DIST AMOUNT", "DIST MIX" } },
            { "FX EQ", 280, { "EQ LOW FREQ", "EQ LOW GAIN", "EQ MID FREQ", "EQ MID GAIN", "EQ HI FREQ", "EQ HI GAIN", "MIX" } },
            { "LFO1", 300, { "LFO1 AMOUNT" } },
            { "LFO2", 320, { "LFO2 AMOUNT" } },
        };
        return groups;
    }

    // Row s is the knob for modEnv(m, s); bounds are relative to the envelope page, with Amount
    // placed rightmost although it is created first.
    struct ModEnvKnobRow { const char* tooltip; int unitMode; R bounds; };
    const ModEnvKnobRow modEnvKnobRows[] { // creation order = parameter order: Amount, Attack .. Curve
        { "MOD ENV AMOUNT", KesSlider::percent, { 297, 150, 46, 46 } },
        { "MOD ENV ATTACK", KesSlider::milliseconds, { 10, 150, 46, 46 } },
        { "MOD ENV DECAY", KesSlider::milliseconds, { 62, 150, 46, 46 } },
        { "MOD ENV SUSTAIN", KesSlider::percent, { 115, 150, 46, 46 } },
        { "MOD ENV RELEASE", KesSlider::milliseconds, { 167, 150, 46, 46 } },
        { "MOD ENV CURVE", KesSlider::percent, { 230, 150, 46, 46 } },
    };

    namespace Place
    {
        // Tabs step 87 px from x 417, so tab 3 starts at x 678.
        inline R modEnvTab (int m) { return { 417 + 87 * m, 7, 86, 20 }; }
        const R modEnvPage { 416, 28, 351, 217 }, modEnvDisplay { 10, 14, 320, 130 };
        // Matrix rows step 30 px from y 7; the last row (i = 7, y 217) is 26 px high instead of
        // 28.
        inline R matrixRow (int i) { return { 11, 7 + 30 * i, 394, i == 7 ? 26 : 28 }; }
        // Source, destination and range knob bounds are relative to their matrix row.
        const R sourceBox { 80, 2, 105, 20 }, destBox { 225, 2, 105, 20 }, rangeKnob { 367, 2, 23, 23 };
        const R rowLabel { 3, 3, 17, 22 };
    }
}

void KestraneV2AudioProcessorEditor::createModulationPage (const juce::StringArray& modulationSourceNames)
{
    using namespace ParamId;
    // Everything is added to mainPage[1], so createMainTabsAndPages must have run first.
    auto& page = *mainPage[1];

    for (int m = 0; m < 4; ++m)
    {
        modEnvTab[m] = std::make_unique<juce::ImageButton> (juce::String());
        // Radio group 5046 makes the four envelope tabs exclusive.
        modEnvTab[m]->setRadioGroupId (5046);
        modEnvTab[m]->addListener (this);
        page.addAndMakeVisible (*modEnvTab[m]);

        modEnvPage[m] = std::make_unique<juce::Component>();
        page.addAndMakeVisible (*modEnvPage[m]);

        // The display reads parameters 1 to 4 of the envelope (attack to release); 0 is the amount
        // and 5 the curve.
        modEnvDisplay[m] = std::make_unique<VisualADSR> (*processor->parameter (modEnv (m, 1)), *processor->parameter (modEnv (m, 2)),
                                                         *processor->parameter (modEnv (m, 3)), *processor->parameter (modEnv (m, 4)));
        modEnvPage[m]->addAndMakeVisible (*modEnvDisplay[m]);

        for (int s = 0; s < 6; ++s)
        {
            modEnvKnobs[m][s] = makeKnob (modEnv (m, s), modEnvKnobRows[s].tooltip, *mainLook, modEnvKnobRows[s].unitMode,
                                          *modEnvPage[m]);
            // Each knob's range is set to 0 to 1 after makeKnob.
            modEnvKnobs[m][s]->setRange (0.0, 1.0, 0.0);
        }
        // All envelope pages start hidden; the MOD ENV tab group decides which one shows.
        modEnvPage[m]->setVisible (false);
    }

    for (int i = 0; i < 8; ++i)
    {
        matrixRow[i] = std::make_unique<juce::ImageComponent> ("matrixHolder" + juce::String (i));
        page.addAndMakeVisible (*matrixRow[i]);

        modSourceBox[i] = std::make_unique<KesDropdown>();
        modSourceBox[i]->setLookAndFeel (mainLook.get());
        modSourceBox[i]->addItemList (modulationSourceNames, 1);
        // The four modulation envelopes are added as a submenu whose ids start at 10.
        modSourceBox[i]->addSubMenu ("MOD ENVS", { "MOD ENV 1", "MOD ENV 2", "MOD ENV 3", "MOD ENV 4" }, 10);
        // Stored source values are one-based, so the value minus 1 gives the menu position; e.g. 3
        // selects the third entry.
        modSourceBox[i]->setSelectedIndex (toWholeNumber (processor->value (modSource (i)) - 1.0f), true);
        modSourceBox[i]->addChangeListener (this);
        matrixRow[i]->addAndMakeVisible (*modSourceBox[i]);

        modDestBox[i] = std::make_unique<KesDropdown>();
        modDestBox[i]->setLookAndFeel (mainLook.get());
        // "---" is the first entry, with id 1, ahead of the destination submenus.
        modDestBox[i]->addItemList ({ "---" }, 1);
        for (auto& g : destinationGroups())
            modDestBox[i]->addSubMenu (g.title, g.items, g.firstId);
        modDestBox[i]->addSeparator();
        modDestBox[i]->setSelectedIndex (toWholeNumber (processor->value (modDest (i)) - 1.0f), true);
        modDestBox[i]->addChangeListener (this);
        matrixRow[i]->addAndMakeVisible (*modDestBox[i]);

        modRangeKnob[i] = makeKnob (modRange (i), "MOD RANGE", *rangeKnobLook, KesSlider::noUnit, *matrixRow[i]);
        modRangeKnob[i]->setRange (0.0, 1.0, 0.0);

        matrixRowLabel[i] = std::make_unique<juce::Label>();
        matrixRowLabel[i]->setText (juce::String (i + 1), juce::dontSendNotification);
        matrixRowLabel[i]->setColour (juce::Label::textColourId, juce::Colour (0xff46afff));
        matrixRow[i]->addAndMakeVisible (*matrixRowLabel[i]);
    }

    // Cleared first, so calling this again does not add the tabs twice.
    tabGroups[modEnvTabs].tabs.clear();
    tabGroups[modEnvTabs].pages.clear();
    for (int m = 0; m < 4; ++m)
    {
        tabGroups[modEnvTabs].tabs.push_back (modEnvTab[m].get());
        tabGroups[modEnvTabs].pages.push_back (modEnvPage[m].get());
    }
}

// Each bound is relative to the control's parent: envelope controls to their envelope page, matrix
// controls to their row.
void KestraneV2AudioProcessorEditor::layOutModulationPage()
{
    for (int m = 0; m < 4; ++m)
    {
        modEnvTab[m]->setBounds (Place::modEnvTab (m));
        modEnvPage[m]->setBounds (Place::modEnvPage);
        modEnvDisplay[m]->setBounds (Place::modEnvDisplay);
        for (int s = 0; s < 6; ++s)
            modEnvKnobs[m][s]->setBounds (modEnvKnobRows[s].bounds);
    }
    for (int i = 0; i < 8; ++i)
    {
        matrixRow[i]->setBounds (Place::matrixRow (i));
        modSourceBox[i]->setBounds (Place::sourceBox);
        modDestBox[i]->setBounds (Place::destBox);
        modRangeKnob[i]->setBounds (Place::rangeKnob);
        matrixRowLabel[i]->setBounds (Place::rowLabel);
    }
}
