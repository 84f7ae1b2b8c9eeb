// orvantine_winhost: a small Windows host for the Windows builds, run under Wine. For the VST3 bundle
// and the VST2 DLL in turn it plays a fresh instance as it comes up (with the factory library
// installed it starts on its Init preset), loads another instance, sets parameters as a host's
// automation does, plays notes, hands that instance's state to a further instance and plays that one
// too, and opens the editor. Every sound is compared with a reference rendered by orvantine-render
// on Linux: the same code must give the same samples on both systems.
//
// usage: orvantine_winhost --reference REF.wav [--fresh-reference REF.wav] [--vst3 BUNDLE] [--vst2 DLL]
//        [--rate HZ] [--block N] [--seconds S] [--tempo BPM] [--set-normalised NAME=0..1]...
//        [--note NOTE:VELOCITY:START_S:LENGTH_S]... [--pitch HZ:START_S:END_S] [--no-editor]
// --reference is the sound with the settings applied, --fresh-reference that of a fresh instance
// playing the same notes.
// Exits 0 when every check passed.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "Vst3Player.h"
#include "editor/PlatformFolders.h"
#include <cmath>
#include <iostream>
#include <optional>

namespace
{
// Of full scale, per sample. Both systems run the same double-precision code and give the same
// samples; the bound only leaves room for the last bit of a float.
constexpr double tolerance = 1.0e-6;
// runFormat requires at least this many parameters. It also compares this many parameters, by
// index, between the first and second instances.
constexpr int numSynthParameters = 212;

// These are filled by parse. An empty vst3 or vst2 path skips that format, a freshReference equal
// to File() means none was given, and a pitchHz of 0 turns the pitch check off.
struct Options
{
    juce::String vst3, vst2;
    juce::File reference, freshReference;
    double rate = 48000.0, seconds = 2.0, tempo = 120.0;
    int block = 512;
    juce::StringArray sets, notes;
    double pitchHz = 0.0, pitchStart = 0.0, pitchEnd = 0.0;
    bool editor = true;
};

// check counts failures here, and main turns the count into the exit code.
int failures = 0;

// A failed check is printed and counted, but the run carries on.
void check (bool ok, const juce::String& what)
{
    std::cout << (ok ? "  ok    " : "  FAIL  ") << what << std::endl;
    if (! ok)
        ++failures;
}

// This exits with 2, which tells a usage or setup error apart from failed checks, which exit with
// 1.
[[noreturn]] void fail (const juce::String& message)
{
    std::cerr << "orvantine_winhost: " << message << std::endl;
    std::exit (2);
}

Options parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Consumes the following argument by advancing i, or stops the program when the option is
        // the last argument.
        auto next = [&] { if (i + 1 >= argc) fail ("missing value after " + arg); return juce::String (argv[++i]); };
        if (arg == "--vst3")                  o.vst3 = next();
        else if (arg == "--vst2")             o.vst2 = next();
        else if (arg == "--reference")        o.reference = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--fresh-reference")  o.freshReference = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--rate")             o.rate = next().getDoubleValue();
        else if (arg == "--block")            o.block = next().getIntValue();
        else if (arg == "--seconds")          o.seconds = next().getDoubleValue();
        else if (arg == "--tempo")            o.tempo = next().getDoubleValue();
        else if (arg == "--set-normalised")   o.sets.add (next());
        else if (arg == "--note")             o.notes.add (next());
        else if (arg == "--no-editor")        o.editor = false;
        else if (arg == "--pitch")
        {
            auto parts = juce::StringArray::fromTokens (next(), ":", "");
            if (parts.size() != 3)
                fail ("--pitch expects HZ:START_S:END_S");
            o.pitchHz = parts[0].getDoubleValue();
            o.pitchStart = parts[1].getDoubleValue();
            o.pitchEnd = parts[2].getDoubleValue();
        }
        else fail ("unknown option " + arg);
    }
    // Text that is not a number parses as 0, so "--block x" is caught here as a block below 1.
    if (o.block < 1 || o.rate <= 0.0 || o.seconds <= 0.0)
        fail ("bad rate, block or length");
    return o;
}

// Reports the position that play sets before each block. For example, 24000 samples at 48000 Hz
// and 120 BPM gives a ppq position of 1.0.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead (double bpmIn, double rateIn) : bpm (bpmIn), rate (rateIn) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samplePosition);
        info.setTimeInSeconds ((double) samplePosition / rate);
        info.setPpqPosition ((double) samplePosition / rate * bpm / 60.0);
        info.setIsPlaying (true);
        return info;
    }

    juce::int64 samplePosition = 0;

private:
    double bpm, rate;
};

// The same note syntax and timing as orvantine-render.
std::vector<TimedEvent> parseNotes (const juce::StringArray& notes, double rate)
{
    // Each note gives a note-on and a note-off. For example, "60:100:0.5:1" at 48000 Hz puts the
    // on at sample 24000 and the off at sample 72000. The stable sort keeps the input order for
    // events at the same sample.
    std::vector<TimedEvent> events;
    for (auto& text : notes)
    {
        auto parts = juce::StringArray::fromTokens (text, ":", "");
        if (parts.size() != 4)
            fail ("--note expects NOTE:VELOCITY:START_S:LENGTH_S, got \"" + text + "\"");
        const int note = parts[0].getIntValue();
        const double start = parts[2].getDoubleValue(), length = parts[3].getDoubleValue();
        events.push_back ({ (juce::int64) std::llround (start * rate),
                            juce::MidiMessage::noteOn (1, note, (juce::uint8) parts[1].getIntValue()) });
        events.push_back ({ (juce::int64) std::llround ((start + length) * rate), juce::MidiMessage::noteOff (1, note) });
    }
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.sample < b.sample; });
    return events;
}

// Returns null unless the file holds exactly one plug-in type. A load error is printed, but
// whatever instance was created is still returned.
std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& file, const Options& o)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file);
    if (types.size() != 1)
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], o.rate, o.block, error);
    if (! error.isEmpty())
        std::cout << "  load error: " << error << std::endl;
    return instance;
}

// Returns the first parameter whose name, read up to 256 characters, matches exactly; null when
// none matches.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (256) == name)
            return param;
    return nullptr;
}

// The name is the text before the last '=' and the normalised value is the text after it. The
// first unknown name returns false, and any settings applied before it stay applied.
bool applySettings (juce::AudioProcessor& p, const juce::StringArray& sets)
{
    for (auto& s : sets)
    {
        const auto name = s.upToLastOccurrenceOf ("=", false, false);
        auto* param = findParameter (p, name);
        if (param == nullptr)
        {
            std::cout << "  no parameter named " << name << std::endl;
            return false;
        }
        param->setValueNotifyingHost (s.fromLastOccurrenceOf ("=", false, false).getFloatValue());
    }
    return true;
}

// Every input is disabled and the first output is set to stereo. Whether setBusesLayout accepts
// this is not checked.
void prepareStereo (juce::AudioPluginInstance& p, const Options& o)
{
    auto layout = p.getBusesLayout();
    for (auto& in : layout.inputBuses)
        in = juce::AudioChannelSet::disabled();
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    p.setBusesLayout (layout);
    p.setRateAndBufferSizeDetails (o.rate, o.block);
    p.prepareToPlay (o.rate, o.block);
}

// A VST3 host hands parameter changes to the plug-in's processor with the next audio block, as a
// running host does; one silent block delivers them.
void deliverParameterChanges (juce::AudioPluginInstance& p, const Options& o)
{
    prepareStereo (p, o);
    // The buffer has at least two channels because the synth writes stereo, and more if the
    // instance reports more outputs.
    juce::AudioBuffer<float> buffer (juce::jmax (2, p.getTotalNumOutputChannels()), o.block);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    p.releaseResources();
}

// VST3 instances go through playVst3 instead of JUCE's processBlock. The length is rounded, so 2 s
// at 48000 Hz gives 96000 samples.
juce::AudioBuffer<float> play (juce::AudioPluginInstance& p, const Options& o, bool vst3)
{
    const auto events = parseNotes (o.notes, o.rate);
    const auto total = (juce::int64) std::llround (o.seconds * o.rate);
    if (vst3)
        return playVst3 (p, o.rate, o.block, o.tempo, total, events);

    FixedTempoPlayHead playHead (o.tempo, o.rate);
    p.setPlayHead (&playHead);
    prepareStereo (p, o);

    juce::AudioBuffer<float> out (2, (int) total);
    juce::AudioBuffer<float> buffer (juce::jmax (2, p.getTotalNumOutputChannels()), o.block);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (juce::int64 pos = 0; pos < total; pos += o.block)
    {
        const int n = (int) std::min<juce::int64> (o.block, total - pos);
        // Shrinks the buffer to the block's length, which only changes the last block. Allocated
        // memory is kept, so no reallocation happens.
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        midi.clear();
        while (next < events.size() && events[next].sample < pos + n)
        {
            midi.addEvent (events[next].message, (int) std::max<juce::int64> (0, events[next].sample - pos));
            ++next;
        }
        // The play head must hold this block's start before processBlock asks it for the position.
        playHead.samplePosition = pos;
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, (int) pos, buffer, ch, 0, n);
    }
    // The play head is detached because it is a local that dies when this function returns.
    p.releaseResources();
    p.setPlayHead (nullptr);
    return out;
}

// The strongest period between 50 Hz and 2 kHz, by autocorrelation.
double pitchOf (const float* x, int length, double rate)
{
    // At 48000 Hz the lags run from 24 to 960, and never past half the length. Each correlation is
    // divided by the energy of the same overlap. A best lag of 109 would give about 440.4 Hz, and
    // 0 comes back when no lag was tried.
    double best = -1.0;
    int bestLag = 0;
    for (int lag = (int) (rate / 2000.0); lag <= (int) (rate / 50.0) && lag < length / 2; ++lag)
    {
        double sum = 0.0, energy = 0.0;
        for (int i = 0; i + lag < length; ++i)
        {
            sum += (double) x[i] * x[i + lag];
            energy += (double) x[i] * x[i];
        }
        const double r = energy > 0.0 ? sum / energy : 0.0;
        if (r > best)
        {
            best = r;
            bestLag = lag;
        }
    }
    return bestLag > 0 ? rate / bestLag : 0.0;
}

// The worst difference is searched over both channels, but only over the samples both buffers
// have; the length is checked separately. worstAt records the sample index but not the channel.
void compareWithReference (const juce::AudioBuffer<float>& got, const juce::AudioBuffer<float>& reference,
                           const Options& o, const juce::String& label)
{
    double worst = 0.0, peak = 0.0;
    juce::int64 worstAt = 0;
    const int n = juce::jmin (got.getNumSamples(), reference.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const double d = std::abs ((double) got.getSample (ch, i) - reference.getSample (ch, i));
            peak = std::max (peak, (double) std::abs (got.getSample (ch, i)));
            if (d > worst)
            {
                worst = d;
                worstAt = i;
            }
        }
    check (got.getNumSamples() == reference.getNumSamples(), label + ": as long as the reference");
    check (worst <= tolerance, label + ": matches the Linux render (largest difference " + juce::String (worst, 8)
                                   + " at sample " + juce::String (worstAt) + ")");
    check (peak > 0.05, label + ": audible (peak " + juce::String (peak, 4) + ")");

    if (o.pitchHz > 0.0)
    {
        // The pitch window is clipped to the compared length. For example, 442 Hz against 440 Hz
        // is about 7.9 cents, which passes. No pitch found gives 1e9 cents, which always fails.
        const int start = (int) (o.pitchStart * o.rate), end = juce::jmin (n, (int) (o.pitchEnd * o.rate));
        const double hz = pitchOf (got.getReadPointer (0, start), end - start, o.rate);
        const double cents = hz > 0.0 ? 1200.0 * std::log2 (hz / o.pitchHz) : 1.0e9;
        check (std::abs (cents) < 15.0, label + ": pitch " + juce::String (hz, 2) + " Hz, expected " + juce::String (o.pitchHz, 2));
    }
}

void openEditor (juce::AudioPluginInstance& p, const juce::String& label)
{
    check (p.hasEditor(), label + ": has an editor");
    // The editor is created by the processor, and ownership is taken here.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    check (editor != nullptr, label + ": editor created");
    if (editor == nullptr)
        return;
    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    // The message loop runs for 1.5 s so that the window gets its peer and its size before they
    // are checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    check (editor->isOnDesktop() && editor->getPeer() != nullptr, label + ": editor window on the desktop");
    check (editor->getWidth() == 907 && editor->getHeight() == 568,
           label + ": editor size " + juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));
    editor->setVisible (false);
    editor->removeFromDesktop();
    // The processor is told about the deletion before the editor is destroyed. The final loop run
    // lets pending window messages finish.
    p.editorBeingDeleted (editor.get());
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
}

// The folders the plug-in resolves differently on Windows, as Windows reports them.
void checkWindowsFolders()
{
    // The manual's path is expected under the 32-bit program files folder.
    const auto programs = PlatformFolders::programFiles32().getFullPathName();
    check (programs.endsWithIgnoreCase ("\\Program Files (x86)"), "32-bit program files folder: " + programs);
    const auto manual = PlatformFolders::userManual().getFullPathName();
    check (manual == programs + "\\Brennivale\\Orvantine\\TQR Orvantine Manual.pdf", "user manual: " + manual);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName();
    check (documents.endsWithIgnoreCase ("\\Documents"), "Documents folder: " + documents);
}

void runFormat (juce::AudioPluginFormat& format, const juce::String& file, const juce::AudioBuffer<float>& reference,
                const juce::AudioBuffer<float>* freshReference, const Options& o)
{
    const juce::String label = format.getName();
    std::cout << label << ": " << file << std::endl;

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, file);
    // The plug-in's type, vendor and version are checked from its description before any instance
    // is made.
    check (types.size() == 1, label + ": one plug-in in the file");
    if (types.size() == 1)
    {
        check (types[0]->isInstrument, label + ": an instrument");
        check (types[0]->manufacturerName == "TQR_Brennivale", label + ": vendor " + types[0]->manufacturerName);
        check (types[0]->version.startsWith ("1.0.1"), label + ": version " + types[0]->version);
    }

    // The format is told apart by its JUCE name. Only "VST3" takes the VST3 player path.
    const bool vst3 = label == "VST3";
    if (freshReference != nullptr)
    {
        // As a user's host does: a new instance, no state and no parameter change, plays at once.
        auto fresh = load (format, file, o);
        check (fresh != nullptr, label + ": fresh instance loads");
        if (fresh != nullptr)
            compareWithReference (play (*fresh, o, vst3), *freshReference, o, label + " fresh instance");
    }

    auto a = load (format, file, o);
    check (a != nullptr, label + ": first instance loads");
    if (a == nullptr)
        return;
    check (a->getName() == "Orvantine", label + ": named " + a->getName());
    check (a->acceptsMidi() && ! a->producesMidi(), label + ": takes MIDI, sends none");
    check (a->getParameters().size() >= numSynthParameters, label + ": " + juce::String (a->getParameters().size()) + " parameters");
    if (a->getParameters().size() < numSynthParameters)
        return;

    check (applySettings (*a, o.sets), label + ": settings applied through the host");
    // Delivering the changes here means the processor already holds the new values when its state
    // is saved below.
    deliverParameterChanges (*a, o);

    // The host hands the first instance's state to a second one, which must then play the same sound.
    juce::MemoryBlock state;
    a->getStateInformation (state);
    check (state.getSize() > 0, label + ": state saved (" + juce::String ((int) state.getSize()) + " bytes)");

    auto b = load (format, file, o);
    check (b != nullptr, label + ": second instance loads");
    if (b == nullptr)
        return;
    // Only the first numSynthParameters parameters are compared, by index, each within 1e-6.
    b->setStateInformation (state.getData(), (int) state.getSize());
    int differing = 0;
    for (int i = 0; i < numSynthParameters; ++i)
        if (std::abs (b->getParameters()[i]->getValue() - a->getParameters()[i]->getValue()) > 1.0e-6f)
            ++differing;
    check (differing == 0, label + ": state restored in the second instance (" + juce::String (differing) + " parameters differ)");
    for (auto& setting : o.sets)
    {
        auto* param = findParameter (*b, setting.upToLastOccurrenceOf ("=", false, false));
        const float wanted = setting.fromLastOccurrenceOf ("=", false, false).getFloatValue();
        check (param != nullptr && std::abs (param->getValue() - wanted) < 1.0e-6f,
               label + ": second instance has " + setting + " (" + juce::String (param != nullptr ? param->getValue() : -1.0f) + ")");
    }

    compareWithReference (play (*b, o, vst3), reference, o, label + " second instance");

    // The first instance plays the same after its own state has been applied back to it.
    a->setStateInformation (state.getData(), (int) state.getSize());
    // The first instance plays last, after the second instance, with its own saved state put back.
    compareWithReference (play (*a, o, vst3), reference, o, label + " first instance");

    // The editor is opened only on the first instance. The second instance is destroyed before the
    // first.
    if (o.editor)
        openEditor (*a, label);
    b.reset();
    a.reset();
}

juce::AudioBuffer<float> readReference (const juce::File& file, const Options& o)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // basic formats include WAV. An unreadable file stops the program with exit code 2.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        fail ("cannot read the reference " + file.getFullPathName());
    juce::AudioBuffer<float> reference ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&reference, 0, (int) reader->lengthInSamples, 0, true, true);
    // The sample rate must match exactly, because samples are compared one by one.
    if (reference.getNumChannels() != 2 || reader->sampleRate != o.rate)
        fail ("the reference must be stereo at the host's rate: " + file.getFullPathName());
    return reference;
}
} // namespace

int main (int argc, char** argv)
{
    // Options are parsed before JUCE starts, so a usage error exits without starting the GUI.
    const auto o = parse (argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    // An (empty) data directory in the prefix's Documents, so the editor never asks for one.
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brennivale/Orvantine/data").createDirectory();

    const auto reference = readReference (o.reference, o);
    std::optional<juce::AudioBuffer<float>> freshReference;
    // A default File marks that --fresh-reference was not given.
    if (o.freshReference != juce::File())
        freshReference = readReference (o.freshReference, o);
    const auto* fresh = freshReference ? &*freshReference : nullptr;

    checkWindowsFolders();
    if (o.vst3.isNotEmpty())
    {
        // A Windows host loads the library inside the bundle: Contents/x86_64-win/NAME.vst3.
        juce::File bundle (o.vst3);
        // For example, Orvantine.vst3 leads to Orvantine.vst3/Contents/x86_64-win/Orvantine.vst3.
        const auto library = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
        check (library.existsAsFile(), "VST3 bundle holds " + library.getFullPathName());
        juce::VST3PluginFormat vst3;
        runFormat (vst3, library.getFullPathName(), reference, fresh, o);
    }
    if (o.vst2.isNotEmpty())
    {
        juce::VSTPluginFormat vst2;
        runFormat (vst2, o.vst2, reference, fresh, o);
    }

    std::cout << (failures == 0 ? "All Windows host checks passed" : juce::String (failures) + " Windows host checks failed")
              << std::endl;
    // A run with any failed check exits with 1, and a usage or setup error has already exited with
    // 2.
    return failures == 0 ? 0 : 1;
}
