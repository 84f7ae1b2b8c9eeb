/*
 * Turns held keys into MIDI on the audio thread: pattern modes play the step pattern over the held
 * keys, the MIDI player plays a loaded note list, and velocity mode passes keys through while
 * reporting each sample's step velocity. Step settings and note lists are written on other threads
 * into double buffers and taken up in processBlock, a generation number telling whether anything
 * new arrived. processBlock moves the incoming events to input, follows the held keys, decides on
 * silence, then runs one mode sample by sample along a cycle of length steps. All output goes
 * through addEvent.
 */
#include "engine/Arpeggiator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
    constexpr juce::uint8 allNotesOffBytes[3] { 0xB0, 0x7B, 0x00 };   // controller 123, channel 1

    // Output within what the processor reserves for a block's MIDI never grows the buffer on the
    // audio thread; beyond it, events are dropped rather than allocated for.
    constexpr int reservedMidiBytes = 64 * 1024;

    // A generated note-on keeps at least velocity 1: velocity 0 would be read as a note-off.
    int noteOnVelocity (float scaledVelocity) noexcept
    {
        // Example: 0.5 gives 63.5, sent as 63; NaN, which the negated test also catches, gives 1.
        const auto v = scaledVelocity * 127.0f;
        if (! (v >= 1.0f))
            return 1;
        return v >= 127.0f ? 127 : (int) v;
    }
}

Arpeggiator::Arpeggiator()
{
    // Sized ahead to reservedBlockSamples and reservedMidiBytes, so blocks within these sizes
    // allocate nothing on the audio thread.
    arpVelocityValues.resize ((size_t) reservedBlockSamples, 0.0);
    input.ensureSize ((size_t) reservedMidiBytes);
    random.setSeedRandomly();
}

//==================================================================================================
void Arpeggiator::setRate (int rateChoice) noexcept
{
    // 28..32 and anything else outside 0..27 keep the previous rate.
    static constexpr double plain[] { 64.0, 32.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25 };

    if (! juce::isPositiveAndBelow (rateChoice, 28))
        return;

    double value = 0.0;
    // Position moves by this much per sample, so a larger value means shorter steps. Example:
    // choice 5 is plain[1] = 32; 4 is 32 × 2/3 ≈ 21.3; 3 is plain[0] × 1.5 = 96, as is 0.
    switch (rateChoice % 3)
    {
        case 2:  value = plain[rateChoice / 3]; break;
        case 1:  value = plain[(rateChoice + 1) / 3] * 2.0 / 3.0; break;      // dotted
        default: value = plain[juce::jmax (0, rateChoice - 1) / 3] * 1.5; break; // triplet; 0 as 3
    }

    increment.store (value, std::memory_order_relaxed);
}

void Arpeggiator::setStepsFromVar (juce::Array<juce::var> pattern)
{
    // Entry k must be an array of at least five values, read as octave, semitone, velocity, gate
    // and on; a shorter or non-array entry leaves step k as it is, and entries past numSteps are
    // ignored.
    editSteps ([&pattern] (StepPattern& settings)
    {
        const auto count = juce::jmin (numSteps, pattern.size());

        for (int k = 0; k < count; ++k)
        {
            const auto* values = pattern.getReference (k).getArray();
            if (values == nullptr || values->size() < 5)
                continue;

            auto& step = settings[(size_t) k];
            step.octave = (int) values->getReference (0);
            step.semitone = (int) values->getReference (1);
            step.velocity = (float) (double) values->getReference (2);
            step.gate = (float) (double) values->getReference (3);
            step.on = (bool) values->getReference (4);
        }
    });
}

Arpeggiator::StepPattern Arpeggiator::getSteps() const
{
    const RankedLock::ScopedLockType sl (stepWriteLock);
    return stepSettings;
}

void Arpeggiator::publishSteps() noexcept
{
    // Stamps the spare buffer with a new generation, which takeStepSettings compares with the last
    // one it played.
    auto& spare = publishedSteps.beginWrite();
    spare.steps = stepSettings;
    spare.generation = nextStepGeneration++;
    publishedSteps.publish();
}

void Arpeggiator::takeStepSettings() noexcept
{
    const DoubleBuffered<PublishedSteps>::ReadScope published (publishedSteps);
    if (published->generation == playedStepGeneration)
        return;

    playedStepGeneration = published->generation;
    // Only the settings are copied: note and playing stay, so a sounding step still gets its end.
    for (size_t k = 0; k < steps.size(); ++k)
    {
        const auto& from = published->steps[k];
        auto& step = steps[k];
        step.octave = from.octave;
        step.semitone = from.semitone;
        step.velocity = from.velocity;
        step.gate = from.gate;
        step.on = from.on;
    }
}

void Arpeggiator::setMidiNotes (std::vector<ArpMidiNote> notes)
{
    const RankedLock::ScopedLockType sl (noteListWriteLock);

    auto& spare = noteLists.beginWrite();
    spare.notes = std::move (notes);
    // timesBeat -1 never equals a computed beat, so runMidiPlayer fills times on its first block
    // with this list; candidates is sized here so the audio thread never grows it.
    spare.times.assign (spare.notes.size(), std::numeric_limits<double>::quiet_NaN());
    spare.candidates.assign (spare.notes.size(), 0);
    spare.timesBeat = -1.0;
    spare.generation = nextGeneration++;

    // The audio thread has left the retired list once publish returns: free it here, not there.
    noteLists.publish() = NoteList();
}

std::vector<ArpMidiNote> Arpeggiator::getMidiNotes() const
{
    const RankedLock::ScopedLockType sl (noteListWriteLock);
    return noteLists.liveForWriter().notes;
}

//==================================================================================================
void Arpeggiator::setTimeBase (double hostSampleRate, int stepCount, int rateChoice, int octaveRange, double bpm) noexcept
{
    // A tempo outside 1..999 BPM or a sample rate below 1 leaves the last good value in use.
    if (std::isfinite (bpm) && bpm >= 1.0 && bpm <= 999.0)
        lastTempo = bpm;

    if (std::isfinite (hostSampleRate) && hostSampleRate >= 1.0)
        sampleRate = (float) hostSampleRate;

    length = juce::jlimit (1, maxPlayedSteps, stepCount);
    setRate (rateChoice);
    setOctaves (octaveRange);

    // Example: 48000 Hz at 120 BPM with 16 steps gives 48000 × 0.5 × 16 = 384000.
    const auto newCycle = (double) sampleRate * (60.0 / lastTempo) * (double) length;
    const auto previous = cycleLength > 0.0 ? cycleLength : newCycle;
    cycleLength = newCycle;

    if (newCycle != previous)
    {
        // Keep the place in the cycle; a cycle shorter than one sample has no place to keep.
        const auto previousWhole = (std::int64_t) previous;
        // Rescaled in whole samples. Example: a cycle going from 88200 to 44100 with position
        // 22050 gives 44100 × 22050 / 88200 = 11025. On the first call previous is the new cycle,
        // so position stays.
        position = previousWhole > 0 ? (double) ((std::int64_t) newCycle * (std::int64_t) position / previousWhole) : 0.0;
    }

    secondsPerBeat = 60.0 / lastTempo;
    shownCycleLength.store (cycleLength, std::memory_order_relaxed);
    shownBeatLength.store ((double) sampleRate * secondsPerBeat, std::memory_order_relaxed);
}

void Arpeggiator::restart() noexcept
{
    numHeldKeys = 0;
    keysWereHeld = false;
    noteEndDue = false;
    numDueNoteOns = 0;
    position = 0.0;
    endAllSteps();
    shownPosition.store (0.0, std::memory_order_relaxed);
}

void Arpeggiator::endAllSteps() noexcept
{
    for (auto& step : steps)
        step.playing = false;
}

//==================================================================================================
void Arpeggiator::addEvent (juce::MidiBuffer& midi, const juce::uint8* bytes, int numBytes, int sampleOffset) noexcept
{
    // Each event takes a 4-byte sample position and a 2-byte size ahead of its data, so a 3-byte
    // message needs 9 bytes.
    const auto needed = midi.data.size() + (int) (sizeof (std::int32_t) + sizeof (std::uint16_t)) + numBytes;
    if (needed > reservedMidiBytes)
        return;

    midi.addEvent (bytes, numBytes, sampleOffset);
}

void Arpeggiator::addAllNotesOff (juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    addEvent (midi, allNotesOffBytes, 3, sampleOffset);
}

void Arpeggiator::addSilence (juce::MidiBuffer& midi) noexcept
{
    // Channel 1 always; keys that velocity mode let through on other channels end on their own.
    for (int channel = 0; channel < 16; ++channel)
    {
        // Bit c of passedChannels is set by velocity mode when it passes a note-on on channel c +
        // 1; the mask is cleared once those channels have had their all-notes-off.
        if (channel > 0 && (passedChannels & (1u << channel)) == 0)
            continue;
        const juce::uint8 bytes[3] { (juce::uint8) (0xB0 | channel), 0x7B, 0x00 };
        addEvent (midi, bytes, 3, 0);
    }
    passedChannels = 0;
}

int Arpeggiator::clampOffset (float offset) const noexcept
{
    // Every event lands inside the block, whatever the arithmetic gave.
    const auto last = juce::jmax (0, blockSamples - 1);
    // NaN lands on 0, as the negated test catches it.
    if (! (offset >= 0.0f))
        return 0;
    return offset >= (float) last ? last : (int) offset;
}

void Arpeggiator::sendNoteOn (ArpStep& step, juce::MidiBuffer& midi, float keyVelocity, int sampleOffset) noexcept
{
    step.playing = true;
    const juce::uint8 bytes[3] { 0x90, (juce::uint8) (step.note & 127), (juce::uint8) noteOnVelocity (keyVelocity * step.velocity) };
    // An offset equal to blockSamples waits in dueNoteOns for sample 0 of the next block; with
    // maxHeldKeys already waiting it is dropped, while the step still counts as playing.
    if (sampleOffset < blockSamples)
        addEvent (midi, bytes, 3, sampleOffset);
    else if (numDueNoteOns < maxHeldKeys)
        dueNoteOns[(size_t) numDueNoteOns++] = { bytes[1], bytes[2] };
}

void Arpeggiator::prepareVelocityValues (int numSamples)
{
    if (numSamples > (int) arpVelocityValues.size())
        arpVelocityValues.resize ((size_t) numSamples, 0.0);

    // Only the entries this block newly covers are zeroed; the rest keep the previous block's
    // values until a mode writes them.
    for (int i = numVelocityValues; i < numSamples; ++i)
        arpVelocityValues[(size_t) i] = 0.0;

    numVelocityValues = numSamples;
}

void Arpeggiator::collectInput (const juce::MidiBuffer& events) noexcept
{
    hasPitchWheel = hasController = false;

    for (const auto meta : events)
    {
        const auto* d = meta.data;
        if (meta.numBytes < 3 || d[0] >= 0xF0)
            continue;

        const auto type = d[0] & 0xF0;
        const auto note = d[1] & 127;

        if (type == 0x90 && d[2] > 0)
        {
            bool held = false;
            // Keys are matched by note number alone, whatever the channel; a held key or one
            // beyond maxHeldKeys is not added.
            for (int k = 0; k < numHeldKeys && ! held; ++k)
                held = heldKeys[(size_t) k].note == note;

            if (! held && numHeldKeys < maxHeldKeys)
                heldKeys[(size_t) numHeldKeys++] = { (float) d[2] / 127.0f, note };
        }
        else if (type == 0x80 || type == 0x90)
        {
            for (int k = 0; k < numHeldKeys; ++k)
            {
                if (heldKeys[(size_t) k].note != note)
                    continue;

                // Shifts the later keys down, so held keys stay in the order struck: unsorted
                // modes play them in that order, and the first key's velocity scales every note.
                std::copy (heldKeys.begin() + k + 1, heldKeys.begin() + numHeldKeys, heldKeys.begin() + k);
                --numHeldKeys;
                break;
            }
        }
        else if (type == 0xE0)
        {
            // Only the block's last pitch-wheel and controller message are kept, to go out at
            // sample 0.
            std::copy (d, d + 3, pitchWheel);
            hasPitchWheel = true;
        }
        else if (type == 0xB0)
        {
            std::copy (d, d + 3, controller);
            hasController = true;
        }
    }
}

//==================================================================================================
void Arpeggiator::processBlock (int numSamples, juce::MidiBuffer& midi) noexcept
{
    takeStepSettings();
    numSamples = juce::jmax (0, numSamples);
    blockSamples = numSamples;
    prepareVelocityValues (numSamples);

    // A block without samples delivers no events to the synthesiser: it only follows the keys,
    // and requests wait for a block that can carry their all-notes-off.
    if (numSamples > 0 && clearRequested.exchange (false))
        restart();

    // The incoming events move to `input`; `midi` continues in the reserved storage, empty.
    input.clear();
    input.swapWith (midi);
    collectInput (input);

    if (hasPitchWheel)
        addEvent (midi, pitchWheel, 3, 0);
    if (hasController)
        addEvent (midi, controller, 3, 0);

    if (numSamples == 0)
    {
        shownPosition.store (position, std::memory_order_relaxed);
        return;
    }

    // Held for the rest of the block, so the list runMidiPlayer reads cannot be retired while it
    // plays.
    const DoubleBuffered<NoteList>::ReadScope list (noteLists);

    // A new mode, or a new note list for the player, ends whatever the old one started.
    auto silence = false;
    // requestedMode is taken once per block, so a mode change always falls on a block boundary.
    if (const auto wanted = requestedMode.load (std::memory_order_relaxed); wanted != mode)
    {
        mode = wanted;
        silence = true;
    }
    if (list->generation != playedGeneration)
    {
        playedGeneration = list->generation;
        // A new note list silences only the player; other modes play on.
        silence = silence || mode == modeMidiPlayer;
    }
    // Nothing can sound when no key was held in the last block: its all-notes-off ended it all.
    silence = silence && keysWereHeld;
    keysWereHeld = numHeldKeys > 0;
    if (silence)
        endAllSteps();

    // A note end the last block left for this one's first sample; a block that starts with
    // silence ends every note there anyway.
    const auto endDue = std::exchange (noteEndDue, false) && ! silence;
    // Note starts left for this block are dropped too when it starts with silence.
    const auto startsDue = silence ? 0 : numDueNoteOns;
    numDueNoteOns = 0;

    const auto finish = [this] { shownPosition.store (position, std::memory_order_relaxed); };

    // With no key held, every block sends all-notes-off and rewinds the cycle, so the next key
    // starts from step 0.
    if (resetRequested.exchange (false) || numHeldKeys == 0)
    {
        if (numHeldKeys == 0)
        {
            endAllSteps();
            position = 0.0;
        }
        addSilence (midi);
        finish();
        return;
    }

    if (silence)
        addSilence (midi);

    if (mode == modeVelocity)
    {
        // The keys play themselves.
        midi.clear();
        // clear drops what was added above, pitch wheel and controller included, as every input
        // event is passed on below at its own place.
        if (silence)
            addSilence (midi);
        for (const auto meta : input)
        {
            if (meta.numBytes >= 3 && (meta.data[0] & 0xF0) == 0x90 && meta.data[2] > 0)
                passedChannels = (std::uint16_t) (passedChannels | (1u << (meta.data[0] & 15)));
            addEvent (midi, meta.data, meta.numBytes, meta.samplePosition);
        }

        runVelocityMode (numSamples);
    }
    else if (mode == modeMidiPlayer)
    {
        runMidiPlayer (midi, numSamples, *list);
    }
    else
    {
        // Note starts that fell on the sample after the last block's end go out at sample 0.
        for (int k = 0; k < startsDue; ++k)
        {
            const juce::uint8 bytes[3] { 0x90, dueNoteOns[(size_t) k][0], dueNoteOns[(size_t) k][1] };
            addEvent (midi, bytes, 3, 0);
        }
        if (endDue)
            addAllNotesOff (midi, 0);
        runPattern (midi, numSamples, mode);
    }

    finish();
}

int Arpeggiator::stepIndexAt (double stepLength) const noexcept
{
    // Example: position 30000 with steps of 22050 is step 1; NaN or a negative place is step 0,
    // and the index never exceeds maxPlayedSteps.
    const auto q = position / stepLength;
    if (! (q >= 0.0))
        return 0;
    return q >= (double) maxPlayedSteps ? maxPlayedSteps : (int) q;
}

bool Arpeggiator::advancePosition (int playMode) noexcept
{
    const auto inc = increment.load (std::memory_order_relaxed);
    auto p = position + inc;
    if (p >= cycleLength)
        p -= cycleLength;
    if (p <= 0.0)
        p = cycleLength + p;
    position = p;

    // Outside velocity mode the cycle restarts one increment before its whole-sample end. Example:
    // cycle 88200.5, increment 1, p 88199.3 gives 88199 + 1 ≥ 88200, so position goes to 0 and the
    // caller sends all-notes-off.
    if (playMode != modeVelocity && std::trunc (p) + inc >= std::trunc (cycleLength))
    {
        position = 0.0;
        return true;
    }
    return false;
}

void Arpeggiator::runPattern (juce::MidiBuffer& midi, int numSamples, int playMode) noexcept
{
    const auto inc = increment.load (std::memory_order_relaxed);
    // Dividing a distance in position by the increment turns it into samples.
    const auto perIncrement = (float) (1.0 / inc);
    const auto octaveRange = juce::jmax (1, octaves.load (std::memory_order_relaxed));
    const auto stepLength = cycleLength / (double) length;
    const auto numKeys = numHeldKeys;
    // numHeldKeys is at least 1 here, as processBlock returned before otherwise.
    const auto keyVelocity = heldKeys[0].velocity;

    for (int k = 0; k < numKeys; ++k)
        keyList[(size_t) k] = heldKeys[(size_t) k].note;
    if (playMode == modeUp)
        std::sort (keyList.begin(), keyList.begin() + numKeys);
    else if (playMode == modeDown)
        std::sort (keyList.begin(), keyList.begin() + numKeys, [] (int a, int b) { return a > b; });

    for (int n = 0; n < numSamples; ++n)
    {
        const auto g = stepIndexAt (stepLength);
        auto& step = steps[(size_t) g];

        if (step.on)
        {
            const auto start = g * stepLength;
            // Example: gate 0.5 with steps of 22050 gives trunc (11025 − 100) = 10925.
            const auto noteLength = std::trunc ((double) step.gate * stepLength - 100.0);
            auto octave = g % octaveRange;
            if (playMode == modeDown)
                octave = octaveRange - 1 - octave;

            // A step starts when its start falls within the next increment and its note is not
            // sounding, so it starts once per pass.
            if (position + inc >= start && start + noteLength > position + inc && ! step.playing)
            {
                // A start on the sample after the block's last (the arithmetic can round a start
                // within this increment up to the next sample) is the next block's first sample's;
                // one further on (a step joined late) stays clamped into the block.
                const auto at = (float) std::abs (start - position) * perIncrement + (float) n;
                // Example: start 44100, position 44099.5 and increment 2 at sample n give n +
                // 0.25, so offset n.
                const auto offset = at >= (float) numSamples && at < (float) (n + 2) ? numSamples : clampOffset (at);

                if (playMode == modePoly)
                {
                    for (int k = 0; k < numKeys; ++k)
                    {
                        // Each held key is sent in turn, each overwriting step.note, so only the
                        // last key's note stays in the step.
                        step.note = heldKeys[(size_t) k].note + (step.octave + octave) * 12 + step.semitone;
                        sendNoteOn (step, midi, keyVelocity, offset);
                    }
                }
                else
                {
                    auto keys = numKeys;
                    if (playMode == modeRandom)
                    {
                        // keys becomes 1..numKeys − 1 (1 with a single key), so g % keys picks
                        // among the first keys of keyList; the octave is −2 to 1 instead of the
                        // range's.
                        keys = juce::jlimit (1, numKeys, random.nextInt (numKeys));
                        octave = random.nextInt (4) - 2;
                    }

                    // Other modes take key g % numKeys of keyList: sorted up, sorted down, or in
                    // held order.
                    step.note = step.semitone + (step.octave + octave) * 12 + keyList[(size_t) (g % keys)];
                    sendNoteOn (step, midi, keyVelocity, offset);
                }
            }

            // A step's note always ends with all-notes-off (in poly mode the whole chord). The
            // test looks one increment ahead, so the end can be due on the sample after the
            // block's last: the next block then starts with it.
            if (position + inc >= start + noteLength && step.playing)
            {
                step.playing = false;
                const auto end = (float) (start + noteLength - position) * perIncrement + (float) n;
                if (end >= (float) numSamples)
                    noteEndDue = true;
                else
                    addAllNotesOff (midi, clampOffset (end));
            }
        }

        // Every sample reports its step's velocity, off steps included.
        arpVelocityValues[(size_t) n] = step.velocity;

        if (advancePosition (playMode))
            addAllNotesOff (midi, clampOffset ((float) (n - 1)));
    }
}

void Arpeggiator::runMidiPlayer (juce::MidiBuffer& midi, int numSamples, const NoteList& list) noexcept
{
    const auto inc = increment.load (std::memory_order_relaxed);
    const auto perIncrement = (float) (1.0 / inc);
    const auto keyVelocity = heldKeys[0].velocity;
    const auto count = juce::jmin (list.notes.size(), list.times.size());

    // One quarter note of the file per step: the event's tick scaled by the beat's samples.
    const auto beat = std::trunc ((double) sampleRate * secondsPerBeat);
    // Recomputed only when the beat's length changes, and cached in the list itself.
    if (list.timesBeat != beat)
    {
        for (size_t i = 0; i < count; ++i)
        {
            const auto& e = list.notes[i];
            list.times[i] = std::trunc ((double) ((float) beat / (float) e.timeFormat * (float) e.time));
        }
        list.timesBeat = beat;
    }

    // Only notes whose place lies within the block's stretch of the cycle (or, after the cycle's
    // restart, near its beginning) can play; a margin keeps rounding out of the choice.
    const auto span = (double) (numSamples + 2) * inc;
    int numCandidates = 0;
    for (size_t i = 0; i < count && i < list.candidates.size(); ++i)
    {
        const auto t = list.times[i];
        if ((t >= position - span && t <= position + span) || (t >= -span && t <= span))
            list.candidates[(size_t) numCandidates++] = (int) i;
    }

    const auto cycleEnd = std::trunc (cycleLength);

    for (int n = 0; n < numSamples; ++n)
    {
        for (int c = 0; c < numCandidates; ++c)
        {
            const auto i = (size_t) list.candidates[(size_t) c];
            const auto t = list.times[i];
            // An event plays when position has just passed it, within one increment, and not in
            // the last increment before the cycle's end, where advancePosition restarts the cycle.
            if (! (position >= t && t + inc > position && position + inc < cycleEnd))
                continue;

            const auto& e = list.notes[i];
            const auto offset = clampOffset ((float) (t - position) * perIncrement + (float) n);

            // File velocity is squared, then scaled by the first key's. Example: 0.5 with a key at
            // 1 gives 0.25, sent as 31.
            const auto velocity = e.noteOn ? noteOnVelocity (e.velocity * e.velocity * keyVelocity) : 0;
            // Every event goes out on channel 1, note-offs with velocity 0.
            const juce::uint8 bytes[3] { (juce::uint8) (e.noteOn ? 0x90 : 0x80), (juce::uint8) (e.note & 127),
                                         (juce::uint8) velocity };
            addEvent (midi, bytes, 3, offset);
        }

        arpVelocityValues[(size_t) n] = 0.0;

        if (advancePosition (modeMidiPlayer))
            addAllNotesOff (midi, clampOffset ((float) (n - 1)));
    }
}

void Arpeggiator::runVelocityMode (int numSamples) noexcept
{
    const auto stepLength = cycleLength / (double) length;

    for (int n = 0; n < numSamples; ++n)
    {
        arpVelocityValues[(size_t) n] = steps[(size_t) stepIndexAt (stepLength)].velocity;
        // Velocity mode never restarts the cycle early, so position wraps only by subtraction.
        advancePosition (modeVelocity);
    }
}
