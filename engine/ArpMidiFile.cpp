#include "engine/ArpMidiFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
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

    juce::MidiMessageSequence merged;
    for (int t = 0; t < file.getNumTracks(); ++t)
        merged.addSequence (*file.getTrack (t), 0.0);

    std::vector<ArpMidiNote> notes;
    for (const auto* holder : merged)
    {
        const auto& m = holder->message;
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
