#pragma once

#include "editor/KestraneV2AudioProcessorEditor.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/SettingsFolder.h"
#include "tests/controls/GuiHarness.h"
#include "tests/controls/ProbeTheme.h"

#include <gtest/gtest.h>
#include <memory>

namespace EditorTest
{
    // A processor dressed in the probe theme and an editor opened on it, closed as a host closes it.
    // config.kt names no theme, so the editor's theme switch keeps the probe pictures.
    struct Fixture
    {
        Fixture() : processor (std::make_unique<KestraneV2AudioProcessor>())
        {
            processor->ThemeImages = Gui::probeTheme();
            setConfig ("THEME=PROBE");
        }

        // Writes config.kt (and the settings folder when it is missing).
        static juce::File setConfig (const juce::String& text)
        {
            const auto file = getSettingsFile ("config.kt");
            file.getParentDirectory().createDirectory();
            file.replaceWithText (text);
            return file;
        }
        ~Fixture() { close(); }

        // The editor's one check of the data directory is taken as done (the tests' homes have none):
        // no chooser opens unless a test asks for the check again.
        //
        // A new instance waits for its first tick to refresh every control from the processor. That
        // tick is taken here, so the window's own timer cannot fall due between a test's edit and its
        // delivery and show the processor's old value over it. Tests of that first tick open raw.
        KestraneV2AudioProcessorEditor& open()
        {
            openRaw();
            if (processor->loadState.load() == 2)
                refreshAfterLoad();
            Gui::pumpFor (0);
            return *editor;
        }

        KestraneV2AudioProcessorEditor& openRaw()
        {
            close();
            editor.reset (dynamic_cast<KestraneV2AudioProcessorEditor*> (processor->createEditorIfNeeded()));
            editor->dataDirectoryChecked = true;
            return *editor;
        }

        void close()
        {
            if (editor != nullptr)
            {
                processor->editorBeingDeleted (editor.get());
                editor.reset();
            }
        }

        // The refresh after a load, as the window's timer gives it: a tick that finds presetLock
        // held (the voice job may hold it a moment after a load) leaves it to the next tick.
        bool refreshAfterLoad()
        {
            return Gui::pumpUntil ([this] { editor->timerCallback(); return processor->loadState.load() != 2; });
        }

        // Sets a parameter in its own units, as the host would.
        void set (int index, float plainValue)
        {
            auto* p = processor->parameter (index);
            p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        }

        juce::Colour at (int x, int y) { return Gui::pixel (*editor, x, y); }

        // The probe colour of cell (x, y) of the given slot's picture.
        juce::Colour cell (int slot, int x, int y) { return processor->ThemeImages[(size_t) slot].getPixelAt (x, y); }

        std::unique_ptr<KestraneV2AudioProcessor> processor;
        std::unique_ptr<KestraneV2AudioProcessorEditor> editor;
    };

    // The "Type:Menu" message of oscillator k's wave chooser for one id.
    inline juce::String waveMenuChoice (int k, int id)
    {
        juce::Array<juce::var> parts { juce::String ("idC:oscMenu" + juce::String (k)), juce::String ("Type:Menu"),
                                       juce::String ("id:" + juce::String (id)) };
        return juce::JSON::toString (juce::var (parts), false);
    }

    // Clicks a button as the mouse does: press and release inside it.
    inline void click (juce::Component& c)
    {
        Gui::Mouse mouse (c);
        const auto centre = c.getLocalBounds().getCentre().toFloat();
        mouse.press (centre);
        mouse.release (centre);
    }
}
