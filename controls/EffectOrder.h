#pragma once

#include "controls/CustomLook.h"
#include "controls/EffectHolder.h"
#include "controls/EffectSlot.h"
#include "controls/KesDropdown.h"
#include "controls/KesSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

class KesTooltip;

// The FX page's rack: six effect panels side by side (reverb, delay, chorus, phaser, distortion,
// EQ by id), each with its picture, on/off button, type drop-down (all but the EQ), drag handle and
// knobs. A panel dragged by its handle changes the order; the rack reports the order, its type
// choices and its delay-sync buttons to its owner and writes no parameter itself (its knobs are
// bound to theirs). Message thread only.
class EffectOrder : public juce::Component,
                    private juce::Timer,
                    public juce::ActionListener,
                    public juce::Button::Listener,
                    public juce::ChangeListener,
                    public juce::ChangeBroadcaster,
                    public juce::ActionBroadcaster
{
public:
    enum EffectId { reverb = 0, delay, chorus, phaser, distortion, eq, numEffects };
    static constexpr int numTypeDropdowns = 5;
    static constexpr int numSliders = 27;

    // Panel size and the row's geometry: position p's home is (5 + 128 p, 5, 128, 239).
    static constexpr int panelWidth = 128, panelHeight = 239, rowX = 5, rowY = 5;
    static juce::Rectangle<float> homeOf (int position)
    {
        return { (float) (rowX + panelWidth * position), (float) rowY, (float) panelWidth, (float) panelHeight };
    }

    EffectOrder();
    ~EffectOrder() override;

    // Division names of the delay's tempo sync; must come before setupDelay.
    void setSyncDivisionNames (const juce::StringArray& names) { divisionNames = names; }

    using Param = juce::AudioParameterFloat;
    void setupReverb (Param& delayTime, Param& size, Param& damp, Param& mix);
    void setupDelay (Param& time, Param& feedback, Param& filter, Param& mix);
    void setupChorus (Param& depth, Param& rate, Param& highPass, Param& mix);
    void setupPhaser (Param& depth, Param& rate, Param& feedback, Param& mix);
    void setupDistortion (Param& drive, Param& tone, Param& amount, Param& mix);
    void setupEq (Param& highFreq, Param& highGain, Param& midFreq, Param& midGain, Param& lowFreq, Param& lowGain,
                  Param& mix);

    // The on/off parameters in effect-id order (reverb, delay, chorus, phaser, distortion, EQ):
    // each button shows whether its parameter is on, without notification.
    void setActiveStates (const std::array<const juce::AudioProcessorParameter*, numEffects>& parameters);
    // The type parameters (reverb, delay, chorus, phaser, distortion): each drop-down selects the
    // item at the parameter's whole value, without notification.
    void setTypeSelections (const std::array<const juce::AudioProcessorParameter*, numTypeDropdowns>& parameters);

    int getStoredType (int i) const { return juce::isPositiveAndBelow (i, numTypeDropdowns) ? storedTypes[(size_t) i] : 0; }
    // Called by the owner once it has taken the stored types: a later report (a drag's) carries none.
    void clearStoredTypes() { storedTypes.fill (0); }
    // The selected item's index in type drop-down i (-1 when none).
    int getTypeSelection (int i) const;

    // Turns the matching sync button on with notification (a change runs buttonClicked).
    void setDelaySync (bool on);

    // Position -> effect id. Anything but an arrangement of the six ids keeps the current order.
    void setOrder (juce::Array<int> order);
    juce::Array<int> getOrder() const;

    void setPanelImages (const std::array<juce::Image, numEffects>& images) { panelImages = images; }
    void applyPanelImages();

    // Every knob shows its value in this bubble.
    void setSliderTooltip (KesTooltip* tooltip);

    // The looks: 46-pixel knobs (strip given by the owner) and the EQ's 36-pixel knobs.
    CustomLook knobLook, smallKnobLook;

    // Reached by the owner and by tests.
    std::array<std::unique_ptr<EffectHolder>, numEffects> panels, handles;
    std::array<std::unique_ptr<juce::ImageButton>, numEffects> onOffButtons;
    std::array<std::unique_ptr<KesSlider>, numSliders> sliders;
    std::array<std::unique_ptr<KesDropdown>, numTypeDropdowns> typeDropdowns;
    std::unique_ptr<juce::ImageButton> syncOffButton, syncOnButton;
    std::array<EffectSlot, numEffects> slots;
    int dragIndex = -1;
    bool dragActive = false;

    KesSlider& delayTimeSlider() const { return *sliders[4]; }
    const EffectSlot& slotOf (int effectId) const { return slots[(size_t) effectId]; }

    void actionListenerCallback (const juce::String&) override {}
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;
    using juce::Timer::isTimerRunning;

    void layoutPanels();

private:
    // The sliders of a panel: index of its first slider in `sliders`.
    static int firstSliderOf (int effectId) { return 4 * effectId; }
    void setupFourKnobs (int effectId, const std::array<Param*, 4>& parameters);
    void setupTypeDropdown (int effectId, const juce::StringArray& items);
    void addKnob (int index, Param& parameter, juce::LookAndFeel& look, juce::Rectangle<int> bounds, int effectId);
    // The panel's picture again (by id).
    void showPanelImage (int effectId);
    // Slot of the panel at a position, or -1.
    int effectAt (int position) const;
    void startDragAt (juce::Point<int> mouseDown);
    void moveDragged (int distance);
    void takePlaceUnderDragged();

    std::array<juce::Image, numEffects> panelImages;
    std::array<int, numTypeDropdowns> storedTypes {};
    juce::StringArray divisionNames;
    juce::Image onOffSprite, handleIcon, syncOffSprite, syncOnSprite;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectOrder)
};
