// orvantine-render: a command-line host around the processor. It renders notes (given on the
// command line or from a MIDI file) into a stereo 32-bit float WAV file, as a host would drive the
// plug-in: a play head, parameter automation, host state, MIDI in blocks.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/ArpMidiFile.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/CustomWave.h"
#include "processor/StateChunk.h"
#include "tools/ToolOutput.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <iomanip>
#include <optional>


namespace
{
// Holds the parsed command line. A juce::File left default-constructed means its option was not
// given, which render tests with != juce::File().
struct Options
{
    juce::File out;
    double rate = 48000.0;
    int block = 512;
    double seconds = 4.0;
    // Tells render to use seconds exactly as given rather than extend it to cover the last note.
    bool secondsGiven = false;
    double tempo = 120.0;
    bool playHead = true;
    juce::File state, saveState, midi, midiNotes;
    juce::StringArray sets, notes, automations, sources;
    juce::StringArray normalisedSets;
    bool listParams = false;
    bool help = false;
};

// A refusal. It unwinds to main, which reports it and returns: the processor and its threads go
// first, and the framework after them, never under a thread that is still starting.
struct Failure
{
    juce::String message;
};

[[noreturn]] void fail (const juce::String& message)
{
    throw Failure { message };
}

void usage()
{
    std::cout << "usage: orvantine-render [--out FILE.wav] [--rate HZ] [--block N] [--seconds S]\n"
                 "       [--tempo BPM | --no-playhead] [--state FILE] [--save-state FILE]\n"
                 "       [--set NAME=VALUE]... [--set-normalised NAME=0..1]... [--note NOTE:VELOCITY:START_S:LENGTH_S]... [--midi FILE.mid]\n"
                 "       [--midi-notes FILE.mid (the arpeggiator's MIDI-player notes)]\n"
                 "       [--automate NAME:T0_S:T1_S:V0:V1]... [--source OSC=WAVE|FILE.ktw|FILE.ks2]...\n"
                 "       [--list-params]\n"
                 "--automate ramps a parameter linearly in its own units from V0 at T0 to V1 at T1, sent as host\n"
                 "automation at every block start. --source sets oscillator OSC's (0..3) wave source as a loaded\n"
                 "state does: sine, triangle, saw, square, noise, or a custom wave or sample instrument file.\n"
                 "--list-params lists the parameters after --state, --source and --set are applied.\n"
                 "--out and --save-state replace a regular file (a link's target) only once all of it is\n"
                 "written, write into an existing device or pipe as it stands, and refuse a folder. --state,\n"
                 "--midi and --midi-notes read regular files only, of at most 16 MB, 64 MB and 1 MB (the\n"
                 "note player's own limits: 100,000 notes).\n";
}

// Options are read left to right, and a repeated single-value option keeps its last value. --set,
// --set-normalised, --note, --automate and --source collect every occurrence in order; --help
// returns at once and skips the checks below.
Options parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto next = [&]() -> juce::String
        {
            if (i + 1 >= argc)
                fail ("missing value after " + arg);
            return juce::String (argv[++i]);
        };
        auto positive = [&] (const juce::String& text)
        {
            // getDoubleValue gives 0 for text that is not a number, so "abc" is refused here along
            // with 0, negatives, NaN and infinities.
            const double v = text.getDoubleValue();
            if (! (v > 0.0) || ! std::isfinite (v))
                fail ("expected a positive number after " + arg + ", got \"" + text + "\"");
            return v;
        };
        // Relative paths are taken from the working directory.
        auto file = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

        // --block is truncated to an integer: 2.7 gives 2, and 0.5 gives 0, which the range check
        // below refuses.
        if (arg == "--out")               o.out = file();
        else if (arg == "--rate")         o.rate = positive (next());
        else if (arg == "--block")        o.block = (int) positive (next());
        else if (arg == "--seconds")      { o.seconds = positive (next()); o.secondsGiven = true; }
        else if (arg == "--tempo")        o.tempo = positive (next());
        else if (arg == "--no-playhead")  o.playHead = false;
        else if (arg == "--state")        o.state = file();
        else if (arg == "--save-state")   o.saveState = file();
        else if (arg == "--set")          o.sets.add (next());
        else if (arg == "--set-normalised") o.normalisedSets.add (next());
        else if (arg == "--note")         o.notes.add (next());
        else if (arg == "--midi")         o.midi = file();
        else if (arg == "--midi-notes")   o.midiNotes = file();
        else if (arg == "--automate")     o.automations.add (next());
        else if (arg == "--source")       o.sources.add (next());
        else if (arg == "--list-params")  o.listParams = true;
        else if (arg == "--help" || arg == "-h") { o.help = true; return o; }
        else fail ("unknown option " + arg);
    }
    if (o.block < 1 || o.block > 65536)
        fail ("--block must be between 1 and 65536");
    // Refused before anything is rendered.
    for (const auto* output : { &o.out, &o.saveState })
        if (*output != juce::File() && ToolOutput::kindOf (*output) == ToolOutput::Kind::refused)
            fail ("is a folder: " + output->getFullPathName());
    return o;
}

// A play head at a fixed tempo whose position follows the rendered samples.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    // The position comes from samplePosition alone, which render sets before each block. At rate
    // 48000 and 120 BPM, sample 96000 is 2 s and ppq 4, one bar of 4/4.
    FixedTempoPlayHead (double bpmIn, double rateIn) : bpm (bpmIn), rate (rateIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / rate);
        info.setPpqPosition ((double) samplePosition / rate * bpm / 60.0);
        // The play head always reports itself as playing.
        info.setIsPlaying (true);
        return info;
    }

    juce::int64 samplePosition = 0;

private:
    double bpm, rate;
};

// A MIDI message with its absolute time in samples from the start of the render.
struct TimedEvent
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// Names are compared as getName(256) returns them. It returns the first match, or nullptr, which
// callers turn into a refusal.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (256) == name)
            return param;
    return nullptr;
}

// As a host's automation arrives through the plug-in wrappers: store, then tell the listeners.
void sendAutomation (juce::AudioProcessorParameter& param, float normalised)
{
    param.setValue (normalised);
    param.sendValueChangedMessageToListeners (normalised);
}

// A host sees only normalised values: with them, a render here matches a host's to the last bit.
void applySetting (juce::AudioProcessor& p, const juce::String& setting, bool normalisedValue = false)
{
    // The split is at the last '=', so a name that holds '=' still parses; an '=' in first place
    // means an empty name and is refused.
    const int eq = setting.lastIndexOfChar ('=');
    if (eq <= 0)
        fail ("--set expects NAME=VALUE, got \"" + setting + "\"");
    const auto name = setting.substring (0, eq);
    const auto valueText = setting.substring (eq + 1).trim();
    auto* param = findParameter (p, name);
    if (param == nullptr)
        fail ("no parameter named \"" + name + "\"");
    // The character check refuses text such as "1k" or "abc", which getFloatValue would otherwise
    // read as 1 or 0.
    if (! valueText.containsOnly ("0123456789.-+eE") || valueText.isEmpty())
        fail ("not a number: \"" + valueText + "\"");

    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
    const float plain = valueText.getFloatValue();
    // --set converts a plain value through the parameter's range. --set-normalised, or a parameter
    // that is not ranged, takes the value as already normalised and clamps it, so 1.7 becomes 1.0.
    const float normalised = ranged != nullptr && ! normalisedValue ? ranged->convertTo0to1 (plain)
                                                                    : juce::jlimit (0.0f, 1.0f, plain);

    // As a host's automation arrives through the plug-in wrappers: store, then tell the listeners.
    sendAutomation (*param, normalised);
}

bool isNumber (const juce::String& text)
{
    // The finiteness test also refuses text such as "1e999", whose value overflows to infinity.
    return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE") && std::isfinite (text.getDoubleValue());
}

// A linear ramp of one parameter in its own units, sent as host automation.
struct Automation
{
    juce::RangedAudioParameter* parameter = nullptr;
    double t0 = 0.0, t1 = 0.0, v0 = 0.0, v1 = 0.0;
    bool finished = false;

    // The value at time t, or nothing before the ramp starts and after its end value was sent.
    std::optional<float> valueAt (double t)
    {
        // finished makes the end value go out only once; after that the ramp no longer touches the
        // parameter.
        if (t < t0 || finished)
            return {};
        // Testing t1 before interpolating also covers T0 == T1: V1 is sent once at T0, and the
        // division is never reached.
        if (t >= t1)
        {
            finished = true;
            return (float) v1;
        }
        // Example: T0 1, T1 3, V0 0 and V1 10 give 5 at t = 2.
        return (float) (v0 + (v1 - v0) * (t - t0) / (t1 - t0));
    }
};

Automation parseAutomation (juce::AudioProcessor& p, const juce::String& text)
{
    // NAME:T0:T1:V0:V1, the name may hold colons itself: the four numbers are taken from the right.
    auto parts = juce::StringArray::fromTokens (text, ":", "");
    // "Filter: Cut:0:2:100:2000" splits into six parts. The last four are the numbers, and the
    // rest, rejoined with ':', is the name "Filter: Cut".
    if (parts.size() < 5)
        fail ("--automate expects NAME:T0:T1:V0:V1, got \"" + text + "\"");
    const auto numbers = juce::StringArray (parts.strings.end() - 4, 4);
    parts.removeRange (parts.size() - 4, 4);
    const auto name = parts.joinIntoString (":");
    for (auto& n : numbers)
        if (! isNumber (n.trim()))
            fail ("not a number in --automate: \"" + n + "\"");

    Automation a;
    // Only ranged parameters can be ramped in plain units; any other parameter counts as not
    // found.
    a.parameter = dynamic_cast<juce::RangedAudioParameter*> (findParameter (p, name));
    if (a.parameter == nullptr)
        fail ("no parameter named \"" + name + "\"");
    a.t0 = numbers[0].getDoubleValue();
    a.t1 = numbers[1].getDoubleValue();
    a.v0 = numbers[2].getDoubleValue();
    a.v1 = numbers[3].getDoubleValue();
    // T1 equal to T0 is allowed and gives a step.
    if (a.t0 < 0.0 || a.t1 < a.t0)
        fail ("--automate needs 0 <= T0 <= T1, got \"" + text + "\"");
    return a;
}

void applySource (KestraneV2AudioProcessor& p, const juce::String& text)
{
    const int eq = text.indexOfChar ('=');
    const auto oscillatorText = text.substring (0, juce::jmax (0, eq)).trim();
    // OSC must be digits only and at most 3.
    if (eq <= 0 || ! oscillatorText.containsOnly ("0123456789") || oscillatorText.getIntValue() > 3)
        fail ("--source expects OSC=WAVE with OSC 0..3, got \"" + text + "\"");
    const int oscillator = oscillatorText.getIntValue();
    auto source = text.substring (eq + 1).trim();

    const auto extension = source.fromLastOccurrenceOf (".", true, false).toLowerCase();
    // The extension is compared in lower case, so FILE.KTW counts too. The file is resolved
    // against the working directory and passed on as a full path.
    if (extension == ".ktw" || extension == ".ks2")
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (source);
        if (! file.existsAsFile())
            fail ("no such file: " + file.getFullPathName());
        source = file.getFullPathName();
        // The source is set before it is checked, because the .ks2 check reads whether the
        // oscillator's sample instrument loaded after setOscillatorSource.
        p.setOscillatorSource (oscillator, source);

        if (extension == ".ktw" && readCustomWaveFile (file).isEmpty())
            fail ("not a custom wave file: " + source);
        if (extension == ".ks2" && ! p.oscillatorLayers[oscillator].sampleInstrument.isLoaded())
            fail ("not a sample instrument: " + source);
        return;
    }

    // Built-in names match case-insensitively and are passed on exactly as typed.
    for (const char* name : { "sine", "triangle", "saw", "square", "noise", "custom wavetable" })
        if (source.equalsIgnoreCase (name))
        {
            p.setOscillatorSource (oscillator, source);
            return;
        }
    fail ("unknown wave source \"" + source + "\" (sine, triangle, saw, square, noise, custom wavetable, FILE.ktw or FILE.ks2)");
}

// A MIDI file larger than this is no musician's (the ARP page refuses it too), and is not read.
constexpr juce::int64 maxMidiFileBytes = 64 * 1024 * 1024;

// Reads at most maxBytes through ToolOutput::read and turns any error into a refusal.
juce::MemoryBlock readInput (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;
    if (const auto read = ToolOutput::read (file, maxBytes, bytes); read.failed())
        fail (read.getErrorMessage());
    return bytes;
}

// The bytes are checked, through scrambleState and readStateChunk with the processor's parameter
// count, before the processor sees them. Only then are the unchanged bytes handed to
// setStateInformation.
void loadState (juce::AudioProcessor& p, const juce::File& file)
{
    const auto bytes = readInput (file, maxStateChunkBytes);
    // The processor refuses what is not a state silently; the tool says so.
    if (! readStateChunk (scrambleState (bytes), (int) p.getParameters().size()).has_value())
        fail ("not an Orvantine state: " + file.getFullPathName());
    p.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

// Times are rounded to whole samples: a start of 0.5 s at 48000 Hz is sample 24000, and a 0.25 s
// note ends at 36000. lastEnd grows to the latest note end in seconds, which sets the default
// length.
std::vector<TimedEvent> parseNotes (const juce::StringArray& notes, double rate, double& lastEnd)
{
    std::vector<TimedEvent> events;
    for (auto& text : notes)
    {
        auto parts = juce::StringArray::fromTokens (text, ":", "");
        if (parts.size() != 4)
            fail ("--note expects NOTE:VELOCITY:START_S:LENGTH_S, got \"" + text + "\"");
        const int note = parts[0].getIntValue();
        const int velocity = parts[1].getIntValue();
        const double start = parts[2].getDoubleValue();
        const double length = parts[3].getDoubleValue();
        // Velocity 0 is refused, so every note-on sent carries a velocity of at least 1.
        if (note < 0 || note > 127 || velocity < 1 || velocity > 127 || start < 0.0 || length <= 0.0)
            fail ("note out of range: \"" + text + "\"");
        events.push_back ({ (juce::int64) std::llround (start * rate),
                            juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity) });
        events.push_back ({ (juce::int64) std::llround ((start + length) * rate),
                            juce::MidiMessage::noteOff (1, note) });
        lastEnd = std::max (lastEnd, start + length);
    }
    return events;
}

// Events from every track are merged after the file's ticks are turned into seconds. Meta events
// are dropped, and lastEnd follows the latest timestamp of any event kept.
std::vector<TimedEvent> readMidiFile (const juce::File& file, double rate, double& lastEnd)
{
    const auto bytes = readInput (file, maxMidiFileBytes);
    juce::MemoryInputStream in (bytes, false);
    juce::MidiFile midiFile;
    if (! readMidiFileWithNoteOffs (in, midiFile))
        fail ("cannot read MIDI file " + file.getFullPathName());
    midiFile.convertTimestampTicksToSeconds();

    std::vector<TimedEvent> events;
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        for (auto* holder : *midiFile.getTrack (t))
        {
            const auto& m = holder->message;
            if (m.isMetaEvent())
                continue;
            events.push_back ({ (juce::int64) std::llround (m.getTimeStamp() * rate), m });
            lastEnd = std::max (lastEnd, m.getTimeStamp());
        }
    return events;
}

// Prints a tab-separated table with one row per parameter in getParameters order. Each row gives
// the plain range, the default converted from its normalised value, the skew and the current plain
// value, to 8 significant digits.
void listParameters (juce::AudioProcessor& p)
{
    std::cout << "index\tname\tid\tmin\tmax\tdefault\tskew\tvalue\n" << std::setprecision (8);
    // Every column as the built parameter has it; the value is the current one.
    int index = 0;
    for (auto* param : p.getParameters())
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (param);
        const auto& range = f->range;
        std::cout << index << '\t' << param->getName (256) << '\t' << f->paramID << '\t'
                  << range.start << '\t' << range.end << '\t'
                  << range.convertFrom0to1 (param->getDefaultValue()) << '\t'
                  << range.skew << '\t' << f->get() << '\n';
        ++index;
    }
}
} // namespace

// JUCE is initialised here, before the processor. On return or a thrown Failure, the processor is
// destroyed first and the framework shut down after it.
static int render (const Options& options)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    // An opened editor would move a fresh instance from "loaded" to "ready"; there is no editor here.
    if (auto* kes = dynamic_cast<KestraneV2AudioProcessor*> (processor.get()))
    {
        // compare_exchange_strong sets loadState to 1 only while it holds 2 and leaves any other
        // value as it is.
        int loaded = 2;
        kes->loadState.compare_exchange_strong (loaded, 1);
    }

    // The steps run in a fixed order: state, then sources, arpeggiator notes and settings, so each
    // later step overrides what the state brought.
    if (options.state != juce::File())
        loadState (*processor, options.state);

    if (auto* kes = dynamic_cast<KestraneV2AudioProcessor*> (processor.get()))
        for (auto& s : options.sources)
            applySource (*kes, s);

    if (options.midiNotes != juce::File())
    {
        const auto bytes = readInput (options.midiNotes, (juce::int64) maxArpMidiFileBytes);
        const auto notes = readArpMidiNotes (bytes.getData(), bytes.getSize());
        auto* kes = dynamic_cast<KestraneV2AudioProcessor*> (processor.get());
        // The MIDI-player notes need the concrete processor type; any other processor is refused
        // with the same message.
        if (! notes.has_value() || kes == nullptr)
            fail ("not a standard MIDI file with ticks per quarter note, or over 100,000 notes: " + options.midiNotes.getFullPathName());
        kes->arpMidiNotes = *notes;
    }

    // --set values are applied before --set-normalised ones, so a parameter given both ends with
    // the normalised value.
    for (auto& s : options.sets)
        applySetting (*processor, s);
    for (auto& s : options.normalisedSets)
        applySetting (*processor, s, true);

    std::vector<Automation> automations;
    // Automations are checked against the processor now but sent only during rendering.
    for (auto& a : options.automations)
        automations.push_back (parseAutomation (*processor, a));

    // Voice-count and keyboard-mode changes rebuild the voices on a background job; an offline
    // render waits for it so that every run sounds the same.
    if (auto* kes = dynamic_cast<KestraneV2AudioProcessor*> (processor.get()))
        if (! kes->waitForPendingVoiceRebuild (10000))
            fail ("the voices could not be rebuilt");

    // Listing comes after every setting and the voice rebuild, and renders nothing.
    if (options.listParams)
    {
        listParameters (*processor);
        return 0;
    }

    double lastEnd = 0.0;
    auto events = parseNotes (options.notes, options.rate, lastEnd);
    if (options.midi != juce::File())
    {
        auto fileEvents = readMidiFile (options.midi, options.rate, lastEnd);
        events.insert (events.end(), fileEvents.begin(), fileEvents.end());
    }
    // The sort is by sample only and stable. At a shared sample, command-line notes stay ahead of
    // file events, and each group keeps its own order.
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.sample < b.sample; });

    // Without --seconds, the render lasts at least 4 s and at least one second past the last
    // event: notes ending at 3.5 s give 4.5 s.
    const double seconds = options.secondsGiven ? options.seconds : std::max (options.seconds, lastEnd + 1.0);
    // The length is rounded to whole samples: 4.5 s at 44100 Hz is 198450.
    const auto totalSamples = (juce::int64) std::llround (seconds * options.rate);

    // The layout is no inputs and two outputs; prepareToPlay gets the largest block size the loop
    // will pass.
    processor->setPlayConfigDetails (0, 2, options.rate, options.block);
    processor->setRateAndBufferSizeDetails (options.rate, options.block);
    FixedTempoPlayHead playHead (options.tempo, options.rate);
    // --no-playhead leaves the processor with no play head at all.
    processor->setPlayHead (options.playHead ? &playHead : nullptr);
    processor->prepareToPlay (options.rate, options.block);

    // The WAV writer seeks back to its header at the end: a device or a pipe gets the finished
    // WAV from a file of its own. The output outlives the WAV writer, which writes through it.
    std::optional<ToolOutput::Writer> output;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (options.out != juce::File())
    {
        output.emplace (options.out, true);
        if (output->failed())
            fail (output->finish().getErrorMessage());
        juce::WavAudioFormat wav;
        auto stream = output->createStream();
        writer.reset (wav.createWriterFor (stream.get(), options.rate, 2, 32, {}, 0));
        // If no writer is made, the stream is still held by its unique_ptr and is freed during
        // unwinding.
        if (writer == nullptr)
            fail (output->failed() ? output->finish().getErrorMessage() : juce::String ("cannot create a WAV writer"));
        stream.release(); // the writer owns the stream now
    }

    juce::AudioBuffer<float> buffer (2, options.block);
    juce::MidiBuffer midi;
    double peak[2] {}, sumSquares[2] {};
    size_t nextEvent = 0;

    const auto started = std::chrono::steady_clock::now();
    for (juce::int64 pos = 0; pos < totalSamples; pos += options.block)
    {
        // The last block is shorter: 1000 samples in blocks of 512 give 512, then 488. setSize
        // keeps the allocation while the buffer shrinks.
        const int n = (int) std::min<juce::int64> (options.block, totalSamples - pos);
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        // Events timed before the block's end go into it at their offset from the block's start;
        // events timed at or past totalSamples are never sent.
        while (nextEvent < events.size() && events[nextEvent].sample < pos + n)
        {
            midi.addEvent (events[nextEvent].message, (int) std::max<juce::int64> (0, events[nextEvent].sample - pos));
            ++nextEvent;
        }
        playHead.samplePosition = pos;
        {
            // Holding the callback lock keeps the automation and the block together, as a host's
            // audio thread would.
            const juce::ScopedLock sl (processor->getCallbackLock());
            // Automation is delivered with the audio callback, before the block.
            for (auto& a : automations)
                if (const auto v = a.valueAt ((double) pos / options.rate))
                    sendAutomation (*a.parameter, a.parameter->convertTo0to1 (*v));
            processor->processBlock (buffer, midi);
        }
        // Peak and sum of squares cover every rendered sample, per channel.
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const double v = data[i];
                peak[ch] = std::max (peak[ch], std::abs (v));
                sumSquares[ch] += v * v;
            }
        }
        // Only the n samples rendered in this block are written.
        if (writer != nullptr && ! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            fail (output->finish().getErrorMessage());
    }
    const double renderSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    processor->releaseResources();
    // The writer is reset before the output is finished, so its final header has gone through the
    // stream when finish reports the result.
    writer.reset();
    if (output.has_value())
        if (const auto written = output->finish(); written.failed())
            fail (written.getErrorMessage());

    // The state is saved after rendering, so it holds the values the automations ended with.
    if (options.saveState != juce::File())
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        if (const auto written = ToolOutput::write (options.saveState, state.getData(), state.getSize()); written.failed())
            fail (written.getErrorMessage());
    }

    // RMS is divided by the total sample count; a full-scale sine gives about 0.707.
    auto rms = [&] (int ch) { return totalSamples > 0 ? std::sqrt (sumSquares[ch] / (double) totalSamples) : 0.0; };
    auto number = [] (double v) { return juce::String (v, 6); };
    // The summary goes to standard output as one line of JSON, with each number to six decimal
    // places.
    std::cout << "{\"seconds\":" << number (seconds)
              << ",\"peak\":[" << number (peak[0]) << "," << number (peak[1]) << "]"
              << ",\"rms\":[" << number (rms (0)) << "," << number (rms (1)) << "]"
              << ",\"render_seconds\":" << number (renderSeconds)
              << ",\"realtime_factor\":" << number (renderSeconds > 0.0 ? seconds / renderSeconds : 0.0)
              << "}" << std::endl;
    return 0;
}

// A Failure thrown while parsing or rendering arrives here after render's locals are destroyed.
// Its message is printed, and the tool exits with status 2.
int main (int argc, char** argv)
{
    try
    {
        const auto options = parse (argc, argv);
        // --help prints the usage and exits with status 0 without rendering.
        if (options.help)
        {
            usage();
            return 0;
        }
        return render (options);
    }
    catch (const Failure& failure)
    {
        std::cerr << "orvantine-render: " << failure.message << std::endl;
        return 2;
    }
}
