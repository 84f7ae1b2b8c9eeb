// The FX page: the effect rack set up from the processor, its reports (types, order), and the FX and
// MOD tabs' menus with the effect-chain and modulation-routing files behind them.
#include "editor/KestraneV2AudioProcessorEditor.h"

#include "controls/DragGesture.h"
#include "controls/UserDialogs.h"
#include "editor/RoutingAndChainFiles.h"
#include "engine/EffectChain.h"
#include "engine/RegularFile.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterTable.h"
#include "resources/ThemeImageSet.h"

// Named, not anonymous: the sources are compiled in unity batches.
namespace FxPageFiles
{
    // The type parameters in the rack's drop-down order: reverb, delay, chorus, phaser, distortion.
    constexpr int typeParameters[EffectOrder::numTypeDropdowns] { ParamId::REVSEL, ParamId::DELAYSEL, ParamId::CHRSEL,
                                                                  ParamId::PHRSEL, ParamId::DISTSEL };

    constexpr int openFiles = 5;
    // These are the item ids shared by the FX and MOD tab menus; any other id, including 0, is
    // ignored.
    constexpr int menuLoad = 1, menuSave = 2, menuReset = 3;

    // The library's presets folder (the factory's is "Presets"), or the data directory without one.
    juce::File presetsFolder() { return UserDialogs::startFolder (juce::File (getDataDirectory()), "presets", false); }

}

// Builds the effect rack on the first main page. Look and feel, panel images and effect order are
// set before the parameter bindings, and the switches and types are shown from the parameters
// before the on/off buttons are listened to.
void KestraneV2AudioProcessorEditor::createEffectRack (const juce::StringArray& syncDivisionNames)
{
    using namespace ParamId;
    auto& p = *processor;

    effectRack = std::make_unique<EffectOrder>();
    mainPage[0]->addAndMakeVisible (*effectRack);
    effectRack->addActionListener (this);
    effectRack->addChangeListener (this);

    // The rack's knobs use the same knob strip as the main look.
    effectRack->knobLook.knobStrip = mainLook->knobStrip;
    effectRack->setSyncDivisionNames (syncDivisionNames);
    effectRack->setLookAndFeel (mainLook.get());
    showRackPanelImages();
    effectRack->setOrder (p.getEffectOrder());

    // This maps a parameter index to the processor's float parameter, by reference.
    auto param = [&p] (int index) -> juce::AudioParameterFloat& { return *p.parameter (index); };
    effectRack->setupReverb (param (REVERBDELAY), param (REVERBSIZE), param (REVERBDAMP), param (REVERBMIX));
    effectRack->setupDelay (param (DELAYTIME), param (DELAYFB), param (DELAYFILTER), param (DELAYMIX));
    effectRack->setupChorus (param (CHORUSDEPTH), param (CHORUSRATE), param (CHORUSHP), param (CHORUSMIX));
    effectRack->setupPhaser (param (PHASERDEPTH), param (PHASERRATE), param (PHASERFB), param (PHASERMIX));
    effectRack->setupDistortion (param (DISTDRIVE), param (DISTTONE), param (DISTAMT), param (DISTMIX));
    effectRack->setupEq (param (EQHFREQ), param (EQHGAIN), param (EQMFREQ), param (EQMGAIN), param (EQLFREQ),
                         param (EQLGAIN), param (EQMIX));

    showRackSwitchesAndTypes();
    for (auto& onOff : effectRack->onOffButtons)
        onOff->addListener (this);
    effectRack->setSliderTooltip (valueBubble.get());
    // The delay's sync display is on when DELAYSYNC is non-zero.
    effectRack->setDelaySync (p.value (DELAYSYNC) != 0.0f);

    // Three pixels larger than its page, which clips it.
    effectRack->setBounds (0, 0, 780, 252);
}

// Panel images sit in consecutive theme slots starting at effectPanelImages, one per effect.
void KestraneV2AudioProcessorEditor::showRackPanelImages()
{
    std::array<juce::Image, EffectOrder::numEffects> images;
    for (int e = 0; e < EffectOrder::numEffects; ++e)
        images[(size_t) e] = processor->ThemeImages[(size_t) (ThemeSlot::effectPanelImages + e)];
    effectRack->setPanelImages (images);
    effectRack->applyPanelImages();
}

// Each switch is the active parameter of effect e, as EffectChain numbers them.
void KestraneV2AudioProcessorEditor::showRackSwitches()
{
    std::array<const juce::AudioProcessorParameter*, EffectOrder::numEffects> switches;
    for (int e = 0; e < EffectOrder::numEffects; ++e)
        switches[(size_t) e] = processor->parameter (EffectChain::activeParameter (e));
    effectRack->setActiveStates (switches);
}

// The type drop-downs take the parameters in typeParameters order, so drop-down i shows
// typeParameters[i].
void KestraneV2AudioProcessorEditor::showRackSwitchesAndTypes()
{
    showRackSwitches();

    std::array<const juce::AudioProcessorParameter*, EffectOrder::numTypeDropdowns> types;
    for (int i = 0; i < EffectOrder::numTypeDropdowns; ++i)
        types[(size_t) i] = processor->parameter (FxPageFiles::typeParameters[i]);
    effectRack->setTypeSelections (types);
}

bool KestraneV2AudioProcessorEditor::rackSwitchClicked (juce::Button* button)
{
    // One gesture per click, so that a host records the switch on its automation lane.
    for (int e = 0; e < EffectOrder::numEffects; ++e)
        if (button == effectRack->onOffButtons[(size_t) e].get())
        {
            auto& parameter = *processor->parameter (EffectChain::activeParameter (e));
            // The toggle becomes a plain 0 or 1, which is converted to the parameter's normalised
            // value and written in a single gesture.
            DragGesture (parameter).writeOnce (parameter.convertTo0to1 (button->getToggleState() ? 1.0f : 0.0f));
            return true;
        }
    // False lets the caller offer the button to its other handlers.
    return false;
}

void KestraneV2AudioProcessorEditor::effectRackChanged()
{
    // Only a drop-down the user changed carries a type; then the order, which a drag may have changed.
    for (int i = 0; i < EffectOrder::numTypeDropdowns; ++i)
        if (effectRack->getStoredType (i) != 0 && effectRack->getTypeSelection (i) >= 0)
            assign (FxPageFiles::typeParameters[i], (float) effectRack->getTypeSelection (i));
    // Taken: a drag's report must not write a choice again over what the host has set since.
    effectRack->clearStoredTypes();

    // The order is written after the types, on every report from the rack.
    processor->setEffectOrder (effectRack->getOrder());
}

//==================================================================================================
void KestraneV2AudioProcessorEditor::mainMenuChosen (juce::ChangeBroadcaster* source)
{
    // Both tabs report through here, and any other broadcaster is ignored.
    const bool modulation = source == static_cast<juce::ChangeBroadcaster*> (modulationTab());
    const bool effects = source == static_cast<juce::ChangeBroadcaster*> (fxTab());
    if (! modulation && ! effects)
        return;

    // 0: the menu was dismissed.
    const int id = (modulation ? modulationTab() : fxTab())->getSelectedId();
    if (id != FxPageFiles::menuLoad && id != FxPageFiles::menuSave && id != FxPageFiles::menuReset)
        return;

    // A reset needs no dialog.
    if (id == FxPageFiles::menuReset)
    {
        if (modulation)
            resetModulationRouting();
        else
            resetEffectChain();
        return;
    }

    // This gives "Load Effect Chain", "Save Modulation Routing" and the like.
    const juce::String title = juce::String (id == FxPageFiles::menuLoad ? "Load " : "Save ")
                                   + (modulation ? "Modulation Routing" : "Effect Chain");
    const juce::String pattern = modulation ? "*.orvmod" : "*.oec";
    juce::Component::SafePointer<KestraneV2AudioProcessorEditor> safe (this);
    // The id and tab are copied into the callback, since the dialog answers later. A cancelled
    // dialog or an empty file does nothing, and only the first file is used.
    auto done = [safe, id, modulation] (const juce::Array<juce::File>& chosen)
    {
        if (safe == nullptr || chosen.isEmpty() || chosen[0] == juce::File())
            return;
        const auto file = chosen[0];
        if (id == FxPageFiles::menuLoad && modulation)
            safe->loadModulationRouting (file);
        else if (id == FxPageFiles::menuLoad)
            safe->loadEffectChain (file);
        else if (modulation)
            safe->saveModulationRouting (file);
        else
            safe->saveEffectChain (file);
    };

    // Both dialogs start in the library's presets folder, or in the data directory if there is
    // none.
    if (id == FxPageFiles::menuLoad)
        UserDialogs::current().chooseFileFor (*this, title, FxPageFiles::presetsFolder(), pattern, FxPageFiles::openFiles, done);
    else
        UserDialogs::current().chooseFileToSave (*this, title, FxPageFiles::presetsFolder(), pattern, done);
}

void KestraneV2AudioProcessorEditor::assignClamped (int parameterIndex, float plainValue)
{
    // A value outside the parameter's range is taken to the nearest end before it is compared.
    const auto& range = processor->parameter (parameterIndex)->range;
    // For example, with a range of 1 to 30, a stored 45 is written as 30 and a stored -2 as 1.
    assign (parameterIndex, juce::jlimit (range.start, range.end, plainValue));
}

//==================================================================================================
bool KestraneV2AudioProcessorEditor::loadModulationRouting (const juce::File& file)
{
    const auto in = openRegularFile (file);
    // Anything that does not open as a regular file gives false, and nothing is assigned.
    if (in == nullptr)
        return false;

    // Each route's source, range and destination are clamped into their parameters, and then its
    // two boxes are shown from what was written.
    const auto routes = RoutingFile::read (*in);
    for (int m = 0; m < RoutingFile::numRoutes; ++m)
    {
        const auto& route = routes[(size_t) m];
        assignClamped (ParamId::modSource (m), (float) route.source);
        assignClamped (ParamId::modRange (m), route.range);
        assignClamped (ParamId::modDest (m), (float) route.destination);
        showRouteSelections (m);
    }
    return true;
}

void KestraneV2AudioProcessorEditor::showRouteSelections (int m)
{
    // From the parameters as they now stand, without telling the handlers (nothing more to write).
    // Whole numbers to the nearest: a stored 30 may read back as 29.99998.
    modDestBox[m]->setSelectedIndex (toWholeNumber (processor->value (ParamId::modDest (m)) - 1.0f), false);
    // The source index works like the destination: a stored 30 reads as 29.99998, and 28.99998
    // rounds to index 29.
    modSourceBox[m]->setSelectedIndex (toWholeNumber (processor->value (ParamId::modSource (m)) - 1.0f), false);
}

bool KestraneV2AudioProcessorEditor::saveModulationRouting (const juce::File& file, const FileWriter& writer)
{
    // Source and destination are saved as whole numbers; the range is saved as its raw float.
    RoutingFile::Routes routes;
    for (int m = 0; m < RoutingFile::numRoutes; ++m)
        routes[(size_t) m] = { wholeValue (ParamId::modSource (m)), processor->value (ParamId::modRange (m)),
                               wholeValue (ParamId::modDest (m)) };
    const auto bytes = RoutingFile::write (routes);
    return writeFileSafely (file, bytes.getData(), bytes.getSize(), true, writer);
}

void KestraneV2AudioProcessorEditor::resetModulationRouting()
{
    for (int m = 0; m < RoutingFile::numRoutes; ++m)
    {
        // Source and destination go back to their first items (value 1) and the range to 0, and
        // the boxes follow.
        assign (ParamId::modSource (m), 1.0f);
        assign (ParamId::modRange (m), 0.0f);
        assign (ParamId::modDest (m), 1.0f);
        showRouteSelections (m);
    }
}

//==================================================================================================
bool KestraneV2AudioProcessorEditor::loadEffectChain (const juce::File& file)
{
    const auto in = openRegularFile (file);
    if (in == nullptr)
        return false;

    // The effects' active states are clamped into their parameters, whatever the file held.
    const auto chain = ChainFile::read (*in);

    for (int k = 0; k < ChainFile::numEffects; ++k)
        assignClamped (ParamId::fxActive (k), chain.active[(size_t) k]);

    // An order that is no arrangement of the six effects keeps the current one; the rest applies.
    const juce::Array<int> order (chain.order.data(), (int) chain.order.size());
    // The order is given to both the processor and the rack, so the display matches what plays.
    if (EffectChain::isEffectOrder (chain.order.data(), (int) chain.order.size()))
    {
        processor->setEffectOrder (order);
        effectRack->setOrder (order);
    }

    // Loading and saving share one list of value parameters, so index i means the same parameter
    // in both.
    const auto& ids = ChainFile::valueParameters();
    for (int i = 0; i < ChainFile::numValues; ++i)
        assignClamped (ids[(size_t) i], chain.values[(size_t) i]);

    // The rack is redrawn from the parameters just written: the delay sync display, then switches
    // and types.
    effectRack->setDelaySync (processor->value (ParamId::DELAYSYNC) != 0.0f);
    showRackSwitchesAndTypes();
    return true;
}

bool KestraneV2AudioProcessorEditor::saveEffectChain (const juce::File& file, const FileWriter& writer)
{
    ChainFile::Chain chain;
    // The order is saved as the processor holds it, with effect k's active value stored raw.
    const auto order = processor->getEffectOrder();
    for (int k = 0; k < ChainFile::numEffects; ++k)
    {
        chain.order[(size_t) k] = order[k];
        chain.active[(size_t) k] = processor->value (ParamId::fxActive (k));
    }
    const auto& ids = ChainFile::valueParameters();
    for (int i = 0; i < ChainFile::numValues; ++i)
        chain.values[(size_t) i] = processor->value (ids[(size_t) i]);

    const auto bytes = ChainFile::write (chain);
    return writeFileSafely (file, bytes.getData(), bytes.getSize(), true, writer);
}

bool KestraneV2AudioProcessorEditor::resetEffectChain()
{
    // Without a readable "Init.oec" in the library nothing changes.
    const auto path = processor->findLibraryFile ("Init.oec");
    // An empty or relative path, or a file that does not load, gives false.
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && loadEffectChain (juce::File (path));
}
