#include "editor/KestraneV2AudioProcessorEditor.h"

#include "editor/EditorLayout.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterTable.h"
#include "resources/ThemeImageSet.h"

namespace
{
    // The frame's images in painting order; the main tab sheet's filler is painted apart.
    const EditorLayout::PaintedImage framePictures[] {
        { ThemeSlot::background, 0, 0 },     { ThemeSlot::oscPanel, 1, 79 },   { ThemeSlot::filterPanel, 241, 58 },
        { ThemeSlot::envelopePanel, 429, 79 }, { ThemeSlot::masterPanel, 780, 296 },
    };
    const EditorLayout::PaintedImage presetBarPictures[] {
        { ThemeSlot::presetBarImage, 479, 10 }, { ThemeSlot::presetArrowLeftImage, 485, 13 },
        { ThemeSlot::presetArrowRightImage, 809, 13 },
    };

    // Every component below `root` (not `root` itself), depth first.
    void forEachDescendant (juce::Component& root, const std::function<void (juce::Component&)>& f)
    {
        for (auto* child : root.getChildren())
        {
            forEachDescendant (*child, f);
            f (*child);
        }
    }
}

KestraneV2AudioProcessorEditor::KestraneV2AudioProcessorEditor (KestraneV2AudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (&p) // step 1: base, processor, tooltip window, lock
{
    // A load that finishes from here on leaves its controls for this editor to refresh.
    processor->editorOpened();
    // A host may restore a state on another thread meanwhile: the window is built from the state
    // as a whole, before or after the load. (The framework holds its editor lock here, so this is
    // the one order of the two locks; the load itself never asks for the editor lock.)
    const RankedLock::ScopedLockType loadScope (processor->presetLock);
    auto& images = processor->ThemeImages;

    // Step 2: the look-and-feel objects.
    tuneKnobLook = std::make_unique<CustomLook>();
    mainLook = std::make_unique<CustomLook>();
    volumeLook = std::make_unique<CustomLook2>();
    rangeKnobLook = std::make_unique<CustomLook>();
    glideKnobLook = std::make_unique<CustomLook>();

    // Step 3: the library browser, hidden.
    createBrowser();
    // Step 4: the library scan.
    scanLibrary();

    // Step 5: the shared value bubble.
    valueBubble = std::make_unique<KesTooltip>();
    addAndMakeVisible (*valueBubble);
    valueBubble->setAlwaysOnTop (true);

    // Step 6: name lists used while building.
    const juce::StringArray syncDivisionNames { "1/16", "1/8", "1/4", "1/2", "1/1", "2/1", "3/1", "4/1" };
    const juce::StringArray modulationSourceNames { "---", "LFO1", "LFO2", "PITCH WHEEL", "MOD WHEEL",
                                                    "VELOCITY", "FILTER ENV", "AMP ENV", "ARP VELOCITY" };

    // Step 7: images of the looks; the tuning and glide strips start white until a theme is applied.
    tuneKnobLook->knobStrip = ThemeImageSet::picture ("tuneKnob", ThemeImageSet::white);
    mainLook->knobStrip = images[ThemeSlot::mainKnobStrip];
    glideKnobLook->knobStrip = ThemeImageSet::glideKnobStrip (ThemeImageSet::white);
    volumeLook->thumbImage = images[ThemeSlot::volumeThumb];

    // Step 8.
    if (processor->presetName.isEmpty())
        processor->presetName = "Default";

    // Step 9: preset name and arrows.
    createPresetNameButtons();
    // Step 10.
    createOscillatorSection();

    // Step 11.
    createEnvelopeTabsAndPages();

    // Step 12.
    createMainTabsAndPages();

    // Step 13: the FX page's effect rack.
    createEffectRack (syncDivisionNames);

    // Step 14: the ARP page contents. The pages' pictures, like every tab's, are handed out once all
    // of them exist.
    createArpPage();

    // Step 15.
    createLfoTabsPagesAndFilterBox();

    // Step 16.
    rangeKnobLook->knobStrip = images[ThemeSlot::smallKnobStrip];
    createModulationPage (modulationSourceNames);

    // Step 17.
    createSectionKnobsAndMaster (syncDivisionNames);

    // Step 18: browser button and the browser's settings; the wave editor; preset save and load
    // buttons; the settings button, about screen and settings panel; keyboard mode and meters;
    // progress area and wait screen; the browser's background.
    createBrowserButtonAndSettings();
    createWaveEditPage();
    createPresetLoadSaveButtons();
    createSettingsButtonAndPanels();
    createKeyboardModeAndMeters();
    createOverlays();
    browser->setBackgroundImage (images[ThemeSlot::browserBackground]);

    buildTabGroups();
    handOutSlotPictures();

    // Step 19.
    restorePageSelection();
    refreshWaveViews();

    // Step 20.
    loadThemeSetting();

    // Step 21: the background decides the window size; its bottom 23 rows are never shown.
    const auto& background = images[ThemeSlot::background];
    if (background.isValid())
        setSize (background.getWidth(), background.getHeight() - 23);
    else
        setSize (907, 568);

    // Step 22. The wave-job pool starts with the first wave job: an editor that is opened and closed
    // without one never starts (or has to stop) its four threads. The window's one timer also keeps
    // every knob and bar in line with its parameter.
    forEachDescendant (*this, [this] (juce::Component& c)
    {
        if (auto* slider = dynamic_cast<KesSlider*> (&c))
        {
            slider->followFromOwner();
            sliders.push_back (slider);
        }
    });
    startTimerHz (30);
}

KestraneV2AudioProcessorEditor::~KestraneV2AudioProcessorEditor()
{
    processor->editorClosed();
    stopTimer();
    removeWrapperWindow();

    // 1. No child may draw with a look that is about to go.
    setLookAndFeel (nullptr);
    forEachDescendant (*this, [] (juce::Component& c) { c.setLookAndFeel (nullptr); });

    // 2. The wait screen and the library lists.
    waitScreen.reset();
    wavetableEntries.clear();
    sampleEntries.clear();
    // 3. The pool runs what is queued and joins its threads (never killed) before anything goes.
    workerPool.reset();

    // 4.
    valueBubble.reset();
    glideKnobLook.reset();
    rangeKnobLook.reset();
    tuneKnobLook.reset();
    volumeLook.reset();
    mainLook.reset();

    // 5. The children go in reverse slot order with the members.
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& images = processor->ThemeImages;
    auto draw = [&g] (const juce::Image& image, int x, int y)
    {
        if (image.isValid())
            g.drawImageAt (image, x, y);
    };

    for (auto& p : framePictures)
        draw (images[(size_t) p.slot], p.x, p.y);

    const auto& tabSheet = images[ThemeSlot::mainTabSheet];
    if (tabSheet.isValid())
        draw (tabSheet.getClippedImage (EditorLayout::mainTabFillerSource), EditorLayout::mainTabFiller.x,
              EditorLayout::mainTabFiller.y);

    for (auto& p : presetBarPictures)
        draw (images[(size_t) p.slot], p.x, p.y);
}

void KestraneV2AudioProcessorEditor::resized()
{
    using namespace EditorLayout;

    for (int k = 0; k < 4; ++k)
        layOutOscillator (k);

    for (int k = 0; k < 4; ++k)
    {
        mainTab[k]->setBounds (EditorLayout::mainTab (k));
        mainPage[k]->setBounds (EditorLayout::mainPage);
    }

    layOutModulationPage();
    layOutArpPage();

    ampEnvTab->setBounds (EditorLayout::ampEnvTab);
    filterEnvTab->setBounds (EditorLayout::filterEnvTab);
    ampEnvPage->setBounds (envPage);
    filterEnvPage->setBounds (envPage);
    ampEnvDisplay->setBounds (envDisplay);
    filterEnvDisplay->setBounds (envDisplay);
    for (int i = 0; i < numEnvelopeKnobs; ++i)
    {
        ampEnvKnobs[i]->setBounds (envKnobs[i]);
        filterEnvKnobs[i]->setBounds (envKnobs[i]);
    }

    for (int l = 0; l < 2; ++l)
    {
        lfoTab[l]->setBounds (EditorLayout::lfoTab[l]);
        lfoPage[l]->setBounds (EditorLayout::lfoPage);
        lfoView[l]->setBounds (EditorLayout::lfoView);
        lfoWaveBox[l]->setBounds (EditorLayout::lfoWaveBox);
        lfoEditButton[l]->setBounds (EditorLayout::lfoEditButton);
        lfoVolumeKnob[l]->setBounds (EditorLayout::lfoVolumeKnob);
        lfoSpeedKnob[l]->setBounds (EditorLayout::lfoSpeedKnob);
        lfoFreeButton[l]->setBounds (EditorLayout::lfoFreeButton);
        lfoSyncButton[l]->setBounds (EditorLayout::lfoSyncButton);
        lfoRetrigButton[l]->setBounds (EditorLayout::lfoRetrigButton);
    }

    filterTypeBox->setBounds (EditorLayout::filterTypeBox);
    filterView->setBounds (EditorLayout::filterView);
    cutoffKnob->setBounds (EditorLayout::cutoffKnob);
    resonanceKnob->setBounds (EditorLayout::resonanceKnob);
    overdriveKnob->setBounds (EditorLayout::overdriveKnob);

    masterVolumeFader->setBounds (EditorLayout::masterVolumeFader);
    panDisplay->setBounds (EditorLayout::panDisplay);
    leftMeter->setBounds (EditorLayout::leftMeter);
    rightMeter->setBounds (EditorLayout::rightMeter);
    voiceCountBox->setBounds (EditorLayout::voiceCountBox);
    glideKnob->setBounds (EditorLayout::glideKnob);
    keyboardModeButton->setBounds (EditorLayout::keyboardModeButton);

    layOutPresetBar();
    settingsButton->setBounds (EditorLayout::settingsButton);
    optionsPanel->setBounds (EditorLayout::optionsPanel);
    for (juce::Component* overlay : { (juce::Component*) aboutScreen.get(), (juce::Component*) progressArea.get(),
                                      (juce::Component*) waitScreen.get() })
        if (overlay != nullptr)
            overlay->setBounds (getLocalBounds());
}

void KestraneV2AudioProcessorEditor::parentHierarchyChanged()
{
    if (auto* parent = getParentComponent())
        holder = parent;
}

void KestraneV2AudioProcessorEditor::removeWrapperWindow()
{
   #if JUCE_LINUX || JUCE_BSD
    // On Linux the VST2 wrapper runs the plug-in's messages on the host's thread while the
    // component holding this editor exists, and hands them back to the plug-in's own message
    // thread as that holder is destroyed, just before the holder's window goes. From the host's
    // editor close that is harmless, but the wrapper also deletes the holder from other calls: when
    // the host deletes the plug-in with the editor open, or after it put off a close while a dialog
    // was modal. The window would then be destroyed on the host's thread while the plug-in's thread
    // already paints it. The holder lets go of this editor only to delete it, so its window goes
    // now, while the host's thread still runs the messages.
    if (processor->wrapperType == juce::AudioProcessor::wrapperType_VST && holder != nullptr
        && getParentComponent() == nullptr && holder->isOnDesktop())
        holder->removeFromDesktop();
   #endif
}

void KestraneV2AudioProcessorEditor::mouseDown (const juce::MouseEvent& e)
{
    // The editor listens to the About overlay's presses; other presses do nothing.
    if (e.eventComponent == aboutScreen.get())
        aboutScreen->setVisible (false);
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::assign (int parameterIndex, float plainValue)
{
    auto* parameter = processor->parameter (parameterIndex);
    if (parameter != nullptr && parameter->get() != plainValue)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

int KestraneV2AudioProcessorEditor::wholeValue (int parameterIndex) const
{
    return toWholeNumber (processor->value (parameterIndex));
}
