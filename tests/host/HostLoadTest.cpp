// Loads the built VST3 bundle and VST2 library through JUCE's plug-in hosting, as a host does, and
// checks what a host relies on: identity, the parameter list, MIDI input, state exchange and audio
// at any block size and sample rate.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "tests/realtime/AllocationCounter.h"
#include "tests/window/XDisplay.h"
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
using allocationCounter::countedCall;

// Runs orvantine-render with the arguments; true when it exits with 0.
bool runRenderTool (const juce::StringArray& args)
{
    juce::StringArray command { ORV_RENDER_TOOL };
    command.addArray (args);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    if (child.getExitCode() != 0)
        ADD_FAILURE() << output;
    return child.getExitCode() == 0;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    }
    return audio;
}

// Frequency from the rising zero crossings (interpolated) in [start, end).
double measuredPitch (const float* x, int start, int end, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = start + 1; i < end; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

double rmsDb (const float* x, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) x[i] * x[i];
    const double rms = std::sqrt (sum / juce::jmax (1, end - start));
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -400.0;
}

// Remembers the last value a host-side parameter was told of, and counts its gestures.
struct ValueSpy : juce::AudioProcessorParameter::Listener
{
    std::atomic<int> calls { 0 }, begins { 0 }, ends { 0 };
    std::atomic<float> last { -1.0f };
    void parameterValueChanged (int, float v) override { last = v; ++calls; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};
struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> make;
    juce::String file;
};

const Format formats[] = {
    { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, ORV_VST3_BUNDLE },
    { "VST2", [] { return std::make_unique<juce::VSTPluginFormat>(); }, ORV_VST2_LIBRARY },
};

class HostLoad : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        auto format = GetParam().make();
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, GetParam().file);
        if (types.isEmpty())
            return {};
        juce::String error;
        auto instance = format->createInstanceFromDescription (*types[0], rate, block, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }
};

void prepareStereo (juce::AudioPluginInstance& p, double rate, int block)
{
    auto layout = p.getBusesLayout();
    for (auto& in : layout.inputBuses)
        in = juce::AudioChannelSet::disabled();
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    p.setBusesLayout (layout);
    p.setRateAndBufferSizeDetails (rate, block);
    p.prepareToPlay (rate, block);
}
} // namespace

TEST_P (HostLoad, IdentityParametersAndMidi)
{
    auto format = GetParam().make();
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, GetParam().file);
    ASSERT_EQ (types.size(), 1);
    // JUCE's VST2 scan names the entry after the library file and reports four version fields.
    if (juce::String (GetParam().name) == "VST3")
        EXPECT_EQ (types[0]->name, "Orvantine");
    EXPECT_EQ (types[0]->manufacturerName, "TQR_Brennivale");
    EXPECT_TRUE (types[0]->version.startsWith ("1.0.1")) << types[0]->version;
    EXPECT_TRUE (types[0]->isInstrument);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Orvantine");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    // The VST3 wrapper appends its own bypass switch and, so that VST3 hosts can deliver the pitch
    // and mod wheels, hidden non-automatable MIDI-controller parameters after the synth's 212.
    const auto& params = plugin->getParameters();
    ASSERT_GE (params.size(), 212);
    int automatable = 0;
    for (auto* param : params)
        if (param->isAutomatable())
            ++automatable;
    EXPECT_EQ (automatable, juce::String (GetParam().name) == "VST3" ? 213 : 212);

    const std::pair<int, const char*> rows[] = {
        { 0, "Osc Volume 0" }, { 16, "Unison Mix 0" }, { 67, "Unison Mix 3" }, { 68, "MAINAMP" },
        { 96, "FILCUT" }, { 142, "MODR0" }, { 165, "MODDST7" }, { 171, "VCECNT" }, { 172, "KEYMDE" },
        { 201, "FXACTIVE0" }, { 207, "VELCURVE" }, { 211, "OSCPHASE3" },
    };
    for (auto [index, name] : rows)
    {
        EXPECT_EQ (params[index]->getName (64), name) << "index " << index;
        EXPECT_TRUE (params[index]->isAutomatable()) << "index " << index;
    }
}

TEST_P (HostLoad, StateSavedByOneInstanceRestoresInAnother)
{
    auto a = load();
    auto b = load();
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    const auto& pa = a->getParameters();
    const std::pair<int, float> changes[] = { { 0, 0.25f }, { 68, 0.9f }, { 96, 0.37f }, { 144, 53.0f / 400.0f }, { 207, 1.0f } };
    for (auto [index, value] : changes)
        pa[index]->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    a->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    b->setStateInformation (state.getData(), (int) state.getSize());

    const auto& pb = b->getParameters();
    for (int i = 0; i < 212; ++i)
        EXPECT_NEAR (pb[i]->getValue(), pa[i]->getValue(), 1.0e-6) << pa[i]->getName (64);
}

TEST_P (HostLoad, AnyBlockSizeAndRateGivesFiniteOutput)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto plugin = load (rate, 4096);
        ASSERT_NE (plugin, nullptr);
        // Make one oscillator audible so the test exercises real rendering.
        plugin->getParameters()[4]->setValueNotifyingHost (1.0f);
        prepareStereo (*plugin, rate, 4096);

        for (int block : { 1, 7, 64, 512, 1000, 4096 })
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            for (int repeat = 0; repeat < 8; ++repeat)
            {
                plugin->processBlock (buffer, midi);
                midi.clear();
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < block; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "rate " << rate << " block " << block;
            }
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            plugin->processBlock (buffer, midi);
        }
        plugin->releaseResources();
    }
}

TEST_P (HostLoad, DefaultLayoutIsTwoOutputsAndNoInput)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    // Nothing switched on by the host: the plug-in's own default layout.
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    ASSERT_GE (plugin->getBusCount (false), 1);
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled());
    // JUCE's VST2 hosting builds its buses from the plug-in's pin properties (one per channel);
    // VST3 buses are the plug-in's own.
    if (juce::String (GetParam().name) == "VST3")
        EXPECT_EQ (plugin->getChannelCountOfBus (false, 0), 2);
}

TEST_P (HostLoad, TheOneProgramIsNamed)
{
    // JUCE's VST3 wrapper exports a program parameter, which JUCE's VST3 hosting lists programs
    // from, only for several programs; the VST2 host asks the one program's name.
    if (juce::String (GetParam().name) == "VST3")
        GTEST_SKIP() << "no program list for a single program";
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getNumPrograms(), 1);
    EXPECT_EQ (plugin->getProgramName (0), "Init");
}

TEST_P (HostLoad, StateWithAnOscillatorOnPlaysTheNoteAsTheRenderToolDoes)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const int total = (int) (1.5 * rate);
    const juce::TemporaryFile reference (".wav");
    ASSERT_TRUE (runRenderTool ({ "--set", "Osc Active 0=1", "--note", "69:100:0:1", "--rate", "48000", "--block", "512",
                                  "--seconds", "1.5", "--no-playhead", "--out", reference.getFile().getFullPathName() }));
    const auto expected = readWav (reference.getFile());
    ASSERT_EQ (expected.getNumChannels(), 2);
    ASSERT_EQ (expected.getNumSamples(), total);

    // The state, in the host's own format, of an instance with oscillator 0 (a sine) switched on.
    juce::MemoryBlock state;
    {
        auto source = load (rate, block);
        ASSERT_NE (source, nullptr);
        auto* oscActive = source->getParameters()[4];
        ASSERT_EQ (oscActive->getName (64), "Osc Active 0");
        oscActive->setValueNotifyingHost (1.0f);
        source->getStateInformation (state);
    }

    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (plugin->getParameters()[4]->getValue(), 1.0f);

    // The layout the host was given by default, untouched.
    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);
    ASSERT_EQ (plugin->getTotalNumOutputChannels(), 2);

    juce::AudioBuffer<float> rendered (2, total);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const int noteOff = (int) rate;
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = juce::jmin (block, total - pos);
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        midi.clear();
        if (pos == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        if (noteOff >= pos && noteOff < pos + n)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), noteOff - pos);
        plugin->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            rendered.copyFrom (ch, pos, buffer, ch, 0, n);
    }
    plugin->releaseResources();

    // The held note's steady part.
    const int from = (int) (0.3 * rate), to = (int) (0.9 * rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto level = rmsDb (rendered.getReadPointer (ch), from, to);
        const auto expectedLevel = rmsDb (expected.getReadPointer (ch), from, to);
        EXPECT_GT (level, -40.0) << "channel " << ch;
        EXPECT_NEAR (level, expectedLevel, 0.1) << "channel " << ch;
        EXPECT_NEAR (measuredPitch (rendered.getReadPointer (ch), from, to, rate), 440.0, 0.5) << "channel " << ch;
        EXPECT_NEAR (measuredPitch (expected.getReadPointer (ch), from, to, rate), 440.0, 0.5) << "channel " << ch;
        // After the release the note has ended.
        EXPECT_LT (rmsDb (rendered.getReadPointer (ch), total - 4800, total), level - 60.0) << "channel " << ch;
    }
}

TEST_P (HostLoad, ProcessNeverAllocates)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);

    // The counter sees the plug-in's own allocations.
    juce::MemoryBlock state;
    EXPECT_GT (countedCall ([&] { plugin->getStateInformation (state); }), 0);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    for (int k : { 0, 17, 34 })  // three oscillators on
        plugin->getParameters()[k + 4]->setValueNotifyingHost (1.0f);

    plugin->setRateAndBufferSizeDetails (rate, block);
    plugin->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    plugin->processBlock (buffer, midi);  // first-time work is not what is measured

    double peak = 0.0;
    for (int b = 0; b < 100; ++b)
    {
        midi.clear();
        if (b % 10 == 0)
            for (int n = 0; n < 4; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 4 * n + b % 5, (juce::uint8) 100), 11 * n);
        if (b % 10 == 6)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 3);
        EXPECT_EQ (countedCall ([&] { plugin->processBlock (buffer, midi); }), 0) << "block " << b;
        peak = juce::jmax (peak, (double) buffer.getMagnitude (0, block));
    }
    EXPECT_GT (peak, 0.01);  // it played
    plugin->releaseResources();
}

TEST_P (HostLoad, FilterTypeSnapReachesTheHost)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->setRateAndBufferSizeDetails (48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    auto* filterType = plugin->getParameters()[95];
    ASSERT_EQ (filterType->getName (64), "FILTYP");
    ValueSpy spy;
    filterType->addListener (&spy);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const struct { float plain, whole; } cases[] = { { 0.37f, 0.0f }, { 3.7f, 3.0f }, { 6.2f, 6.0f } };
    for (auto c : cases)
    {
        // Automation as a host sends it, delivered with the next block.
        filterType->setValue (c.plain / 10.0f);
        plugin->processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        EXPECT_NEAR (filterType->getValue(), c.whole / 10.0f, 1.0e-6) << c.plain;
        EXPECT_NEAR (spy.last.load(), c.whole / 10.0f, 1.0e-6) << c.plain;
    }
    filterType->removeListener (&spy);
    plugin->releaseResources();
}

// Opening the plug-in's window needs a display; run under xvfb-run to include it.
TEST_P (HostLoad, EditorOpensAtItsFixedSizeAndReopens)
{
    if (juce::String (GetParam().name) != "VST3" || std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display and the VST3 view";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    prepareStereo (*plugin, 48000.0, 512);
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 907);
        EXPECT_EQ (editor->getHeight(), 568);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        buffer.clear();
        plugin->processBlock (buffer, midi);
        plugin->editorBeingDeleted (editor.get());
    }
}

namespace
{
    // The deepest mapped window of the given size below a top-level window: the plug-in's own
    // window inside the host's embedding window.
    XDisplay::WindowId embeddedWindowOfSize (XDisplay::Connection& x, XDisplay::WindowId top, int width, int height)
    {
        XDisplay::WindowId found = 0;
        for (auto child : x.childrenOf (top))
        {
            const auto g = x.geometry (child);
            if (! g.viewable)
                continue;
            if (auto deeper = embeddedWindowOfSize (x, child, width, height))
                return deeper;
            if (g.width == width && g.height == height)
                found = child;
        }
        return found;
    }
}

// The editor in a window on screen, opened, closed and reopened while another thread plays and
// automates: the plug-in's own window is embedded at 907 x 568 and drawn, and a user's drags in it
// reach the host as gestures. Run under xvfb-run.
TEST_P (HostLoad, EditorOnScreenIsDrawnAndDraggedWhilePlaying)
{
    // It moves the pointer: only on the display of its own (tests/window/under-xvfb.sh).
    if (juce::String (GetParam().name) != "VST3" || std::getenv ("ORV_UNDER_XVFB") == nullptr)
        GTEST_SKIP() << "needs its own virtual display (ctest -R window) and the VST3 view";
    XDisplay::Connection x;
    ASSERT_TRUE (x.isOpen());

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->getParameters()[4]->setValueNotifyingHost (1.0f); // one oscillator on
    prepareStereo (*plugin, 48000.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<float> peak { 0.0f };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        auto* cutoff = plugin->getParameters()[96];
        for (int n = 0; ! stop; ++n)
        {
            // A note from the second block on, once the oscillator switch has arrived.
            if (n % 200 == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            midi.clear();
            peak = juce::jmax (peak.load(), buffer.getMagnitude (0, 512));
            cutoff->setValue (0.3f + 0.004f * (float) (n % 100));
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // Wait for the plug-in's window to be embedded and to show its picture.
        XDisplay::WindowId inner = 0;
        int colours = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            auto* peer = editor->getPeer();
            if (peer == nullptr)
                continue;
            inner = embeddedWindowOfSize (x, (XDisplay::WindowId) (juce::pointer_sized_uint) peer->getNativeHandle(), 907, 568);
            if (inner != 0)
            {
                const auto shot = x.capture (inner);
                colours = shot.width > 0 ? shot.distinctColours (0, 0, shot.width, shot.height) : 0;
                if (colours >= 64)
                    break;
            }
        }
        EXPECT_EQ (editor->getWidth(), 907);
        EXPECT_EQ (editor->getHeight(), 568);
        EXPECT_NE (inner, 0u) << "no embedded 907 x 568 window";
        EXPECT_GE (colours, 64) << "the plug-in's window was not drawn";

        if (round == 0 && inner != 0)
        {
            // A user drags the resonance knob up and the amplitude envelope's sustain handle down
            // (their places in the default window; the envelope shows attack 0 and a 20 ms decay,
            // which puts the decay end at x 18 of the display at (443, 89)): the host records each
            // as gestures and values.
            const struct { int index; const char* name; int x, y, dx, dy; float sign; } drags[] {
                { 97, "FILRES", 332, 250, 0, -40, 1.0f },
                { 73, "ADSRSustain", 462, 93, 0, 40, -1.0f },
            };
            for (auto& d : drags)
            {
                SCOPED_TRACE (d.name);
                auto* param = plugin->getParameters()[d.index];
                ASSERT_EQ (param->getName (64), d.name);
                ValueSpy spy;
                param->addListener (&spy);
                const float before = param->getValue();
                ASSERT_TRUE (x.drag (inner, d.x, d.y, d.dx, d.dy,
                                     [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }));
                const auto until = juce::Time::getMillisecondCounter() + 5000;
                while ((spy.ends == 0 || spy.ends < spy.begins) && juce::Time::getMillisecondCounter() < until)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
                param->removeListener (&spy);
                EXPECT_GE (spy.begins.load(), 1);
                EXPECT_EQ (spy.ends.load(), spy.begins.load());
                EXPECT_GT (spy.calls.load(), 0);
                EXPECT_GT (d.sign * (param->getValue() - before), 0.01f) << before << " -> " << param->getValue();
            }
        }

        editor->removeFromDesktop();
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (peak.load(), 0.01f); // it played throughout
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostLoad, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/orvantine-host-home-XXXXXX";
    if (const char* dir = mkdtemp (pattern))
        setenv ("HOME", dir, 1);
    juce::ScopedJuceInitialiser_GUI juce;
    // An (empty) data directory, so the editors opened here never ask for one.
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brennivale/Orvantine/data").createDirectory();
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    juce::File (pattern).deleteRecursively();
    return result;
}
