/*
 * Builds and runs the effect rack: one picture panel per effect with an on/off switch and a drag
 * grip, knobs added by the setup functions, type drop-downs, and the delay's two sync buttons.
 * Each effect has a slot holding its place in the row, its home bounds and its drag state;
 * getOrder turns these places into an order list and setOrder writes them back. A drag starts on a
 * grip, moves that panel sideways and shifts the other places as its centre crosses their homes;
 * mouseUp snaps every panel home. The owner hears of drags, order and type choices through change
 * messages and of sync through action messages.
 */
#include "controls/EffectOrder.h"

#include "controls/KesTooltip.h"
#include "controls/ParameterAccess.h"
#include "engine/EffectChain.h"
#include "processor/ParameterTable.h"
#include "resources/ThemeImageSet.h"

namespace
{
    // A button drawn from a sprite of two halves: normal and over the upper half, down the lower.
    void setSpriteImages (juce::ImageButton& button, const juce::Image& sprite)
    {
        // An invalid sprite leaves the button without images.
        if (! sprite.isValid())
            return;
        // Integer halving: a 26 by 52 sprite gives two 26 by 26 halves, and an odd height drops
        // its last row.
        const int w = sprite.getWidth(), h = sprite.getHeight() / 2;
        const auto up = sprite.getClippedImage ({ 0, 0, w, h });
        const auto down = sprite.getClippedImage ({ 0, h, w, h });
        const auto clear = juce::Colours::transparentBlack;
        // The first flag resizes the button to the half image, so callers set its bounds
        // afterwards; the hit-test alpha threshold of 0 makes the whole button clickable.
        button.setImages (true, true, true, up, 1.0f, clear, up, 1.0f, clear, down, 1.0f, clear, 0.0f);
    }

    // Knob positions are panel-local; the delay has its own layout because its sync buttons sit
    // where the others' first knobs go.
    const juce::Point<int> fourKnobPositions[4] { { 8, 67 }, { 68, 87 }, { 8, 147 }, { 68, 172 } };
    const juce::Point<int> delayKnobPositions[4] { { 8, 98 }, { 68, 98 }, { 8, 172 }, { 68, 172 } };
    const juce::Point<int> eqSmallKnobPositions[6] { { 8, 30 }, { 78, 30 }, { 8, 80 }, { 78, 80 }, { 8, 130 }, { 78, 130 } };
    const juce::Point<int> eqMixKnobPosition { 38, 173 };
    constexpr int knobSize = 46, smallKnobSize = 36;

    const juce::Rectangle<int> handleBounds { 105, 5, 15, 16 };
    const juce::Rectangle<int> typeDropdownBounds { 5, 31, 111, 22 };
    const juce::Rectangle<int> syncOffBounds { 9, 63, 53, 23 }, syncOnBounds { 62, 63, 53, 23 };
    // Shared only by the two delay sync buttons, so turning one on turns the other off.
    constexpr int syncRadioGroup = 6060;
    // The grip of a panel: a 20-pixel square at its home's top, 100 pixels in.
    constexpr int gripOffsetX = 100, gripSize = 20;
}

EffectOrder::EffectOrder()
{
    smallKnobLook.knobStrip = ThemeImageSet::glideKnobStrip (ThemeImageSet::white);
    onOffSprite = ThemeImageSet::fixedImage ("rackOnOff");
    handleIcon = ThemeImageSet::fixedImage ("rackHandle");
    syncOffSprite = ThemeImageSet::fixedImage ("rackSyncOff");
    syncOnSprite = ThemeImageSet::fixedImage ("rackSyncOn");

    // Slots start in identity order, effect e at place e with its bounds at that home.
    for (int e = 0; e < numEffects; ++e)
    {
        auto& panel = panels[(size_t) e];
        panel = std::make_unique<EffectHolder>();
        addAndMakeVisible (*panel);

        // Each panel's switch and grip; the editor shows and writes the switches, the rack the grips' places.
        auto& onOff = onOffButtons[(size_t) e];
        onOff = std::make_unique<juce::ImageButton> (juce::String());
        onOff->setClickingTogglesState (true);
        setSpriteImages (*onOff, onOffSprite);
        onOff->setBounds (0, 0, 26, 26);
        panel->addAndMakeVisible (*onOff);

        auto& handle = handles[(size_t) e];
        handle = std::make_unique<EffectHolder>();
        handle->setImage (handleIcon);
        handle->setBounds (handleBounds);
        handle->setTooltip ("Drag to move the effect");
        panel->addAndMakeVisible (*handle);

        slots[(size_t) e].position = e;
        slots[(size_t) e].bounds = slots[(size_t) e].homeBounds = homeOf (e);
    }

    layoutPanels();
    // The timer re-lays out panels only while a drag is active; see timerCallback.
    startTimer (33);
}

EffectOrder::~EffectOrder()
{
    // The knobs and drop-downs use the rack's looks, which go before them.
    for (auto& slider : sliders)
        if (slider != nullptr)
            slider->setLookAndFeel (nullptr);
}

//==================================================================================================
void EffectOrder::addKnob (int index, Param& parameter, juce::LookAndFeel& look, juce::Rectangle<int> bounds, int effectId)
{
    // index is the rack-wide slider slot, not a position in the panel; the knob is owned by
    // sliders and shown as a child of the effect's panel.
    auto knob = std::make_unique<KesSlider> (parameter, 0.0);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 20, 20);
    knob->setLookAndFeel (&look);
    knob->setTooltip (parameter.getName (64));
    knob->setBounds (bounds);
    panels[(size_t) effectId]->addAndMakeVisible (*knob);
    sliders[(size_t) index] = std::move (knob);
}

void EffectOrder::setupFourKnobs (int effectId, const std::array<Param*, 4>& parameters)
{
    // Knobs take slider slots firstSliderOf(effectId) to + 3, in the order the parameters are
    // passed.
    const auto* positions = effectId == delay ? delayKnobPositions : fourKnobPositions;
    for (int i = 0; i < 4; ++i)
        addKnob (firstSliderOf (effectId) + i, *parameters[(size_t) i], knobLook,
                 { positions[i].x, positions[i].y, knobSize, knobSize }, effectId);
    showPanelImage (effectId);
}

void EffectOrder::setupTypeDropdown (int effectId, const juce::StringArray& items)
{
    auto& box = typeDropdowns[(size_t) effectId];
    box = std::make_unique<KesDropdown>();
    // Item ids start at 1, so index k has id k + 1; getTypeSelection and changeListenerCallback
    // rely on this.
    box->addItemList (items, 1);
    box->setSelectedIndex (0, false);
    box->setBounds (typeDropdownBounds);
    box->addChangeListener (this);
    panels[(size_t) effectId]->addAndMakeVisible (*box);
}

void EffectOrder::setupReverb (Param& delayTime, Param& size, Param& damp, Param& mix)
{
    setupFourKnobs (reverb, { &delayTime, &size, &damp, &mix });
    setupTypeDropdown (reverb, { "ROOM", "CATHEDRAL" });
}

void EffectOrder::setupDelay (Param& time, Param& feedback, Param& filter, Param& mix)
{
    setupFourKnobs (delay, { &time, &feedback, &filter, &mix });
    setupTypeDropdown (delay, { "NORMAL", "PING-PONG" });

    // While sync is on the time knob shows the division it stands for: n, n triplet, n dotted.
    auto& time_ = delayTimeSlider();
    // With four division names there are twelve labels, values 0 to 11, and division i takes
    // values 3i, 3i + 1 and 3i + 2.
    for (int i = 0; i < divisionNames.size(); ++i)
    {
        time_.addValueLabel (3 * i, divisionNames[i]);
        time_.addValueLabel (3 * i + 1, divisionNames[i] + "t");
        time_.addValueLabel (3 * i + 2, divisionNames[i] + "d");
    }
    // Ends at 3 x names - 1, so the last dotted label is reachable.
    time_.setDisplayRange (0.0, 3.0 * divisionNames.size() - 1.0);
    // Plain time text at the start, matching the sync-off button set below.
    time_.setCustomTextEnabled (false);

    auto& panel = *panels[delay];
    syncOffButton = std::make_unique<juce::ImageButton> (juce::String());
    syncOnButton = std::make_unique<juce::ImageButton> (juce::String());
    for (auto* button : { syncOffButton.get(), syncOnButton.get() })
    {
        button->setRadioGroupId (syncRadioGroup);
        button->setClickingTogglesState (true);
        button->addListener (this);
        panel.addAndMakeVisible (*button);
    }
    setSpriteImages (*syncOffButton, syncOffSprite);
    setSpriteImages (*syncOnButton, syncOnSprite);
    syncOffButton->setBounds (syncOffBounds);
    syncOnButton->setBounds (syncOnBounds);
    syncOffButton->setTooltip ("Delay time in milliseconds");
    syncOnButton->setTooltip ("Delay time in notes of the host's tempo");
    // No notification, so setup sends no sync message.
    syncOffButton->setToggleState (true, juce::dontSendNotification);
}

void EffectOrder::setupChorus (Param& depth, Param& rate, Param& highPass, Param& mix)
{
    setupFourKnobs (chorus, { &depth, &rate, &highPass, &mix });
    setupTypeDropdown (chorus, { "CHORUS", "FLANGER", "VIBRATO" });
}

void EffectOrder::setupPhaser (Param& depth, Param& rate, Param& feedback, Param& mix)
{
    setupFourKnobs (phaser, { &depth, &rate, &feedback, &mix });
    setupTypeDropdown (phaser, { "6-STAGE PHASER", "TIGHT PHASER" });
}

void EffectOrder::setupDistortion (Param& drive, Param& tone, Param& amount, Param& mix)
{
    setupFourKnobs (distortion, { &drive, &tone, &amount, &mix });
    setupTypeDropdown (distortion, { "OVERDRIVE", "DECIMATE", "HARDCLIP", "SOFTCLIP", "PUNCH" });
}

void EffectOrder::setupEq (Param& highFreq, Param& highGain, Param& midFreq, Param& midGain, Param& lowFreq,
                           Param& lowGain, Param& mix)
{
    Param* small[] { &highFreq, &highGain, &midFreq, &midGain, &lowFreq, &lowGain };
    for (int i = 0; i < 6; ++i)
        addKnob (firstSliderOf (eq) + i, *small[i], smallKnobLook,
                 { eqSmallKnobPositions[i].x, eqSmallKnobPositions[i].y, smallKnobSize, smallKnobSize }, eq);
    addKnob (firstSliderOf (eq) + 6, mix, knobLook, { eqMixKnobPosition.x, eqMixKnobPosition.y, knobSize, knobSize }, eq);
    showPanelImage (eq);
}

//==================================================================================================
void EffectOrder::setActiveStates (const std::array<const juce::AudioProcessorParameter*, numEffects>& parameters)
{
    // Null parameters are skipped, and any non-zero normalised value counts as on; no
    // notification, so the switches report no clicks.
    for (int e = 0; e < numEffects; ++e)
        if (parameters[(size_t) e] != nullptr)
            onOffButtons[(size_t) e]->setToggleState (normalisedValue (*parameters[(size_t) e]) != 0.0f,
                                                      juce::dontSendNotification);
}

void EffectOrder::setTypeSelections (const std::array<const juce::AudioProcessorParameter*, numTypeDropdowns>& parameters)
{
    // Stored values do not always come back exact (0.0299999 x 100): the nearest whole index.
    for (int i = 0; i < numTypeDropdowns; ++i)
        if (parameters[(size_t) i] != nullptr && typeDropdowns[(size_t) i] != nullptr)
            typeDropdowns[(size_t) i]->setSelectedIndex (toWholeNumber (normalisedValue (*parameters[(size_t) i]) * 100.0f),
                                                         false);
}

int EffectOrder::getTypeSelection (int i) const
{
    // Returns -1 for an index out of range or a kind with no drop-down; otherwise the zero-based
    // index from the 1-based id.
    if (! juce::isPositiveAndBelow (i, numTypeDropdowns) || typeDropdowns[(size_t) i] == nullptr)
        return -1;
    return typeDropdowns[(size_t) i]->getSelectedId() - 1;
}

// With notification the button's click reaches buttonClicked, which updates the time knob and
// sends the sync messages; if that button is already on, nothing changes and nothing is sent.
void EffectOrder::setDelaySync (bool on)
{
    if (auto* button = on ? syncOnButton.get() : syncOffButton.get())
        button->setToggleState (true, juce::sendNotification);
}

void EffectOrder::setOrder (juce::Array<int> order)
{
    // order[i] is the effect at place i; a list that EffectChain does not accept as an order
    // leaves the rack as it is.
    if (! EffectChain::isEffectOrder (order.getRawDataPointer(), order.size()))
        return;

    for (int i = 0; i < numEffects; ++i)
    {
        auto& slot = slots[(size_t) order[i]];
        slot.position = i;
        slot.bounds = slot.homeBounds = homeOf (i);
        // Any panel being dragged is dropped at its new home.
        slot.dragging = false;
    }
    layoutPanels();
}

// Inverts the slots' places: places e0 2, e1 0, e2 1 give the order 1, 2, 0; places outside the
// row are skipped.
juce::Array<int> EffectOrder::getOrder() const
{
    juce::Array<int> order;
    order.resize (numEffects);
    for (int e = 0; e < numEffects; ++e)
        if (juce::isPositiveAndBelow (slots[(size_t) e].position, numEffects))
            order.set (slots[(size_t) e].position, e);
    return order;
}

void EffectOrder::applyPanelImages()
{
    for (int e = 0; e < numEffects; ++e)
        showPanelImage (e);
}

void EffectOrder::showPanelImage (int effectId)
{
    // panelImages is indexed by effect id, like panels.
    panels[(size_t) effectId]->setImage (panelImages[(size_t) effectId]);
}

// Only knobs that exist at the call get the popup, so it belongs after the setup calls.
void EffectOrder::setSliderTooltip (KesTooltip* tooltip)
{
    for (auto& slider : sliders)
        if (slider != nullptr)
            slider->setPopup (tooltip);
}

//==================================================================================================
void EffectOrder::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the drop-down that changed carries its choice; the owner writes that type alone.
    storedTypes.fill (0);
    // storedTypes holds the changed drop-down's 1-based id: choosing PING-PONG in the delay's
    // gives storedTypes[delay] = 2, with every other entry 0.
    for (int i = 0; i < numTypeDropdowns; ++i)
        if (typeDropdowns[(size_t) i] != nullptr && source == typeDropdowns[(size_t) i].get())
            storedTypes[(size_t) i] = typeDropdowns[(size_t) i]->getSelectedId();
    sendChangeMessage();
}

void EffectOrder::buttonClicked (juce::Button* button)
{
    // Turning one sync button on also reports the other one going off (their radio group): only
    // the button that is now on speaks, so the delay is told once.
    if (! button->getToggleState())
        return;

    if (button == syncOffButton.get())
    {
        delayTimeSlider().setCustomTextEnabled (false);
        delayTimeSlider().repaint();
        sendActionMessage ("UPDATE_DELAY_SYNC_0");
    }
    else if (button == syncOnButton.get())
    {
        delayTimeSlider().setCustomTextEnabled (true);
        delayTimeSlider().repaint();
        sendActionMessage ("UPDATE_DELAY_SYNC_1");
    }
    else
    {
        return;
    }
    // Sent after the action message, once per sync change.
    sendChangeMessage();
}

//==================================================================================================
int EffectOrder::effectAt (int position) const
{
    // Linear search; -1 when no slot holds that place.
    for (int e = 0; e < numEffects; ++e)
        if (slots[(size_t) e].position == position)
            return e;
    return -1;
}

// Grips are hit-tested at each place's home, not at a panel's current bounds: a home at x 10 has
// its grip from x 110 to 129 and from its top to 19 below. A press outside every grip starts
// nothing.
void EffectOrder::startDragAt (juce::Point<int> down)
{
    for (int p = 0; p < numEffects; ++p)
    {
        const auto home = homeOf (p);
        const int gripX = (int) home.getX() + gripOffsetX, gripY = (int) home.getY();
        if (down.x >= gripX && down.x < gripX + gripSize && down.y >= gripY && down.y < gripY + gripSize)
        {
            const int e = effectAt (p);
            if (e < 0)
                return;
            auto& slot = slots[(size_t) e];
            slot.dragging = true;
            slot.dragStartX = (int) home.getX();
            // -1 marks that the panel has not moved yet, which moveDragged reads.
            slot.dragX = -1;
            dragIndex = e;
            dragActive = true;
            // Tells the owner a drag has begun.
            sendChangeMessage();
            return;
        }
    }
}

void EffectOrder::moveDragged (int distance)
{
    // Only x changes; the panel stays at its home's height.
    auto& slot = slots[(size_t) dragIndex];
    int x;
    // The first move follows the mouse; later ones go half way, which smooths the motion.
    if (slot.dragX == -1)
        x = juce::jmax (rowX, juce::jmin (slot.dragStartX + distance, getWidth() - (panelWidth - 1)));
    else
        x = juce::jmax (rowX, juce::jmin ((int) (0.5 * (slot.dragStartX + distance) + 0.5 * slot.dragX),
                                          getWidth() - (panelWidth + 5)));
    slot.dragX = x;
    slot.bounds.setX ((float) x);
}

void EffectOrder::takePlaceUnderDragged()
{
    auto& dragged = slots[(size_t) dragIndex];
    const auto centre = dragged.bounds.getCentre();
    for (int p = 0; p < numEffects; ++p)
    {
        if (p == dragged.position)
            continue;
        const auto r = homeOf (p);
        // The centre must lie within the home, excluding its last pixel column and row.
        if (! (centre.x >= r.getX() && centre.y >= r.getY() && r.getRight() >= centre.x + 1.0f
               && r.getBottom() >= centre.y + 1.0f))
            continue;

        // Every panel between the dragged one's old place and p moves one place towards the old
        // place, so a flick across several places still leaves one panel per place.
        const int from = dragged.position;
        for (auto& other : slots)
        {
            if (&other == &dragged)
                continue;
            // Moving from place 1 to 3 turns places 2 and 3 into 1 and 2; moving from 3 to 1 turns
            // 1 and 2 into 2 and 3.
            if (p > from && other.position > from && other.position <= p)
                --other.position;
            else if (p < from && other.position >= p && other.position < from)
                ++other.position;
        }
        dragged.position = p;
        // Only the first home under the centre is taken per drag step.
        return;
    }
}

void EffectOrder::mouseDrag (const juce::MouseEvent& event)
{
    // Converted to rack coordinates so grip tests and distances use the rack's space; presses on
    // panels and grips reach the rack because both let clicks through.
    const auto e = event.getEventRelativeTo (this);
    // Tried on every drag event until a drag starts, always with the same press position.
    if (! dragActive)
        startDragAt (e.getMouseDownPosition());
    if (! dragActive || ! juce::isPositiveAndBelow (dragIndex, numEffects))
        return;

    // The distance is horizontal only, measured from the press, not from the last event.
    moveDragged (juce::roundToInt (e.position.x - e.mouseDownPosition.x));
    takePlaceUnderDragged();
    repaint();
}

// Runs after any press, dragged or not: every slot snaps to the home of its final place, and the
// change message reports the end of the drag and the new order.
void EffectOrder::mouseUp (const juce::MouseEvent&)
{
    for (auto& slot : slots)
    {
        slot.dragging = false;
        slot.bounds = slot.homeBounds = homeOf (slot.position);
    }
    dragIndex = -1;
    dragActive = false;
    sendChangeMessage();
    layoutPanels();
    repaint();
}

// mouseDrag only repaints the rack, so panel bounds follow a drag at the timer's rate.
void EffectOrder::timerCallback()
{
    if (dragActive)
        layoutPanels();
}

void EffectOrder::layoutPanels()
{
    EffectHolder* dragged = nullptr;
    for (int e = 0; e < numEffects; ++e)
    {
        const auto& slot = slots[(size_t) e];
        auto& panel = *panels[(size_t) e];
        if (! juce::isPositiveAndBelow (slot.position, numEffects))
            continue;
        // A dragged panel is half transparent at its own moving bounds; the others sit at their
        // homes.
        if (slot.dragging)
        {
            panel.setAlpha (0.5f);
            panel.setBounds (slot.bounds.toNearestInt());
            dragged = &panel;
        }
        else
        {
            panel.setAlpha (1.0f);
            // Each resting panel comes to the front in effect order, without focus.
            panel.toFront (false);
            panel.setBounds (homeOf (slot.position).toNearestInt());
        }
    }
    // The dragged panel goes over the others, so it stays in sight while it moves.
    if (dragged != nullptr)
        dragged->toFront (true);
}
