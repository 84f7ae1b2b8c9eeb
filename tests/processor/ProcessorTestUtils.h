#pragma once

#include "editor/KestraneV2AudioProcessorEditor.h"
#include "processor/KestraneV2AudioProcessor.h"

#include <map>
#include <memory>

namespace ProcessorTest
{
    // The processor is large and never lives on the stack.
    // A processor whose background start-up (the rest of its voice pool) is done, as a host finds
    // it a moment after loading it.
    inline std::unique_ptr<KestraneV2AudioProcessor> make()
    {
        auto p = std::make_unique<KestraneV2AudioProcessor>();
        p->waitForPendingVoiceRebuild (60000);
        return p;
    }

    inline float normalised (const KestraneV2AudioProcessor& p, int index, float plainValue)
    {
        return p.parameter (index)->convertTo0to1 (plainValue);
    }

    inline float normalisedValue (const KestraneV2AudioProcessor& p, int index)
    {
        return p.parameter (index)->convertTo0to1 (p.value (index));
    }

    // An editor opened on the processor and closed as a host closes it.
    struct OpenEditor
    {
        // Its check of the data directory is taken as done: the tests' homes have none to offer.
        explicit OpenEditor (KestraneV2AudioProcessor& p) : processor (p), editor (p.createEditorIfNeeded())
        {
            if (auto* window = dynamic_cast<KestraneV2AudioProcessorEditor*> (editor.get()))
                window->dataDirectoryChecked = true;
        }
        ~OpenEditor() { processor.editorBeingDeleted (editor.get()); }

        KestraneV2AudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    // Counts the host notifications the processor sends per parameter.
    struct HostSpy : juce::AudioProcessorListener
    {
        std::map<int, int> changes;
        std::map<int, float> lastValues;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override { ++changes[index]; lastValues[index] = v; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    };
}
