#include "engine/ArpMidiFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <limits>

std::optional<std::vector<ArpMidiNote>> readArpMidiNotes (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return std::nullopt;

    juce::MemoryInputStream in (data, size, false);
    juce::MidiFile file;
    if (! file.readFrom (in, true))
        return std::nullopt;

    // SMPTE timing has no quarter note to place on a step.
    const auto ticksPerQuarter = (int) file.getTimeFormat();
    if (ticksPerQuarter <= 0 || file.getNumTracks() == 0)
        return std::nullopt;

    // All tracks merged with one sort: a track's events stay in their order, and events of one
    // time in track order. (The framework's addSequence sorts the whole list again per track.)
    std::vector<const juce::MidiMessage*> merged;
    for (int t = 0; t < file.getNumTracks(); ++t)
        for (const auto* holder : *file.getTrack (t))
            merged.push_back (&holder->message);
    std::stable_sort (merged.begin(), merged.end(), [] (const auto* a, const auto* b)
                      { return a->getTimeStamp() < b->getTimeStamp(); });

    std::vector<ArpMidiNote> notes;
    for (const auto* message : merged)
    {
        const auto& m = *message;
        if (! m.isNoteOnOrOff())
            continue;

        // A data byte with its top bit set is damage, whatever the framework's reader made of it.
        const auto* raw = m.getRawData();
        if (m.getRawDataSize() < 3 || raw[1] > 127 || raw[2] > 127)
            return std::nullopt;

        const auto ticks = m.getTimeStamp();
        if (! (ticks >= 0.0 && ticks <= (double) std::numeric_limits<int>::max()))
            return std::nullopt;

        const auto on = m.isNoteOn();
        notes.push_back ({ m.getNoteNumber(), on, on ? m.getFloatVelocity() : 0.0f, (int) ticks, ticksPerQuarter });
    }

    return notes;
}
