#include "engine/ArpMidiFile.h"

#include <algorithm>
#include <limits>

// The framework's updateMatchedPairs has each note-on look ahead for the next note message of its
// channel and raw note byte: a note-off ends it, a note-on first gets a note-off of its channel and
// note (the byte's low seven bits) inserted just before it. So a sounding note is ended where its
// key is struck again.
void forEachWithNoteOffs (const juce::MidiMessageSequence& track, const std::function<void (const juce::MidiMessage&)>& use)
{
    // Per channel and raw note byte, the index in the track of the note-on that sounds, or -1.
    std::vector<int> sounding (16 * 256, -1);
    const auto keyOf = [] (const juce::MidiMessage& m) { return (size_t) ((m.getChannel() - 1) * 256 + m.getNoteNumber()); };

    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& m = track.getEventPointer (i)->message;
        if (m.isNoteOn())
        {
            auto& opener = sounding[keyOf (m)];
            if (opener >= 0)
            {
                const auto channel = m.getChannel(), note = m.getNoteNumber();
                use (juce::MidiMessage::noteOff (channel, note).withTimeStamp (m.getTimeStamp()));

                // A damaged note byte above 127 gets a note-off of another note. The framework
                // inserts it only when it reaches this opener, so of that note it ends only a
                // note-on struck after this opener; an earlier one has looked past it already.
                auto& other = sounding[(size_t) ((channel - 1) * 256 + (note & 127))];
                if (note > 127 && other > opener)
                    other = -1;
            }
            opener = i;
        }
        else if (m.isNoteOff())
        {
            sounding[keyOf (m)] = -1;
        }
        use (m);
    }
}

bool readMidiFileWithNoteOffs (juce::InputStream& in, juce::MidiFile& file)
{
    juce::MidiFile read;
    const auto ok = read.readFrom (in, false);

    file.clear();
    file.setTicksPerQuarterNote (read.getTimeFormat()); // any division, the SMPTE ones too, as read
    for (int t = 0; t < read.getNumTracks(); ++t)
    {
        // In time order, so each event goes at the end without a search.
        juce::MidiMessageSequence track;
        forEachWithNoteOffs (*read.getTrack (t), [&track] (const juce::MidiMessage& m) { track.addEvent (m); });
        file.addTrack (track);
    }
    return ok;
}

std::optional<std::vector<ArpMidiNote>> readArpMidiNotes (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > maxArpMidiFileBytes)
        return std::nullopt;

    juce::MemoryInputStream in (data, size, false);
    juce::MidiFile file;
    if (! file.readFrom (in, false))
        return std::nullopt;

    // SMPTE timing has no quarter note to place on a step.
    const auto ticksPerQuarter = (int) file.getTimeFormat();
    if (ticksPerQuarter <= 0 || file.getNumTracks() == 0)
        return std::nullopt;

    std::vector<ArpMidiNote> notes;
    bool refused = false;
    const auto take = [&] (const juce::MidiMessage& m)
    {
        if (refused || ! m.isNoteOnOrOff())
            return;

        // A data byte with its top bit set is damage, whatever the framework's reader made of it.
        const auto* raw = m.getRawData();
        const auto ticks = m.getTimeStamp();
        refused = m.getRawDataSize() < 3 || raw[1] > 127 || raw[2] > 127
               || ! (ticks >= 0.0 && ticks <= (double) std::numeric_limits<int>::max())
               || notes.size() == maxArpMidiNoteEvents;
        if (refused)
            return;

        const auto on = m.isNoteOn();
        notes.push_back ({ m.getNoteNumber(), on, on ? m.getFloatVelocity() : 0.0f, (int) ticks, ticksPerQuarter });
    };
    for (int t = 0; t < file.getNumTracks(); ++t)
        forEachWithNoteOffs (*file.getTrack (t), take);
    if (refused)
        return std::nullopt;

    // The tracks merged in time order once; at one time, in track order, each track's in its own.
    std::stable_sort (notes.begin(), notes.end(), [] (const ArpMidiNote& a, const ArpMidiNote& b) { return a.time < b.time; });
    return notes;
}
