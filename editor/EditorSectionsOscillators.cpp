/*
 * Builds and places the four oscillator panels, each held by one entry of oscillators.
 * createOscillator makes a tab menu and a hidden page with an active button, a source menu, four
 * knobs and three hidden sub-pages: the wave viewer, the EQ, FM, phase and pan controls, and the
 * unison controls. Three page buttons choose among the sub-pages. Labels live in one vector per
 * oscillator, ext-page rows first and unison rows after, and both text setting and layout find
 * each label's row through that order. createOscillatorSection then refills the oscillator tab
 * group, and layOutOscillator places everything with the fixed rectangles in Place.
 */
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterTable.h"
#include "resources/ThemeImageSet.h"

namespace
{
    using R = juce::Rectangle<int>;

    // Texts and places of the oscillator sub-pages' labels: EXT. page first, then UNISON page.
    struct LabelRow { const char* text; R bounds; bool leftAligned; };
    // Label i of an oscillator uses row i here for i below 10, otherwise unisonPageLabels[i - 10];
    // the two "0%" rows are the EQ value labels at indices 8 and 9.
    const LabelRow extPageLabels[] {
        { "HI", { 195, 0, 40, 12 }, true },       { "LO", { 0, 0, 40, 12 }, true },
        { "FM AMOUNT", { 30, 15, 50, 12 }, false }, { "FM TYPE", { 85, 15, 50, 12 }, false },
        { "FM RATE", { 140, 15, 50, 12 }, false },  { "FM MODE", { 30, 53, 50, 12 }, false },
        { "PHASE", { 85, 53, 50, 12 }, false },     { "PAN", { 140, 53, 50, 12 }, false },
        { "0%", { 12, 85, 40, 12 }, false },        { "0%", { 162, 85, 40, 12 }, false }, // EQ low, EQ high
    };
    const LabelRow unisonPageLabels[] {
        { "MODE", { 45, 15, 50, 12 }, false },  { "VOICES", { 120, 15, 50, 12 }, false },
        { "WIDTH", { 45, 60, 50, 12 }, false }, { "MIX", { 120, 60, 50, 12 }, false },
    };
    // Must stay in step with the positions of the two "0%" rows above.
    constexpr int eqLowLabelIndex = 8, eqHighLabelIndex = 9;

    namespace Place
    {
        // Tabs step 60 px, so tab 3 starts at x 181.
        inline R tab (int k) { return { 1 + 60 * k, 58, 59, 20 }; }
        const R page { 1, 79, 238, 215 };
        const R activeButton { 9, 4, 27, 26 }, menu { 42, 5, 187, 22 };
        const R semiKnob { 10, 152, 46, 46 }, fineKnob { 67, 152, 46, 46 };
        const R detuneKnob { 125, 152, 46, 46 }, volumeKnob { 182, 152, 46, 46 };
        // All three sub-pages share this one rectangle inside the oscillator page, so they
        // overlap.
        const R subPage { 12, 47, 215, 100 };
        const R waveButton { 35, 40, 50, 12 }, unisonButton { 95, 40, 50, 12 }, extButton { 155, 40, 50, 12 };
        const R waveViewer { 0, 20, 215, 60 };
        const R eqLowBar { 3, 12, 12, 83 }, eqHighBar { 199, 12, 12, 83 };
        const R fmAmountDrag { 30, 25, 50, 20 }, fmTypeBox { 85, 25, 50, 20 }, fmRateDrag { 140, 25, 50, 20 };
        const R fmModeBox { 30, 65, 50, 20 }, phaseDrag { 85, 65, 50, 20 }, panDrag { 140, 65, 50, 20 };
        const R unisonModeBox { 45, 30, 50, 12 }, unisonVoicesBox { 120, 30, 50, 12 };
        const R unisonWidthDrag { 45, 75, 50, 12 }, unisonMixDrag { 120, 75, 50, 12 };
    }
}

void KestraneV2AudioProcessorEditor::createOscillatorSection()
{
    // Oscillators are made first, so the tab group below gets their tabs and pages.
    for (int k = 0; k < 4; ++k)
        createOscillator (k);

    // Cleared before refilling, so repeated calls do not duplicate entries; tab i pairs with
    // oscillator i's page.
    tabGroups[oscillatorTabs].tabs.clear();
    tabGroups[oscillatorTabs].pages.clear();
    for (auto& o : oscillators)
    {
        tabGroups[oscillatorTabs].tabs.push_back (o.tab.get());
        tabGroups[oscillatorTabs].pages.push_back (o.page.get());
    }
}

void KestraneV2AudioProcessorEditor::createOscillator (int k)
{
    using namespace ParamId;
    auto& o = oscillators[k];
    o.tab = std::make_unique<MenuButton>();
    o.tab->setItems ({ "SOLO", "INITIALIZE" });
    // Radio group 506 keeps one oscillator tab on at a time, since all four are children of the
    // editor.
    o.tab->setRadioGroupId (506);
    o.tab->addListener (this);
    o.tab->setLookAndFeel (mainLook.get());
    o.tab->addChangeListener (this);
    addAndMakeVisible (*o.tab);

    o.page = std::make_unique<juce::Component>();
    // Pages start hidden; only oscillator 0 has its tab on and its page shown below.
    addChildComponent (*o.page);

    o.activeButton = std::make_unique<juce::ImageButton> ("Active");
    o.activeButton->setClickingTogglesState (true);
    o.activeButton->setToggleState (processor->value (osc (k, OscActive)) != 0.0f, juce::dontSendNotification);
    o.activeButton->setLookAndFeel (volumeLook.get());
    o.activeButton->addListener (this);
    o.page->addAndMakeVisible (*o.activeButton);

    o.menu = std::make_unique<cMenu>();
    o.menu->setEntries (wavetableEntries, sampleEntries);
    o.menu->setLookAndFeel (mainLook.get());
    o.menu->setComponentID ("oscMenu" + juce::String (k));
    // The menu selects the entry whose name matches the processor's current source for this
    // oscillator.
    o.menu->setSelection (o.menu->findIdByName (processor->oscillatorSources[k]), true);
    o.menu->addActionListener (this);
    o.page->addAndMakeVisible (*o.menu);

    if (k == 0)
    {
        o.tab->setToggleState (true, juce::dontSendNotification);
        o.page->setVisible (true);
    }

    // Knob set up like makeKnob's, but with no listener, tooltip or unit setting, and added to
    // this oscillator's page.
    auto knob = [this, &o] (int index, juce::LookAndFeel& look)
    {
        auto s = std::make_unique<KesSlider> (*processor->parameter (index), 0.0);
        s->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 20, 20);
        s->setLookAndFeel (&look);
        s->setPopup (valueBubble.get());
        o.page->addAndMakeVisible (*s);
        return s;
    };
    o.semiKnob = knob (osc (k, OscSemi), *tuneKnobLook);
    // The semitone knob drops the two-decimal display.
    o.semiKnob->twoDecimals = false;
    o.fineKnob = knob (osc (k, OscFine), *tuneKnobLook);
    o.volumeKnob = knob (osc (k, OscVolume), *mainLook);
    o.detuneKnob = knob (osc (k, OscDetune), *mainLook);

    // All three sub-pages start hidden, and no page button is toggled here.
    for (auto* sub : { &o.wavePage, &o.extPage, &o.unisonPage })
    {
        *sub = std::make_unique<juce::Component>();
        o.page->addAndMakeVisible (**sub);
        (*sub)->setVisible (false);
    }

    // Appends labels to o.labels in row order, so o.labels must be empty on entry for the indices
    // used below to hold.
    auto addLabels = [&o] (const LabelRow* rows, int count, juce::Component& parent)
    {
        for (int i = 0; i < count; ++i)
        {
            auto label = std::make_unique<juce::Label>();
            label->setColour (juce::Label::textColourId, juce::Colour (0xff46afff).withAlpha (0.8f));
            label->setFont (juce::Font (10.0f, juce::Font::plain));
            label->setJustificationType (rows[i].leftAligned ? juce::Justification::centredLeft : juce::Justification::centred);
            parent.addAndMakeVisible (*label);
            o.labels.push_back (std::move (label));
        }
    };
    addLabels (extPageLabels, (int) std::size (extPageLabels), *o.extPage);
    addLabels (unisonPageLabels, (int) std::size (unisonPageLabels), *o.unisonPage);
    // Example: with ten ext rows, label 10 takes unisonPageLabels[0], "MODE".
    for (size_t i = 0; i < o.labels.size(); ++i)
    {
        const auto& row = i < std::size (extPageLabels) ? extPageLabels[i] : unisonPageLabels[i - std::size (extPageLabels)];
        o.labels[i]->setText (row.text, juce::dontSendNotification);
    }
    // These raw pointers stay valid while the vector keeps its unique_ptrs, even if it grows.
    o.eqLowValueLabel = o.labels[eqLowLabelIndex].get();
    o.eqHighValueLabel = o.labels[eqHighLabelIndex].get();

    o.waveViewer = std::make_unique<WaveViewer>();
    o.waveViewer->addChangeListener (this);
    o.wavePage->addAndMakeVisible (*o.waveViewer);

    // Vertical bar bound to an EQ parameter on the ext page, with the editor as listener.
    auto bar = [this, &o] (int index)
    {
        auto s = std::make_unique<KesSlider> (*processor->parameter (index), 0.0);
        s->setSliderStyle (juce::Slider::LinearBarVertical);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 20, 20);
        s->addListener (this);
        o.extPage->addAndMakeVisible (*s);
        return s;
    };
    o.eqHighBar = bar (osc (k, OscHiEq));
    o.eqLowBar = bar (osc (k, OscLowEq));

    // Draggable number shown as a percent over 0 to 100 and bound to the given parameter.
    auto drag = [this] (int index, juce::Component& parent)
    {
        auto d = std::make_unique<DragNumControl> (*processor->parameter (index));
        d->setRange (0, 100);
        d->setPercentMode (true);
        parent.addAndMakeVisible (*d);
        return d;
    };
    o.fmAmountDrag = drag (osc (k, OscFm), *o.extPage);
    o.fmRateDrag = drag (osc (k, OscFmRate), *o.extPage);
    o.panDrag = drag (osc (k, OscPan), *o.extPage);
    o.phaseDrag = drag (oscPhase (k), *o.extPage);

    auto box = [this] (const juce::StringArray& items, int selectedIndex, juce::Component& parent)
    {
        auto b = std::make_unique<KesDropdown>();
        b->addItemList (items, 1);
        b->setSelectedIndex (selectedIndex, true);
        b->setLookAndFeel (mainLook.get());
        b->addChangeListener (this);
        parent.addAndMakeVisible (*b);
        return b;
    };
    // Built by hand because NOISE gets id 6, which leaves id 5 out of the list.
    o.fmTypeBox = std::make_unique<KesDropdown>();
    o.fmTypeBox->addItemList ({ "SINE", "TRI", "SAW", "SQUARE" }, 1);
    o.fmTypeBox->addItemList ({ "NOISE" }, 6);
    o.fmTypeBox->setSelectedIndex (wholeValue (osc (k, OscFmType)), true);
    o.fmTypeBox->setLookAndFeel (mainLook.get());
    o.fmTypeBox->addChangeListener (this);
    o.extPage->addAndMakeVisible (*o.fmTypeBox);
    // FM mode is stored one-based, hence the -1 before it is used as a position.
    o.fmModeBox = box ({ "TONAL", "SEMI", "OCTAVE", "FREE" },
                       toWholeNumber (processor->value (osc (k, OscFmMode)) - 1.0f), *o.extPage);
    o.unisonModeBox = box ({ "LINEAR", "TIGHT", "HYPER" }, wholeValue (osc (k, UnisonMode)), *o.unisonPage);
    o.unisonVoicesBox = box ({ "2", "4", "6", "7", "9", "12" },
                             unisonVoicesToMenuId (wholeValue (osc (k, UnisonVoices))), *o.unisonPage);

    o.unisonWidthDrag = drag (osc (k, UnisonWidth), *o.unisonPage);
    o.unisonMixDrag = drag (osc (k, UnisonMix), *o.unisonPage);

    // Sub-page buttons share radio group 5078; radio groups act among siblings, and each
    // oscillator's buttons sit on its own page, so each oscillator has its own set.
    auto pageButton = [this, &o] (const char* text)
    {
        auto b = std::make_unique<KesButton> (text);
        b->setClickingTogglesState (true);
        b->setRadioGroupId (5078);
        b->addListener (this);
        o.page->addAndMakeVisible (*b);
        return b;
    };
    o.waveButton = pageButton ("WAVE");
    o.extButton = pageButton ("EXT.");
    o.unisonButton = pageButton ("UNISON");
}

// Needs createOscillator (k) to have run first; bounds are relative to each control's parent.
void KestraneV2AudioProcessorEditor::layOutOscillator (int k)
{
    auto& o = oscillators[k];
    o.tab->setBounds (Place::tab (k));
    o.page->setBounds (Place::page);
    o.activeButton->setBounds (Place::activeButton);
    o.menu->setBounds (Place::menu);
    o.semiKnob->setBounds (Place::semiKnob);
    o.fineKnob->setBounds (Place::fineKnob);
    o.detuneKnob->setBounds (Place::detuneKnob);
    o.volumeKnob->setBounds (Place::volumeKnob);
    for (int n = 0; n < 3; ++n)
        o.subPage (n)->setBounds (Place::subPage);
    o.waveButton->setBounds (Place::waveButton);
    o.unisonButton->setBounds (Place::unisonButton);
    o.extButton->setBounds (Place::extButton);

    // Same row lookup as in createOscillator, so each label lands on the row whose text it
    // carries.
    for (size_t i = 0; i < o.labels.size(); ++i)
    {
        const auto& row = i < std::size (extPageLabels) ? extPageLabels[i] : unisonPageLabels[i - std::size (extPageLabels)];
        o.labels[i]->setBounds (row.bounds);
    }
    o.waveViewer->setBounds (Place::waveViewer);
    o.eqLowBar->setBounds (Place::eqLowBar);
    o.eqHighBar->setBounds (Place::eqHighBar);
    o.fmAmountDrag->setBounds (Place::fmAmountDrag);
    o.fmTypeBox->setBounds (Place::fmTypeBox);
    o.fmRateDrag->setBounds (Place::fmRateDrag);
    o.fmModeBox->setBounds (Place::fmModeBox);
    o.phaseDrag->setBounds (Place::phaseDrag);
    o.panDrag->setBounds (Place::panDrag);
    o.unisonModeBox->setBounds (Place::unisonModeBox);
    o.unisonVoicesBox->setBounds (Place::unisonVoicesBox);
    o.unisonWidthDrag->setBounds (Place::unisonWidthDrag);
    o.unisonMixDrag->setBounds (Place::unisonMixDrag);
}
