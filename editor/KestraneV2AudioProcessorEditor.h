#pragma once

#include "controls/BrowserGUI.h"
#include "controls/CustomLook.h"
#include "controls/CustomLook2.h"
#include "controls/EffectOrder.h"
#include "controls/FilterVIEW.h"
#include "controls/KesButton.h"
#include "controls/KesDropdown.h"
#include "controls/KesSlider.h"
#include "controls/KesTooltip.h"
#include "controls/LCDSlider.h"
#include "controls/LFOView.h"
#include "controls/MenuButton.h"
#include "controls/VUMeter.h"
#include "controls/VisualADSR.h"
#include "controls/WaveViewer.h"
#include "controls/WaveEditor.h"
#include "controls/DragNumControl.h"
#include "controls/cMenu.h"
#include "controls/ArpEditor.h"
#include "controls/PatternArp.h"
#include "editor/AboutScreen.h"
#include "editor/OptionsPanel.h"
#include "editor/ProgressArea.h"
#include "editor/WaitScreen.h"
#include "editor/WorkerPool.h"
#include "processor/DataDirectorySetup.h"
#include "processor/SettingsFolder.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class KestraneV2AudioProcessor;

// Value maps between selector ids and engine settings.
int unisonMenuIdToVoices (int menuId);
int unisonVoicesToMenuId (int voices);
int voiceCountToMenuId (int voiceCount);
// The note view's step from the arpeggiator's position and beat length (0 when either is 0).
int arpPlayStep (double position, double beatLength);

// The plug-in's window: a fixed 907 x 568 frame whose children sit at fixed pixel positions.
// Children are public so that the window's own tests and tools can reach them by name.
class KestraneV2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Slider::Listener,
                                       public juce::Button::Listener,
                                       public juce::ComboBox::Listener,
                                       public juce::ComponentListener,
                                       public juce::ChangeListener,
                                       public juce::Timer,
                                       public juce::ActionListener
{
public:
    explicit KestraneV2AudioProcessorEditor (KestraneV2AudioProcessor& processor);
    ~KestraneV2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;

    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void actionListenerCallback (const juce::String&) override;

    // One tick of the editor's poll of the processor (30 per second).
    void timerCallback() override;

    // Brings every control that is not bound to a parameter back in line with the processor
    // (after a load).
    void refreshAllControls();

    // Puts the theme's pictures (0 white, 1 dark; any other value loads none) into the processor's
    // slots and hands the slots to every control and look that keeps a copy.
    void applyTheme (int theme);
    // Applies the theme that config.kt names.
    void loadThemeSetting();

    // Once per editor: when the data directory is missing, asks for one (the timer waits).
    void checkDataDirectory();
    // Says once what the processor has to tell about the library (each notice is shown once).
    void showLibraryNotices();
    // Takes a chosen folder into use with the processor's setup; the wait overlay shows until it ends.
    void setDataDirectory (juce::String path);

    // The library's presets again: the index is rebuilt and every list and id follows it.
    void rebuildPresetList();
    // Starts loading a ".kt2" preset on the processor's load thread (progress overlay), or refuses it.
    // `name` (when not empty) names the preset once the load has applied it.
    void loadPresetFile (const juce::String& path, const juce::String& name = {});
    void savePresetFile (const juce::String& path);

    // Switches on the tabs and sub-pages recorded in the processor's page selection.
    void restorePageSelection();
    // Copies the oscillator previews into the wave views.
    void refreshWaveViews();

    // One row of tabs, each tab paired with the page it shows; `slot` indexes pageSelection.
    struct TabGroup
    {
        std::vector<juce::Button*> tabs;
        std::vector<juce::Component*> pages;
        int slot = 0;
    };
    enum TabGroupIndex { oscillatorTabs = 0, envelopeTabs, lfoTabs, mainTabs, modEnvTabs, numTabGroups };
    TabGroup tabGroups[numTabGroups];

    //==============================================================================================
    KestraneV2AudioProcessor* processor;

    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    RankedLock editorLock { LockRank::editor, "editorLock", RankedLock::reentrant };

    // Children in slot order: they are destroyed in reverse, the master volume fader last.
    std::unique_ptr<KesSlider> masterVolumeFader;

    // Oscillator section, one per oscillator.
    struct Oscillator
    {
        std::unique_ptr<MenuButton> tab;
        std::unique_ptr<juce::Component> page;
        std::unique_ptr<juce::ImageButton> activeButton;
        std::unique_ptr<cMenu> menu;
        std::unique_ptr<KesSlider> semiKnob, fineKnob, volumeKnob, detuneKnob;
        std::unique_ptr<juce::Component> wavePage, extPage, unisonPage;
        std::vector<std::unique_ptr<juce::Label>> labels; // the EXT. page's, then the UNISON page's
        juce::Label* eqLowValueLabel = nullptr;
        juce::Label* eqHighValueLabel = nullptr;
        std::unique_ptr<WaveViewer> waveViewer;
        std::unique_ptr<KesSlider> eqHighBar, eqLowBar;
        std::unique_ptr<DragNumControl> fmAmountDrag, fmRateDrag, panDrag, phaseDrag;
        std::unique_ptr<KesDropdown> fmTypeBox, fmModeBox, unisonModeBox, unisonVoicesBox;
        std::unique_ptr<DragNumControl> unisonWidthDrag, unisonMixDrag;
        std::unique_ptr<KesButton> waveButton, extButton, unisonButton;

        juce::Component* subPage (int n) const { return n == 0 ? wavePage.get() : n == 1 ? extPage.get() : unisonPage.get(); }
        juce::Button* pageButton (int n) const { return n == 0 ? waveButton.get() : n == 1 ? extButton.get() : unisonButton.get(); }
    };
    Oscillator oscillators[4];
    std::vector<WaveEntry> wavetableEntries, sampleEntries;

    // Envelope section.
    std::unique_ptr<juce::ImageButton> ampEnvTab, filterEnvTab;
    std::unique_ptr<juce::Component> ampEnvPage, filterEnvPage;
    std::unique_ptr<VisualADSR> ampEnvDisplay, filterEnvDisplay;
    enum EnvelopeKnob { attackKnob = 0, decayKnob, sustainKnob, releaseKnob, curveKnob, amountKnob, numEnvelopeKnobs };
    std::unique_ptr<KesSlider> ampEnvKnobs[numEnvelopeKnobs], filterEnvKnobs[numEnvelopeKnobs];

    // Main tab bar and its pages: FX, MOD, ARP, WAVE EDIT.
    std::unique_ptr<MenuButton> mainTab[4];
    std::unique_ptr<juce::ImageComponent> mainPage[4];
    MenuButton* fxTab() const { return mainTab[0].get(); }
    MenuButton* modulationTab() const { return mainTab[1].get(); }
    MenuButton* arpTab() const { return mainTab[2].get(); }
    MenuButton* waveEditTab() const { return mainTab[3].get(); }

    // WAVE EDIT page: the wave editor, in the page container of the WAVE EDIT tab.
    std::unique_ptr<WaveEditor> waveEditor;

    // FX page: the effect rack (in mainPage[0]).
    std::unique_ptr<EffectOrder> effectRack;

    // The FX and MOD menus' files (EditorFxPage.cpp). Loads answer false when the file does not
    // open (nothing changes); saves write through writeFileSafely, so a failed write keeps the old file.
    bool loadEffectChain (const juce::File&);
    bool saveEffectChain (const juce::File&, const FileWriter& writer = {});
    bool resetEffectChain();
    bool loadModulationRouting (const juce::File&);
    bool saveModulationRouting (const juce::File&, const FileWriter& writer = {});
    void resetModulationRouting();

    // ARP page, inside mainPage[2] (EditorArpPage.cpp).
    std::unique_ptr<ArpEditor> noteView;
    std::unique_ptr<PatternArp> patternEditor;
    std::unique_ptr<KesButton> arpOnButton, arpPatternButton;
    std::unique_ptr<KesDropdown> arpModeBox, arpRateBox, arpPresetBox, arpOctaveBox;
    std::unique_ptr<DragNumControl> arpLengthDrag;
    // The files behind the preset menu's items from id 5 on, in menu order.
    juce::Array<juce::File> arpPresetFiles;
    // Replaces the plain write of a preset's bytes (tests make it fail half-way).
    FileWriter arpPresetWriter;

    // The ".kpa" files of the data directory's "arp_presets" folder and its sub-folders, in natural
    // order of their names (ignoring case); listArpPresets gives the names.
    juce::Array<juce::File> findArpPresets() const;
    // The preset menu's fixed items, then one per preset file (after a save too).
    void fillArpPresetBox();
    juce::StringArray listArpPresets() const;
    void readArpPreset (const juce::File&);
    void writeArpPreset (const juce::File&);
    // Takes a MIDI file's notes into the note view and the MIDI player (both empty for a broken file).
    void loadMidiFileIntoArp (const juce::String& path);
    // The browser's "PLAY_MIDI": a chosen entry's file goes to the note player; no entry, no change.
    void playMidiEntry (const juce::String& entryPath);

    // Modulation page: four MOD ENV pages with tabs, eight matrix rows.
    std::unique_ptr<juce::ImageButton> modEnvTab[4];
    std::unique_ptr<juce::Component> modEnvPage[4];
    std::unique_ptr<VisualADSR> modEnvDisplay[4];
    std::unique_ptr<KesSlider> modEnvKnobs[4][6]; // Amount, Attack, Decay, Sustain, Release, Curve
    std::unique_ptr<juce::ImageComponent> matrixRow[8];
    std::unique_ptr<KesDropdown> modSourceBox[8], modDestBox[8];
    std::unique_ptr<KesSlider> modRangeKnob[8];
    std::unique_ptr<juce::Label> matrixRowLabel[8];

    // LFO section (index: LFO1, LFO2).
    std::unique_ptr<juce::ImageButton> lfoTab[2];
    std::unique_ptr<juce::ImageComponent> lfoPage[2];
    std::unique_ptr<LFOView> lfoView[2];
    std::unique_ptr<KesDropdown> lfoWaveBox[2];
    std::unique_ptr<juce::ImageButton> lfoEditButton[2];
    std::unique_ptr<KesSlider> lfoVolumeKnob[2], lfoSpeedKnob[2];
    std::unique_ptr<KesButton> lfoFreeButton[2], lfoSyncButton[2], lfoRetrigButton[2];

    // Filter section.
    std::unique_ptr<juce::ComboBox> filterTypeBox;
    std::unique_ptr<FilterVIEW> filterView;
    std::unique_ptr<KesSlider> cutoffKnob, resonanceKnob, overdriveKnob;

    // Master section.
    std::unique_ptr<LCDSlider> panDisplay;
    std::unique_ptr<KesSlider> glideKnob;
    std::unique_ptr<KesDropdown> voiceCountBox;
    std::unique_ptr<KesButton> keyboardModeButton;
    std::unique_ptr<VUMeter> leftMeter, rightMeter;

    // Preset bar and the library browser (EditorPresetBar.cpp).
    std::unique_ptr<juce::TextButton> presetNameButton, previousPresetButton, nextPresetButton;
    std::unique_ptr<KesButton> presetLoadButton, presetSaveButton;
    std::unique_ptr<juce::ImageButton> browserButton;

    // The settings button and the covering components, created last so they lie above the rest.
    std::unique_ptr<KesButton> settingsButton;
    std::unique_ptr<AboutScreen> aboutScreen;
    std::unique_ptr<OptionsPanel> optionsPanel;
    std::unique_ptr<ProgressArea> progressArea;
    std::unique_ptr<WaitScreen> waitScreen;
    // Last in slot order, so it goes first.
    std::unique_ptr<BrowserGUI> browser;

    // Look-and-feel objects and the shared value bubble.
    std::unique_ptr<CustomLook> tuneKnobLook, mainLook;
    std::unique_ptr<CustomLook2> volumeLook;
    std::unique_ptr<CustomLook> rangeKnobLook, glideKnobLook;
    std::unique_ptr<KesTooltip> valueBubble;

    std::unique_ptr<WorkerPool> workerPool;
    bool dataDirectoryChecked = false;
    // Tests without a display take the editor as shown, so that its check asks.
    bool showingAssumed = false;

    // Tests only: each oscillator wave job calls this on its thread at each stage, to be held there.
    enum class WaveJobStage { started, bankRead };
    std::function<void (WaveJobStage)> waveJobHook;

private:
    // The component a host's wrapper holds this editor in, remembered for the destructor.
    juce::Component::SafePointer<juce::Component> holder;
    void removeWrapperWindow();

    // Construction steps of the sections (EditorSections*.cpp).
    void createOscillatorSection();
    void createOscillator (int k);
    void layOutOscillator (int k);
    void createEnvelopeTabsAndPages();
    void createMainTabsAndPages();
    void createLfoTabsPagesAndFilterBox();
    void createModulationPage (const juce::StringArray& modulationSourceNames);
    void layOutModulationPage();
    void createSectionKnobsAndMaster (const juce::StringArray& syncDivisionNames);
    void createEffectRack (const juce::StringArray& syncDivisionNames);
    void createSettingsButtonAndPanels();
    void createKeyboardModeAndMeters();
    void createOverlays();
    void createArpPage();
    void layOutArpPage();
    bool arpButtonClicked (juce::Button*);
    void arpChange (juce::ChangeBroadcaster*);
    void arpPresetChosen (int id);
    // The arpeggiator takes the pattern editor's pattern.
    void handPatternToArpeggiator();
    // Hands a note list to the MIDI player: the next block silences it, the list is swapped whole.
    void handOverMidiNotes (const std::vector<NoteEvent>& events);
    // Timer steps: the play position into the pattern editor and the note view.
    void followArpeggiator();
    // Refresh steps: steps and notes from the arpeggiator; mode, rate, octave, on/off and length.
    void refreshArpContent();
    void refreshArpSettings();

    // The settings button's menu and what its choices do.
    void showSettingsMenu();
    void settingsMenuChosen (int itemId);
    void buildTabGroups();
    // The tabs', on/off buttons', pages', LFO panels' and matrix rows' pictures from the slots.
    void handOutSlotPictures();

    // Knob of the sections: rotary, no text box, value bubble, the editor as slider listener.
    std::unique_ptr<KesSlider> makeKnob (int parameterIndex, const juce::String& tooltip, juce::LookAndFeel& look,
                                         int unitMode, juce::Component& parent);
    std::unique_ptr<KesButton> makeToggle (const juce::String& name, const juce::Image& stateImage,
                                           juce::Component& parent);

    // Tab behaviour: true when the button was a tab of one of the groups.
    bool selectTabOf (juce::Button* button);
    bool selectOscillatorSubPage (juce::Button* button);
    void showOscillatorSubPage (int k, int n);
    bool oscillatorButtonClicked (juce::Button* button);
    bool oscillatorChange (juce::ChangeBroadcaster* source);
    void selectTab (TabGroup& group, int index);

    // P := v: written with host notification only when it differs from the current value.
    void assign (int parameterIndex, float plainValue);
    // The same after the value is taken into the parameter's range (values read from files).
    void assignClamped (int parameterIndex, float plainValue);
    int wholeValue (int parameterIndex) const;

    // Parts of the timer's tick.
    void followEnvelopes();
    void followMeters();
    // The one timer of the window drives the repaints of the views that follow values set
    // elsewhere: each repaints only when what it shows has changed.
    void repaintWhatChanged();
    // Visible with every parent up to this window (works without a window on screen too).
    bool isShownInWindow (const juce::Component&) const;
    // Oscillator k's preview into its wave view when it differs from what the view shows; true
    // when the view changed.
    bool showPreview (int k);
    juce::Array<double> preview; // reused by every tick
    std::vector<KesSlider*> sliders; // every knob, bar and fader, followed by the editor's timer

    // The library scan: the browser's lists, the wave choosers' lists and the library's waves in the
    // custom wave bank, all again from the current index (ids are positions in it).
    void scanLibrary();
    // The four choosers take the scanned lists, each keeping its choice by file.
    void updateWaveChoosers();

    // Preset bar and browser (EditorPresetBar.cpp).
    void createBrowser();
    void createPresetNameButtons();
    void createBrowserButtonAndSettings();
    void createPresetLoadSaveButtons();
    void layOutPresetBar();
    bool presetBarButtonClicked (juce::Button* button); // true: it was one of the bar's buttons
    void stepPreset (bool next);
    void choosePresetToLoad();
    void choosePresetToSave();
    void initializePreset();
    void openUserManual();
    void openBrowserOnOscillatorSources (int k);
    // The browser's messages: true when the message was one of them.
    bool browserMessage (const juce::String& message);
    void loadChosenPreset();
    // Bounded: without audio blocks the voices are stopped here.
    void releaseVoicesBounded();
    // What a data-directory setup reports, on the message thread.
    void dataDirectorySetupReported (DataDirectorySetup::Outcome, const juce::String& path);

    // The effect rack's pictures, switches and types from the processor's slots and parameters.
    void showRackPanelImages();
    void showRackSwitchesAndTypes();
    // The rack's on/off buttons show the FXACTIVE parameters (without notification).
    void showRackSwitches();
    // A click on a rack on/off button writes its FXACTIVE through the host; true when it was one.
    bool rackSwitchClicked (juce::Button* button);
    // The rack's types and order into the parameters and the processor.
    void effectRackChanged();
    // The FX and MOD tabs' menu choices.
    void mainMenuChosen (juce::ChangeBroadcaster* source);
    void showRouteSelections (int route);

    // Parts of the action handler (EditorActions.cpp).
    void updateDelaySync (bool on);
    void applyTagMessage (const juce::Array<juce::var>& elements, bool remove);
    bool applyWaveChoices (const juce::Array<juce::var>& elements); // true: the handler ends
    // Builds bank wave `bankId` into oscillator k's table on the worker pool, for source change
    // `change` (KestraneV2AudioProcessor::changeOscillatorSource): dropped once a later one counts.
    void loadOscillatorWave (int k, int bankId, int change);
    void loadSampleInstrument (int k, const juce::String& path);

    // The WAVE EDIT page (EditorWaveEditPage.cpp).
    void createWaveEditPage();
    // The wave editor's target, 1..6 (its selector's id), or 0 when it has none.
    int waveEditTarget() const;
    void showWaveEditTarget();
    void applyWaveEdit();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestraneV2AudioProcessorEditor)
};
