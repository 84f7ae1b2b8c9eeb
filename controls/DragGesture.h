#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Writes a parameter as the host expects from a drag: one gesture from the first write to the
// release, every write with notification. A write outside a drag is a gesture of its own.
class DragGesture
{
public:
    explicit DragGesture (juce::AudioProcessorParameter& p) : parameter (p) {}
    ~DragGesture() { end(); }

    void write (float normalised)
    {
        if (! open)
        {
            parameter.beginChangeGesture();
            open = true;
        }
        parameter.setValueNotifyingHost (normalised);
    }

    // Inside a drag's gesture when one is open, otherwise in a gesture of its own.
    void writeOnce (float normalised)
    {
        const bool wasOpen = open;
        write (normalised);
        if (! wasOpen)
            end();
    }

    void end()
    {
        if (open)
        {
            parameter.endChangeGesture();
            open = false;
        }
    }

    bool isOpen() const { return open; }

private:
    juce::AudioProcessorParameter& parameter;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE (DragGesture)
};
