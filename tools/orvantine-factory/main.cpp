// orvantine-factory: builds the factory library (presets, custom waves, a sample instrument and a
// MIDI file) from its readable description, resources/factory/library.json.
//
//     orvantine-factory DESCRIPTION.json OUTPUT_FOLDER
//
// Presets are written by the processor's own state writer: each one is a fresh processor whose
// parameters, sources, arpeggiator steps and MIDI notes are set as described. Waves are sums of
// harmonics; the sample instrument's zones are sums of decaying partials, written as a SoundFont 2
// bank. The output folder is replaced whole.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "processor/CustomWave.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "tests/engine/Sf2TestWriter.h"
#include "tools/ToolOutput.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
// One full turn in radians; each harmonic's phase is a whole multiple of it across one cycle.
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// Every custom wave holds this many float samples, so a written wave file is 2048 × 4 = 8192
// bytes.
constexpr int waveLength = 2048;

// Reports to standard error and ends the process with status 2 at once; std::exit runs no
// destructors of the callers' locals, so whatever was already written stays in the output folder.
[[noreturn]] void fail (const juce::String& message)
{
    std::cerr << "orvantine-factory: " << message << std::endl;
    std::exit (2);
}

// Resolves an item's "file" under the output root and creates its parent folders. Empty and
// absolute paths are refused, and so is any text containing "..", even inside a name such as
// "a..b".
juce::File outputFile (const juce::File& root, const juce::var& item)
{
    const auto relative = item["file"].toString();
    if (relative.isEmpty() || juce::File::isAbsolutePath (relative) || relative.contains (".."))
        fail ("every item needs a relative \"file\", got \"" + relative + "\"");
    const auto file = root.getChildFile (relative);
    if (! file.getParentDirectory().createDirectory())
        fail ("cannot create " + file.getParentDirectory().getFullPathName());
    return file;
}

// Writes the whole block through ToolOutput::write, stops the tool on its error, and logs the path
// with the byte count.
void writeBytes (const juce::File& file, const void* data, size_t size)
{
    if (const auto written = ToolOutput::write (file, data, size); written.failed())
        fail (written.getErrorMessage());
    std::cout << "  " << file.getFullPathName() << " (" << size << " bytes)\n";
}

// One cycle of the harmonics' sum, peak 0.95.
std::vector<float> harmonicCycle (const juce::var& harmonics)
{
    // Entry h is the level of harmonic h + 1: for [1, 0.5], sample i is sin(2πi/2048) +
    // 0.5·sin(4πi/2048).
    std::vector<double> cycle ((size_t) waveLength, 0.0);
    for (int h = 0; h < harmonics.size(); ++h)
        for (int i = 0; i < waveLength; ++i)
            cycle[(size_t) i] += (double) harmonics[h] * std::sin (twoPi * (h + 1) * i / waveLength);

    // Scaling by 0.95 / peak makes the largest magnitude exactly 0.95 whatever the levels are. An
    // empty list or all-zero levels leave peak at 0 and stop the tool instead of dividing by it.
    double peak = 0.0;
    for (auto v : cycle)
        peak = std::max (peak, std::abs (v));
    if (peak <= 0.0)
        fail ("a wave needs at least one harmonic");

    std::vector<float> result;
    for (auto v : cycle)
        result.push_back ((float) (0.95 * v / peak));
    return result;
}

void writeWave (const juce::File& root, const juce::var& wave)
{
    // Each sample is written as four bytes, then the whole block passes through
    // scrambleCustomWaveBytes in place, so its size stays waveLength × 4.
    juce::MemoryOutputStream bytes;
    for (auto sample : harmonicCycle (wave["harmonics"]))
        bytes.writeFloat (sample); // little-endian
    juce::MemoryBlock block = bytes.getMemoryBlock();
    scrambleCustomWaveBytes (block.getData(), block.getSize());
    writeBytes (outputFile (root, wave), block.getData(), block.getSize());
}

// A zone's sample: partials (ratio, level, decay seconds) falling to a steady tail that loops.
// The sample rate makes the fundamental exactly `period` samples long, so the loop is seamless.
sf2test::Sample zoneSample (const juce::var& instrument, const juce::var& zone)
{
    // The rate is chosen from the pitch. rootKey 69 with period 100 gives 440 Hz and rate 44000.
    // rootKey 60 gives 261.63 Hz and, rounded, 26163, so the period stays exact and the rounding
    // moves only the pitch.
    const int period = instrument["period"];
    const int key = zone["rootKey"];
    const double fundamental = 440.0 * std::pow (2.0, (key - 69) / 12.0);
    const auto rate = (uint32_t) std::lround (fundamental * period);
    // Both lengths are rounded up to whole periods: decaySeconds 1.0 at rate 44000 and period 100
    // gives 440 periods, 44000 frames. sustainSeconds 0 still gets one period through jmax, so the
    // loop is never empty.
    const int decayFrames = period * (int) std::ceil ((double) instrument["decaySeconds"] * rate / period);
    const int loopFrames = period * juce::jmax (1, (int) std::ceil ((double) instrument["sustainSeconds"] * rate / period));

    const auto& partials = instrument["partials"];
    std::vector<double> frames ((size_t) (decayFrames + loopFrames), 0.0);
    for (int p = 0; p < partials.size(); ++p)
    {
        // The ratio is read as an integer, so every partial repeats exactly within period frames
        // and lines up at the loop ends.
        const int ratio = partials[p][0];
        const double level = partials[p][1], decay = partials[p][2];
        for (size_t i = 0; i < frames.size(); ++i)
        {
            // Steady once the loop begins: the tail holds the level the decay reached.
            const double t = (double) std::min<size_t> (i, (size_t) decayFrames) / rate;
            // The envelope starts at 1 and falls towards 0.25: with decay 0.5 s it is 0.25 +
            // 0.75·e^-2 ≈ 0.35 after one second.
            const double envelope = 0.25 + 0.75 * std::exp (-t / decay);
            frames[i] += level * envelope * std::sin (twoPi * ratio * (double) i / period);
        }
    }

    // All frames are scaled together, so the loudest frame maps to 30000, below the 16-bit limit
    // of 32767.
    double peak = 0.0;
    for (auto v : frames)
        peak = std::max (peak, std::abs (v));

    sf2test::Sample sample;
    // Zone names are cut to their first 19 characters.
    sample.name = zone["name"].toString().toStdString().substr (0, 19);
    sample.rate = rate;
    sample.key = (uint8_t) key;
    for (auto v : frames)
        sample.data.push_back ((int16_t) std::lround (30000.0 * v / peak));
    // The loop covers exactly the steady tail, from the first frame whose envelope is held to the
    // end of the sample.
    sample.loopStart = decayFrames;
    sample.loopEnd = decayFrames + loopFrames;
    return sample;
}

void writeInstrument (const juce::File& root, const juce::var& instrument)
{
    // Zones are added in description order. Each zone's generators name its sample by the index z,
    // which is the position just pushed into bank.samples, so samples and zones stay paired.
    sf2test::Bank bank;
    const auto& zones = instrument["zones"];
    for (int z = 0; z < zones.size(); ++z)
    {
        bank.samples.push_back (zoneSample (instrument, zones[z]));
        // The first generator carries the zone's lowKey..highKey range through sf2test::range; the
        // second carries the index of the sample just pushed.
        bank.generators.push_back ({ 43, sf2test::range (zones[z]["lowKey"], zones[z]["highKey"]) });
        bank.generators.push_back ({ 53, (uint16_t) z });
    }
    bank.generators.push_back ({ 54, 1 }); // the tails loop
    const auto bytes = sf2test::write (bank);
    writeBytes (outputFile (root, instrument), bytes.data(), bytes.size());
}

// The description's notes [key, start beat, length in beats, velocity] as timed note events.
std::vector<ArpMidiNote> noteEvents (const juce::var& midi)
{
    // With ticksPerQuarter 480, the note [60, 1.5, 0.5, 100] becomes a note-on at tick 720 with
    // velocity 100/127 ≈ 0.79 and a note-off at tick 960; beats are rounded to whole ticks.
    const int ticks = midi["ticksPerQuarter"];
    std::vector<ArpMidiNote> events;
    const auto& notes = midi["notes"];
    for (int n = 0; n < notes.size(); ++n)
    {
        const auto& note = notes[n];
        const int start = (int) std::lround ((double) note[1] * ticks);
        const int end = start + (int) std::lround ((double) note[2] * ticks);
        events.push_back ({ (int) note[0], true, (float) (int) note[3] / 127.0f, start, ticks });
        events.push_back ({ (int) note[0], false, 0.0f, end, ticks });
    }
    // The stable sort keeps description order among equal events. When a note ends at the tick
    // where the same key starts again, its release comes before the restart.
    std::stable_sort (events.begin(), events.end(), [] (const ArpMidiNote& a, const ArpMidiNote& b)
    {
        return a.time != b.time ? a.time < b.time : (! a.noteOn && b.noteOn); // note-offs first
    });
    return events;
}

void writeMidi (const juce::File& root, const juce::var& midi)
{
    juce::MidiMessageSequence track;
    // The track starts with a single tempo event at time 0; each note follows on channel 1 with
    // its tick time as the timestamp.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& e : noteEvents (midi))
        track.addEvent (e.noteOn ? juce::MidiMessage::noteOn (1, e.note, e.velocity)
                                 : juce::MidiMessage::noteOff (1, e.note), (double) e.time);
    // updateMatchedPairs links each note-on with its note-off in the sequence.
    track.updateMatchedPairs();

    juce::MidiFile file;
    // The file's resolution must be the same ticksPerQuarter the events were timed with, or their
    // beat positions would shift.
    file.setTicksPerQuarterNote ((int) midi["ticksPerQuarter"]);
    file.addTrack (track);
    juce::MemoryOutputStream bytes;
    if (! file.writeTo (bytes))
        fail ("cannot encode " + midi["file"].toString());
    writeBytes (outputFile (root, midi), bytes.getData(), bytes.getDataSize());
}

// Returns the first item whose "file" equals the given path. Presets use it to take their notes
// from the description's midi section, not from the written file.
juce::var findItem (const juce::var& items, const juce::String& relativeFile)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i]["file"].toString() == relativeFile)
            return items[i];
    fail ("no item \"" + relativeFile + "\" in the description");
}

// Matches the parameter by its name cut to 64 characters and checks the value in plain units
// against both range ends. It then hands the processor the normalised value; the first matching
// name wins.
void setParameter (KestraneV2AudioProcessor& p, const juce::String& name, double plainValue)
{
    for (int i = 0; i < ParamId::numParameters; ++i)
    {
        auto* parameter = p.parameter (i);
        if (parameter->getName (64) == name)
        {
            if (plainValue < parameter->range.start || plainValue > parameter->range.end)
                fail ("\"" + name + "\" = " + juce::String (plainValue) + " is out of its range");
            p.setParameter (i, parameter->convertTo0to1 ((float) plainValue));
            return;
        }
    }
    fail ("no parameter named \"" + name + "\"");
}

void writePreset (const juce::File& root, const juce::var& preset, const juce::var& description)
{
    // Each preset starts from a new processor, so any setting the description leaves out keeps the
    // value that processor starts with.
    auto p = std::make_unique<KestraneV2AudioProcessor>();
    p->presetName = preset["name"].toString();

    const auto& sources = preset["sources"];
    // Exactly four sources are required, one for each oscillator k = 0..3.
    if (sources.size() != 4)
        fail (p->presetName.get() + ": four oscillator sources are needed");
    for (int k = 0; k < 4; ++k)
        p->oscillatorSources[k] = sources[k].toString();

    // Settings are applied in the order the JSON object holds them; a missing or non-object "set"
    // applies none.
    if (auto* settings = preset["set"].getDynamicObject())
        for (const auto& setting : settings->getProperties())
            setParameter (*p, setting.name.toString(), (double) setting.value);

    // The unison settings travel beside their parameters and are applied from there on load.
    for (int k = 0; k < 4; ++k)
    {
        // This runs after the settings, so the copy holds the values just set, read back in plain
        // units.
        p->unisonSettings.mode[k] = (int) p->value (ParamId::osc (k, ParamId::UnisonMode));
        p->unisonSettings.voices[k] = (int) p->value (ParamId::osc (k, ParamId::UnisonVoices));
        p->unisonSettings.width[k] = p->value (ParamId::osc (k, ParamId::UnisonWidth));
        p->unisonSettings.mix[k] = p->value (ParamId::osc (k, ParamId::UnisonMix));
    }

    const auto& steps = preset["arpSteps"];
    p->arpeggiator.editSteps ([&steps] (Arpeggiator::StepPattern& arpSteps)
    {
        // Only as many steps as both the description and the pattern hold are written, and each is
        // switched on; the pattern's later steps keep their state.
        for (int s = 0; s < steps.size() && s < (int) arpSteps.size(); ++s)
        {
            auto& step = arpSteps[(size_t) s];
            step.octave = steps[s][0];
            step.semitone = steps[s][1];
            step.velocity = (float) (double) steps[s][2];
            step.gate = (float) (double) steps[s][3];
            step.on = true;
        }
    });

    if (preset.hasProperty ("midiNotes"))
        p->arpMidiNotes = noteEvents (findItem (description["midi"], preset["midiNotes"].toString()));

    // The chunk is taken after every change above, so it carries the name, sources, parameters,
    // steps and notes together.
    const auto chunk = p->writeState();
    writeBytes (outputFile (root, preset), chunk.getData(), chunk.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    // A wrong argument count exits with status 2, the same status as fail.
    if (argc != 3)
    {
        std::cerr << "usage: orvantine-factory DESCRIPTION.json OUTPUT_FOLDER\n";
        return 2;
    }

    // The processors made here must not see the user's own library or settings.
    char home[] = "/tmp/orvantine-factory-home-XXXXXX";
    // mkdtemp replaces the X's in place with a unique suffix, so home then names the new folder.
    // HOME is set before JUCE starts and before any processor exists.
    if (mkdtemp (home) == nullptr)
        fail ("cannot create a temporary home");
    setenv ("HOME", home, 1);

    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto descriptionFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    juce::MemoryBlock descriptionBytes;
    // The description is read with a 16 MB cap.
    if (const auto read = ToolOutput::read (descriptionFile, 16 * 1024 * 1024, descriptionBytes); read.failed())
        fail (read.getErrorMessage());
    juce::var description;
    const auto parsed = juce::JSON::parse (descriptionBytes.toString(), description);
    if (parsed.failed() || ! description.isObject())
        fail ("cannot read " + descriptionFile.getFullPathName() + ": " + parsed.getErrorMessage());

    // Only a folder is replaced whole: a file, a device or a pipe of that name is left alone.
    if (root.exists() && ! root.isDirectory())
        fail ("not a folder: " + root.getFullPathName());
    // The folder and all its contents are removed before writing, so only the items the
    // description names are left in it.
    root.deleteRecursively();
    if (! root.createDirectory())
        fail ("cannot create " + root.getFullPathName());

    std::cout << "Factory library in " << root.getFullPathName() << "\n";
    // A missing section gives a var of size 0 and writes nothing. Sections run in the order below,
    // and each section's items in list order.
    const auto each = [&] (const char* section, auto&& write)
    {
        const auto& items = description[section];
        for (int i = 0; i < items.size(); ++i)
            write (items[i]);
    };
    each ("waves", [&] (const juce::var& v) { writeWave (root, v); });
    each ("instruments", [&] (const juce::var& v) { writeInstrument (root, v); });
    each ("midi", [&] (const juce::var& v) { writeMidi (root, v); });
    // Presets receive the whole description so that findItem can look up their MIDI notes.
    each ("presets", [&] (const juce::var& v) { writePreset (root, v, description); });

    // The temporary home is removed after every item has been written.
    juce::File (home).deleteRecursively();
    return 0;
}
