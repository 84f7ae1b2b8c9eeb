#pragma once

#include "controls/CustomLook.h"
#include "controls/KesDropdown.h"
#include "controls/SampleFormer.h"
#include "controls/SingleCycleWave.h"
#include "processor/SettingsFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The WAVE EDIT page: draws, generates, imports, loads and saves the single-cycle waves of the four
// oscillators and the two LFOs. The wave of the current target is `wave`; the page tells its owner
// "WAVE_EDIT_ON_CHANGE" when the wave changed and "WAVE_EDIT_ON_SOURCE_CHANGE" when the target did
// (the owner then puts that target's wave into `wave` and the surface).
class WaveEditor : public juce::Component,
                   public juce::Button::Listener,
                   public juce::ActionListener,
                   public juce::ActionBroadcaster,
                   public juce::ChangeListener
{
public:
    // Generate menu ids.
    enum GenerateItem { sine = 1, saw, square, triangle, noise, analogSaw, silence, loadPreset, savePreset, importAudio };
    enum EditItem { inverse = 1, reverse };
    static constexpr int numTools = 6;

    WaveEditor();
    ~WaveEditor() override;

    // Targets 0..3 the oscillators, 4 and 5 the LFOs; the target change is announced.
    void selectTarget (int index);

    void resized() override;
    void paint (juce::Graphics&) override {}

    void buttonClicked (juce::Button*) override;
    void actionListenerCallback (const juce::String& message) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // What the menus' items do (the menus call these with the chosen id; 0 is a dismissal).
    void generate (int itemId);
    void edit (int itemId);
    // The file operations behind Load, Save and Import; each announces the change when done.
    void loadPresetFile (const juce::File& file);
    bool savePresetFile (const juce::File& file) const;
    void importAudioFile (const juce::File& file);

    SingleCycleWave wave;
    CustomLook look;
    std::unique_ptr<SampleFormer> surface;
    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<juce::ImageButton> generateButton, editButton;
    std::unique_ptr<juce::ImageButton> toolButtons[numTools];
    juce::PopupMenu generateMenu, presetsMenu, editMenu, subWaveformMenu;
    std::unique_ptr<juce::Label> generateLabel, editLabel;
    std::unique_ptr<KesDropdown> targetDropdown;
    juce::Image toolImages[numTools];
    // Replaces the plain stream write of Save when set (tests use it to fail half-way).
    FileWriter presetWriter;

private:
    void showGenerateMenu();
    void showEditMenu();
    void showSubWaveformMenu();
    void chooseFileFor (int itemId);
    void announceChange() { sendActionMessage ("WAVE_EDIT_ON_CHANGE"); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveEditor)
};
