/*
 * Builds the editor's controls section by section: the envelope, main and LFO tabs and pages,
 * knobs bound to processor parameters, the filter, master, keyboard-mode and meter controls, and
 * the hidden panels and overlays. makeKnob and makeToggle hold the shared setup, so each knob is
 * wired to its parameter, the value bubble and the editor as listener. Each returned pointer keeps
 * ownership while the parent only shows the child. Controls read the processor's current values to
 * pick their first state. buildTabGroups collects tabs and pages into groups and must run after
 * they exist, since it stores their raw pointers.
 */
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "processor/KestraneV2AudioProcessor.h"
#include "editor/TabPictures.h"
#include "resources/ThemeImageSet.h"

namespace
{
    using R = juce::Rectangle<int>;

    // One envelope knob: its parameter's offset from the envelope's amount parameter, its tooltip
    // suffix and its KesSlider unit mode.
    struct EnvelopeKnobRow { int parameterOffset; const char* tooltip; int unitMode; };

    // Parameter offsets from the Attack parameter of each envelope (amount comes first in the table).
    // Creation order on a page: Attack, Decay, Sustain, Release, Amount, Curve.
    const EnvelopeKnobRow envelopeKnobRows[] {
        { 1, "Attack", KesSlider::milliseconds }, { 2, "Decay", KesSlider::milliseconds },
        { 3, "Sustain", KesSlider::percent },     { 4, "Release", KesSlider::milliseconds },
        { 0, "Amount", KesSlider::percent },      { 5, "Curve", KesSlider::percent },
    };
    // Parallel to envelopeKnobRows: gives each row's slot in a page's knob array, so creation
    // order and storage order can differ.
    const int envelopeKnobSlots[] { KestraneV2AudioProcessorEditor::attackKnob, KestraneV2AudioProcessorEditor::decayKnob,
                                    KestraneV2AudioProcessorEditor::sustainKnob, KestraneV2AudioProcessorEditor::releaseKnob,
                                    KestraneV2AudioProcessorEditor::amountKnob, KestraneV2AudioProcessorEditor::curveKnob };
}

// Makes a rotary knob bound to the parameter, sharing the value bubble popup and reporting to this
// editor as slider listener; the parent only shows the child, so the returned pointer must be kept
// for as long as the knob is on screen.
std::unique_ptr<KesSlider> KestraneV2AudioProcessorEditor::makeKnob (int parameterIndex, const juce::String& tooltip,
                                                                     juce::LookAndFeel& look, int unitMode,
                                                                     juce::Component& parent)
{
    auto knob = std::make_unique<KesSlider> (*processor->parameter (parameterIndex), 0.0);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // No text box: values appear through the popup bubble set below.
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 20, 20);
    knob->setLookAndFeel (&look);
    knob->setPopup (valueBubble.get());
    knob->addListener (this);
    knob->setTooltip (tooltip);
    // With noUnit the knob keeps its default unit and custom-text settings, so the glide and
    // cutoff knobs set those themselves afterwards.
    if (unitMode != KesSlider::noUnit)
    {
        knob->setUnitMode (unitMode);
        // Milliseconds knobs lose their display range here; the glide knob is made with noUnit and
        // switches to milliseconds afterwards, so its 0 to 2000 range survives.
        if (unitMode == KesSlider::milliseconds)
            knob->disableDisplayRange();
        knob->setCustomTextEnabled (true);
    }
    parent.addAndMakeVisible (*knob);
    return knob;
}

// Makes a toggle button that flips its own state on click, reports to this editor and draws
// stateImage; the parent only shows it, and ownership stays with the returned pointer.
std::unique_ptr<KesButton> KestraneV2AudioProcessorEditor::makeToggle (const juce::String& name,
                                                                       const juce::Image& stateImage,
                                                                       juce::Component& parent)
{
    auto button = std::make_unique<KesButton> (name);
    button->setClickingTogglesState (true);
    button->addListener (this);
    button->stateImage = stateImage;
    parent.addAndMakeVisible (*button);
    return button;
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::createEnvelopeTabsAndPages()
{
    // The tabs' pictures are handed out with the other slot pictures once every tab exists.
    ampEnvTab = std::make_unique<juce::ImageButton> ("Amp Env");
    // Both envelope tabs share radio group 6045, so turning one on turns the other off.
    ampEnvTab->setRadioGroupId (6045);
    ampEnvTab->addListener (this);
    addAndMakeVisible (*ampEnvTab);

    filterEnvTab = std::make_unique<juce::ImageButton> ("Filter Env");
    filterEnvTab->setRadioGroupId (6045);
    filterEnvTab->addListener (this);
    addAndMakeVisible (*filterEnvTab);

    // Only the amp page starts visible; the filter page is added hidden.
    ampEnvPage = std::make_unique<juce::Component>();
    addAndMakeVisible (*ampEnvPage);
    filterEnvPage = std::make_unique<juce::Component>();
    addChildComponent (*filterEnvPage);
}

void KestraneV2AudioProcessorEditor::createMainTabsAndPages()
{
    // The four main pages start hidden and their tabs share radio group 2025; buildTabGroups later
    // pairs mainTab[k] with mainPage[k].
    for (int k = 0; k < 4; ++k)
    {
        mainPage[k] = std::make_unique<juce::ImageComponent>();
        addChildComponent (*mainPage[k]);

        mainTab[k] = std::make_unique<MenuButton>();
        mainTab[k]->setRadioGroupId (2025);
        mainTab[k]->addListener (this);
        addAndMakeVisible (*mainTab[k]);
    }

    // The FX and modulation tabs get the main look and send change messages to this editor; their
    // item lists follow.
    for (auto* tab : { fxTab(), modulationTab() })
    {
        tab->setLookAndFeel (mainLook.get());
        tab->addChangeListener (this);
    }
    fxTab()->setItems ({ "LOAD EFFECT CHAIN", "SAVE EFFECT CHAIN", "RESET EFFECT CHAIN" });
    modulationTab()->setItems ({ "LOAD MODULATIONS", "SAVE MODULATIONS", "RESET MODULATIONS" });
}

void KestraneV2AudioProcessorEditor::createLfoTabsPagesAndFilterBox()
{
    const auto& images = processor->ThemeImages;

    for (int l = 0; l < 2; ++l)
    {
        // Two unnamed LFO tabs with no radio group; they are paired with the LFO pages in
        // buildTabGroups.
        lfoTab[l] = std::make_unique<juce::ImageButton> (juce::String());
        lfoTab[l]->addListener (this);
        addAndMakeVisible (*lfoTab[l]);
    }

    for (int l = 0; l < 2; ++l)
    {
        lfoPage[l] = std::make_unique<juce::ImageComponent> (juce::String());
        addAndMakeVisible (*lfoPage[l]);

        lfoView[l] = std::make_unique<LFOView>();
        // Each view starts with a copy of table 0 of the matching processor LFO layer.
        lfoView[l]->setWave (processor->lfoLayers[l].copyBasicTable (0));
        lfoPage[l]->addAndMakeVisible (*lfoView[l]);
    }

    // The master fader is a vertical slider bound to MAINAMP and shown in decibels through the
    // value bubble; it is not made with makeKnob because makeKnob always sets a rotary style.
    masterVolumeFader = std::make_unique<KesSlider> (*processor->parameter (ParamId::MAINAMP), 0.0);
    masterVolumeFader->setLookAndFeel (volumeLook.get());
    masterVolumeFader->setSliderStyle (juce::Slider::LinearVertical);
    masterVolumeFader->setTextBoxStyle (juce::Slider::NoTextBox, false, 20, 20);
    masterVolumeFader->setTooltip ("Main Vol");
    masterVolumeFader->setPopup (valueBubble.get());
    masterVolumeFader->setUnitMode (KesSlider::decibels);
    masterVolumeFader->setCustomTextEnabled (true);
    masterVolumeFader->setVelocityBasedMode (false);
    masterVolumeFader->setVelocityModeParameters (10.0, 1, 0.0, true);
    masterVolumeFader->addListener (this);
    addAndMakeVisible (*masterVolumeFader);

    for (int l = 0; l < 2; ++l)
    {
        lfoWaveBox[l] = std::make_unique<KesDropdown>();
        lfoWaveBox[l]->setLookAndFeel (mainLook.get());
        // Item ids start at 1 while setSelectedIndex takes a zero-based position, so a stored wave
        // value of 2 selects SAW.
        lfoWaveBox[l]->addItemList ({ "SINE", "TRI", "SAW", "SQUARE", "CUSTOM" }, 1);
        lfoWaveBox[l]->setImageStrip (ThemeImageSet::fixedImage ("lfoWaveStrip"));
        lfoWaveBox[l]->addChangeListener (this);
        lfoWaveBox[l]->setSelectedIndex (wholeValue (l == 0 ? ParamId::LFO1WAVE : ParamId::LFO2WAVE), true);
        lfoPage[l]->addAndMakeVisible (*lfoWaveBox[l]);

        lfoEditButton[l] = std::make_unique<juce::ImageButton> (juce::String());
        lfoEditButton[l]->setLookAndFeel (mainLook.get());
        // Two-state picture from the theme's LFO edit slot, set through TabPictures.
        TabPictures::setTwoState (*lfoEditButton[l], images[ThemeSlot::lfoEditButtonImage]);
        lfoEditButton[l]->addListener (this);
        lfoPage[l]->addAndMakeVisible (*lfoEditButton[l]);
    }

    // Nine filter types with ids 1 to 9; setSelectedItemIndex is zero-based, so a stored FILTYP of
    // 3 selects LOWPASS 4-POLE.
    filterTypeBox = std::make_unique<juce::ComboBox> ("Filter Type");
    filterTypeBox->addItemList ({ "LOWPASS 2-POLE", "HIGHPASS 2-POLE", "BANDPASS 2-POLE", "LOWPASS 4-POLE",
                                  "HIGHPASS 4-POLE", "BANDPASS 4-POLE", "LOWPASS SVF", "HIGHPASS SVF", "BANDPASS SVF" },
                                1);
    filterTypeBox->setSelectedItemIndex (wholeValue (ParamId::FILTYP), juce::sendNotification);
    filterTypeBox->addListener (this);
    filterTypeBox->setLookAndFeel (mainLook.get());
    addAndMakeVisible (*filterTypeBox);
}

// Needs the envelope and LFO pages made earlier, since knobs and displays are added into them;
// syncDivisionNames supplies the LFO speed labels.
void KestraneV2AudioProcessorEditor::createSectionKnobsAndMaster (const juce::StringArray& syncDivisionNames)
{
    const auto& images = processor->ThemeImages;

    // Envelope knobs, display first.
    struct EnvelopePage { juce::Component* page; std::unique_ptr<VisualADSR>* display; std::unique_ptr<KesSlider>* knobs;
                          // One envelope page: where its widgets go, where its display and knob
                          // array are stored, its Attack parameter id and its tooltip prefix.
                          int attack; const char* prefix; };
    const EnvelopePage pages[] {
        { ampEnvPage.get(), &ampEnvDisplay, ampEnvKnobs, ParamId::ADSRAttack, "ADSR " },
        { filterEnvPage.get(), &filterEnvDisplay, filterEnvKnobs, ParamId::FADSRAttack, "Filter ADSR " },
    };
    for (auto& e : pages)
    {
        // The display is bound to four consecutive parameters: attack, decay, sustain and release.
        auto* p = processor;
        *e.display = std::make_unique<VisualADSR> (*p->parameter (e.attack), *p->parameter (e.attack + 1),
                                                   *p->parameter (e.attack + 2), *p->parameter (e.attack + 3));
        e.page->addAndMakeVisible (**e.display);

        // All six knob parameters are counted from here, so the envelope's parameters must sit
        // consecutively in the order the trailing note gives.
        const int amountIndex = e.attack - 1; // ...Amt, ...Attack, ...Decay, ...Sustain, ...Release, ...Curve
        for (int i = 0; i < numEnvelopeKnobs; ++i)
        {
            const auto& row = envelopeKnobRows[i];
            // Tooltips join the prefix and the row text, e.g. "Filter ADSR " + "Release" gives
            // "Filter ADSR Release".
            e.knobs[envelopeKnobSlots[i]] = makeKnob (amountIndex + row.parameterOffset,
                                                      juce::String (e.prefix) + row.tooltip, *mainLook, row.unitMode,
                                                      *e.page);
        }
    }

    // LFO knobs and buttons.
    for (int l = 0; l < 2; ++l)
    {
        const juce::String n (l + 1);
        // LFO2's volume and speed are taken to be the parameters right after LFO1's.
        lfoVolumeKnob[l] = makeKnob (ParamId::LFO1VOL + l, "LFO" + n + " Vol", *mainLook, KesSlider::noUnit, *lfoPage[l]);
        lfoSpeedKnob[l] = makeKnob (ParamId::LFO1SPD + l, "LFO" + n + " Speed", *mainLook, KesSlider::noUnit, *lfoPage[l]);
        lfoSpeedKnob[l]->setPopupMenuEnabled (true);
        // Each sync division yields three labelled speed values, plain, then with suffix t, then
        // with suffix d; with two names a and b the values 0 to 5 read a, at, ad, b, bt, bd.
        for (int i = 0; i < syncDivisionNames.size(); ++i)
        {
            lfoSpeedKnob[l]->addValueLabel (3 * i, syncDivisionNames[i]);
            lfoSpeedKnob[l]->addValueLabel (3 * i + 1, syncDivisionNames[i] + "t");
            lfoSpeedKnob[l]->addValueLabel (3 * i + 2, syncDivisionNames[i] + "d");
        }
        // The display range ends at the last labelled value, 3 × 2 - 1 = 5 in the two-name
        // example.
        lfoSpeedKnob[l]->setDisplayRange (0.0, 3.0 * syncDivisionNames.size() - 1.0);
    }

    for (int l = 0; l < 2; ++l)
    {
        // Free and Sync form one radio pair per LFO (groups 345 and 346); Free starts on without
        // notifying.
        lfoFreeButton[l] = makeToggle ("Free", images[ThemeSlot::freeButtonImage], *lfoPage[l]);
        lfoFreeButton[l]->setRadioGroupId (345 + l);
        lfoFreeButton[l]->setToggleState (true, juce::dontSendNotification);
        lfoSyncButton[l] = makeToggle ("Sync", images[ThemeSlot::syncButtonImage], *lfoPage[l]);
        lfoSyncButton[l]->setRadioGroupId (345 + l);

        // A nonzero sync parameter switches the pair to Sync with notifications, so the editor's
        // button handler sees the synced state.
        if (processor->value (ParamId::LFO1SYN + l) != 0.0f)
        {
            lfoFreeButton[l]->setToggleState (false, juce::sendNotification);
            lfoSyncButton[l]->setToggleState (true, juce::sendNotification);
        }
    }

    for (int l = 0; l < 2; ++l)
    {
        lfoRetrigButton[l] = makeToggle ("RETRIG", images[ThemeSlot::retrigButtonImage], *lfoPage[l]);
        // Retrig is only ever turned on here, silently; off is the button's initial state.
        if (processor->value (ParamId::LFO1RETRIG + l) != 0.0f)
            lfoRetrigButton[l]->setToggleState (true, juce::dontSendNotification);
    }

    // Filter knobs and view.
    cutoffKnob = makeKnob (ParamId::FILCUT, "Filter Cutoff", *mainLook, KesSlider::noUnit, *this);
    cutoffKnob->setPopupMenuEnabled (true);
    // Cutoff keeps plain value text; makeKnob leaves custom text untouched for noUnit, so it is
    // switched off here explicitly.
    cutoffKnob->setCustomTextEnabled (false);
    resonanceKnob = makeKnob (ParamId::FILRES, "Filter Res", *mainLook, KesSlider::noUnit, *this);
    resonanceKnob->setPopupMenuEnabled (true);
    overdriveKnob = makeKnob (ParamId::FILOD, "Filter Overdrive", *mainLook, KesSlider::noUnit, *this);
    overdriveKnob->setPopupMenuEnabled (true);

    // The filter curve reads the same cutoff and resonance parameters as the two knobs.
    filterView = std::make_unique<FilterVIEW> (*processor->parameter (ParamId::FILCUT),
                                                *processor->parameter (ParamId::FILRES));
    addAndMakeVisible (*filterView);

    // Master section.
    panDisplay = std::make_unique<LCDSlider> (*processor->parameter (ParamId::MAINPAN), 0.0);
    panDisplay->setBipolarStyle();
    panDisplay->addListener (this);
    addAndMakeVisible (*panDisplay);

    // The glide range stays on: the knob shows 0 to 2000 ms across its travel.
    glideKnob = makeKnob (ParamId::GLIDE, "Glide", *glideKnobLook, KesSlider::noUnit, *this);
    glideKnob->setDisplayRange (0.0, 2000.0);
    glideKnob->setUnitMode (KesSlider::milliseconds);
    glideKnob->setCustomTextEnabled (true);
    glideKnob->setPopupMenuEnabled (true);

    voiceCountBox = std::make_unique<KesDropdown>();
    voiceCountBox->setLookAndFeel (mainLook.get());
    // Six voice counts with ids 1 to 6; voiceCountToMenuId turns the stored VCECNT into an id, and
    // the -1 makes it a zero-based index.
    voiceCountBox->addItemList ({ "2", "4", "8", "16", "32", "64" }, 1);
    voiceCountBox->setSelectedIndex (voiceCountToMenuId (wholeValue (ParamId::VCECNT)) - 1, true);
    voiceCountBox->setTooltip ("Set the maximum amount of voices to play at the same time. Any new voices will replace "
                               "the longest played voice. To avoid excessive CPU keep this low.");
    voiceCountBox->addChangeListener (this);
    addAndMakeVisible (*voiceCountBox);
}

// Must run after createSectionKnobsAndMaster, because it enables or disables voiceCountBox.
void KestraneV2AudioProcessorEditor::createKeyboardModeAndMeters()
{
    keyboardModeButton = makeToggle ({}, ThemeImageSet::keyboardModeImage (ThemeImageSet::white), *this);
    // A KEYMDE of 0 counts as polyphonic; only then is the voice count box usable.
    const bool polyphonic = wholeValue (ParamId::KEYMDE) == 0;
    voiceCountBox->setEnabled (polyphonic); // the handler only runs when the state changes
    keyboardModeButton->setToggleState (polyphonic, juce::sendNotification);

    leftMeter = std::make_unique<VUMeter>();
    // Both meters draw the same theme meter image.
    leftMeter->meterImage = processor->ThemeImages[ThemeSlot::meterImage];
    addAndMakeVisible (*leftMeter);
    rightMeter = std::make_unique<VUMeter>();
    rightMeter->meterImage = processor->ThemeImages[ThemeSlot::meterImage];
    addAndMakeVisible (*rightMeter);
}

void KestraneV2AudioProcessorEditor::createSettingsButtonAndPanels()
{
    const auto& images = processor->ThemeImages;

    // Named "Load" like the preset button; with its picture no text is drawn.
    settingsButton = makeToggle ("Load", images[ThemeSlot::settingsButtonImage], *this);

    // The about screen stays above its siblings and starts hidden; the editor gets its mouse
    // events, but not those of its children.
    aboutScreen = std::make_unique<AboutScreen>();
    aboutScreen->setImage (images[ThemeSlot::aboutImage], juce::RectanglePlacement::doNotResize);
    aboutScreen->setAlwaysOnTop (true);
    aboutScreen->addMouseListener (this, false);
   #ifdef JucePlugin_VersionString
    aboutScreen->setVersionText (JucePlugin_VersionString);
   #else
    aboutScreen->setVersionText ("1.0.1");
   #endif
    addChildComponent (*aboutScreen);

    // The options panel sends action messages to the editor and starts hidden.
    optionsPanel = std::make_unique<OptionsPanel>();
    optionsPanel->addActionListener (this);
    addChildComponent (*optionsPanel);
}

void KestraneV2AudioProcessorEditor::createOverlays()
{
    // The progress area and the wait screen both start hidden.
    progressArea = std::make_unique<ProgressArea>();
    addChildComponent (*progressArea);
    waitScreen = std::make_unique<WaitScreen>();
    addChildComponent (*waitScreen);
}

// Each group holds its tabs, its pages in the same order and a slot number; tab i pairs with page
// i.
void KestraneV2AudioProcessorEditor::buildTabGroups()
{
    tabGroups[envelopeTabs] = { { ampEnvTab.get(), filterEnvTab.get() }, { ampEnvPage.get(), filterEnvPage.get() }, 1 };
    tabGroups[lfoTabs] = { { lfoTab[0].get(), lfoTab[1].get() }, { lfoPage[0].get(), lfoPage[1].get() }, 2 };
    tabGroups[mainTabs] = { { mainTab[0].get(), mainTab[1].get(), mainTab[2].get(), mainTab[3].get() },
                            { mainPage[0].get(), mainPage[1].get(), mainPage[2].get(), mainPage[3].get() }, 3 };
    // The oscillator group is filled by its section, the MOD ENV group by the modulation page.
    tabGroups[oscillatorTabs].slot = 0;
    tabGroups[modEnvTabs].slot = 4;
}
