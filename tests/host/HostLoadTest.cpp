// Loads the built VST3 bundle and VST2 library through JUCE's plug-in hosting, as a host does, and
// checks what a host relies on: identity, the parameter list, MIDI input, state exchange and audio
// at any block size and sample rate.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "tests/TemporaryHome.h"
#include "tests/realtime/AllocationCounter.h"
#include "tests/window/XDisplay.h"
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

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

// Runs the message loop until the condition holds. It returns as soon as it does; the minute's
// bound only ends a test that would otherwise wait for ever.
bool dispatchUntil (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

// Waits for what the plug-in does on its own message thread (its wrappers run one while no editor
// is open) without running the host's message loop: what the host queued meanwhile stays queued.
bool waitWithoutDispatching (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return condition();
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

void PrintTo (const Format& format, std::ostream* out) { *out << format.name; }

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
    // One stereo main bus: JUCE's VST2 hosting builds its buses from the plug-in's pin properties,
    // and only pins flagged as a stereo pair make one bus of two channels.
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled());
    EXPECT_EQ (plugin->getChannelCountOfBus (false, 0), 2);
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBusCount (true), 0);
}

namespace
{
// The program names in the plug-in's VST3 program lists, as a host reads them from its unit info.
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            Steinberg::Vst::IUnitInfo* units = nullptr;
            auto* component = client.getIComponentPtr();
            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units) != Steinberg::kResultOk
                || units == nullptr)
                return;
            for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Steinberg::Vst::ProgramListInfo info {};
                if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                    continue;
                for (Steinberg::int32 k = 0; k < info.programCount; ++k)
                {
                    Steinberg::Vst::String128 name {};
                    if (units->getProgramName (info.id, k, name) == Steinberg::kResultOk)
                        names.add (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) name)));
                }
            }
            units->release();
        }
        juce::StringArray names;
    } visitor;
    plugin.getExtensions (visitor);
    return visitor.names;
}
}

TEST_P (HostLoad, TheOneProgramIsNamed)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    if (juce::String (GetParam().name) == "VST2")
    {
        EXPECT_EQ (plugin->getNumPrograms(), 1);
        EXPECT_EQ (plugin->getProgramName (0), "Init");
        return;
    }
    // JUCE's VST3 wrapper adds a program-change parameter, which JUCE's VST3 hosting lists programs
    // from, only for several programs; the one program is in the unit info's program list.
    EXPECT_EQ (plugin->getNumPrograms(), 0);
    EXPECT_EQ (vst3ProgramNames (*plugin), juce::StringArray ("Init"));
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

namespace
{
// A host automating one prepared instance's filter type as hosts do (the value, then the block it
// arrives with) and listening for what the plug-in tells it.
struct FilterTypeAutomation
{
    explicit FilterTypeAutomation (juce::AudioPluginInstance& p) : plugin (p), filterType (*p.getParameters()[95])
    {
        plugin.setRateAndBufferSizeDetails (48000.0, 512);
        plugin.prepareToPlay (48000.0, 512);
        filterType.addListener (&spy);
    }

    ~FilterTypeAutomation()
    {
        filterType.removeListener (&spy);
        plugin.releaseResources();
    }

    void automate (float plain)
    {
        filterType.setValue (plain / 10.0f);
        plugin.processBlock (buffer, midi);
    }

    juce::AudioPluginInstance& plugin;
    juce::AudioProcessorParameter& filterType;
    ValueSpy spy;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
};
}

TEST_P (HostLoad, FilterTypeSnapReachesTheHost)
{
    // One instance throughout: each case's automation may arrive while the host still holds the
    // previous case's notification.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    FilterTypeAutomation host (*plugin);
    ASSERT_EQ (host.filterType.getName (64), "FILTYP");

    const struct { float plain, whole; } cases[] = { { 0.37f, 0.0f }, { 3.7f, 3.0f }, { 6.2f, 6.0f } };
    for (auto c : cases)
    {
        host.automate (c.plain);
        dispatchUntil ([&] { return std::abs (host.spy.last.load() - c.whole / 10.0f) < 1.0e-6f; });
        EXPECT_NEAR (host.filterType.getValue(), c.whole / 10.0f, 1.0e-6) << c.plain;
        EXPECT_NEAR (host.spy.last.load(), c.whole / 10.0f, 1.0e-6) << c.plain;
    }
}

// Automation that arrives while the host still holds the notification of the previous snap: JUCE's
// VST3 hosting, told from the plug-in's own message thread, queues the value for its controller and
// passes it on at its next timer tick or save, after any automation sent since. Each step, on one
// instance, sends two values and must end with the host and the plug-in at the second one's snap.
TEST_P (HostLoad, FilterTypeSnapNeverUndoesLaterAutomation)
{
    auto plugin = load();
    auto reader = load(); // reads the plug-in's own values back from its state
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (reader, nullptr);
    FilterTypeAutomation host (*plugin);
    ASSERT_EQ (host.filterType.getName (64), "FILTYP");
    auto& spy = host.spy;

    const struct { float first, second, whole; } steps[] = {
        { 0.37f, 3.7f, 3.0f }, { 6.2f, 0.5f, 0.0f }, { 9.9f, 4.5f, 4.0f }, { 2.2f, 7.8f, 7.0f }, { 5.5f, 1.1f, 1.0f },
    };
    for (auto s : steps)
    {
        SCOPED_TRACE (juce::String (s.first) + " then " + juce::String (s.second));
        const int before = spy.calls;
        host.automate (s.first);
        ASSERT_TRUE (waitWithoutDispatching ([&] { return spy.calls > before; }));

        // The first snap has reached the host, which has not yet passed it on to its controller.
        const int told = spy.calls;
        host.automate (s.second);
        juce::MemoryBlock state;
        plugin->getStateInformation (state); // a save: the host passes on what it queued
        ASSERT_TRUE (dispatchUntil ([&] { return spy.calls > told; }));

        plugin->getStateInformation (state);
        reader->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_NEAR (host.filterType.getValue(), s.whole / 10.0f, 1.0e-6);
        EXPECT_NEAR (spy.last.load(), s.whole / 10.0f, 1.0e-6);
        EXPECT_NEAR (reader->getParameters()[95]->getValue(), s.whole / 10.0f, 1.0e-6);
    }
}

// Opening the plug-in's window needs a display; run under xvfb-run to include it.
TEST_P (HostLoad, EditorOpensAtItsFixedSizeAndReopens)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display";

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
    if (std::getenv ("ORV_UNDER_XVFB") == nullptr)
        GTEST_SKIP() << "needs its own virtual display (ctest -R window)";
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
                dispatchUntil ([&] { return spy.ends > 0 && spy.ends >= spy.begins; });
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

namespace
{
// The home of a test round: every other round (the odd ones) runs in a new user's empty home, without
// a data directory, where each editor asks for one with a folder chooser that nobody answers here.
// (The tests below that show windows open an XDisplay::Connection first: it installs an X error
// handler that ignores errors, as JUCE does in host applications. Without one, Xlib ends the
// process at the first error about a window that has just gone, which JUCE's own hosting causes.)
struct HomeOfRound
{
    explicit HomeOfRound (int round) : empty (round % 2 == 1)
    {
        if (empty)
            folder.deleteRecursively();
    }
    ~HomeOfRound()
    {
        if (empty)
            folder.createDirectory();
    }
    const bool empty;
    const juce::File folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                  .getChildFile ("Brennivale/Orvantine/data");
};
}

// Fifty rounds as a validator runs them: the host's message thread creates the plug-in, shows its
// editor (once or twice) and deletes both, while a thread of the host's own plays notes and
// automates; the last editor closes right before the plug-in goes. In the empty home's rounds each
// editor is closed with its data directory chooser still open. Run under
// tests/window/under-xvfb.sh.
TEST_P (HostLoad, EditorShownPlayedAndDeletedFiftyTimes)
{
    if (std::getenv ("ORV_UNDER_XVFB") == nullptr)
        GTEST_SKIP() << "needs its own virtual display (ctest -R window)";
    const XDisplay::Connection hostErrorHandler;
    auto format = GetParam().make();
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, GetParam().file);
    ASSERT_EQ (types.size(), 1);

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        const HomeOfRound home (round);

        juce::String error;
        auto plugin = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->getParameters()[4]->setValueNotifyingHost (1.0f); // one oscillator on
        prepareStereo (*plugin, 48000.0, 512);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread player ([&] {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            const auto& params = plugin->getParameters();
            for (int n = 0; ! stop; ++n)
            {
                if (n % 20 == 1)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 57 + n % 12, (juce::uint8) 100), 0);
                buffer.clear();
                plugin->processBlock (buffer, midi);
                midi.clear();
                params[(n * 37) % 212]->setValue ((float) (n % 10) / 10.0f);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

        for (int shown = 0; shown < 1 + round / 2 % 2; ++shown)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
            if (editor == nullptr)
            {
                ADD_FAILURE() << "no editor";
                break;
            }
            editor->setTopLeftPosition (20 * (round % 8), 20 * shown);
            editor->addToDesktop (0);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20 + 20 * ((round + shown) % 5));
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            // Deleted while on screen: the host's window closes the plug-in's first.
            editor.reset();
        }

        stop = true;
        player.join();
        EXPECT_GT (blocks.load(), 0);
        plugin->releaseResources();
        plugin.reset();
    }
}

namespace
{
// The mapped data-directory choosers on the display.
int dataChoosersShown (XDisplay::Connection& x)
{
    return (int) x.shownWindowsNamed ("Please Select Orvantine Data Directory.").size();
}

std::unique_ptr<juce::AudioProcessorEditor> showEditor (juce::AudioPluginInstance& plugin)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor != nullptr)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    return editor;
}
}

// In an empty home each editor shown asks for the data directory. The host closes the editor while
// its chooser is open: the chooser goes with it, and the host then deletes the plug-in, or opens the
// editor again, which asks again. Run under tests/window/under-xvfb.sh with a window manager.
TEST_P (HostLoad, EditorClosedOverItsDataChooser)
{
    if (std::getenv ("ORV_UNDER_XVFB") == nullptr)
        GTEST_SKIP() << "needs its own virtual display (ctest -R window)";
    XDisplay::Connection x;
    ASSERT_TRUE (x.hasWindowManager());
    const HomeOfRound home (1);
    ASSERT_FALSE (home.folder.exists());

    for (const bool reopen : { false, true })
    {
        SCOPED_TRACE (reopen ? "close, reopen, close and delete" : "close and delete");
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        auto editor = showEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (dispatchUntil ([&] { return dataChoosersShown (x) == 1; }));

        editor.reset();
        EXPECT_TRUE (dispatchUntil ([&] { return dataChoosersShown (x) == 0; })) << "the chooser outlived its editor";
        if (reopen)
        {
            editor = showEditor (*plugin);
            ASSERT_NE (editor, nullptr);
            EXPECT_TRUE (dispatchUntil ([&] { return dataChoosersShown (x) == 1; })) << "the next editor asks again";
            editor.reset();
            EXPECT_TRUE (dispatchUntil ([&] { return dataChoosersShown (x) == 0; }));
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        plugin.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_FALSE (home.folder.exists()) << "nobody answered";
    }
}

// A host that only asks whether there is an editor creates one and releases it without showing
// it: that editor asks for nothing, however long it lives. Run as above.
TEST_P (HostLoad, EditorCreatedButNotShownAsksForNoFolder)
{
    if (std::getenv ("ORV_UNDER_XVFB") == nullptr)
        GTEST_SKIP() << "needs its own virtual display (ctest -R window)";
    XDisplay::Connection x;
    ASSERT_TRUE (x.hasWindowManager());
    const HomeOfRound home (1);
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    int seen = 0;
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // Many of the editor's ticks (30 a second) pass while it exists.
        for (int tick = 0; tick < 20; ++tick)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            seen += dataChoosersShown (x);
        }
        editor.reset();
    }
    for (int tick = 0; tick < 20; ++tick)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        seen += dataChoosersShown (x);
    }
    EXPECT_EQ (seen, 0);
}

namespace
{
// The plug-in's own window inside the shown editor, once it is drawn; 0 when it never is.
XDisplay::WindowId drawnPluginWindow (XDisplay::Connection& x, juce::AudioProcessorEditor& editor)
{
    XDisplay::WindowId inner = 0;
    dispatchUntil ([&] {
        auto* peer = editor.getPeer();
        inner = peer != nullptr ? embeddedWindowOfSize (x, (XDisplay::WindowId) (juce::pointer_sized_uint) peer->getNativeHandle(), 907, 568) : 0;
        const auto shot = inner != 0 ? x.capture (inner) : XDisplay::Capture();
        return shot.width > 0 && shot.distinctColours (0, 0, shot.width, shot.height) >= 64;
    });
    return inner;
}
}

// A user clicks the preset bar's "Load" or "Save" and the host closes the editor while the file
// chooser is open: the chooser goes with its editor, and the host then deletes the plug-in, or opens
// the editor again, where the user opens the chooser again. Run as above.
TEST_P (HostLoad, EditorClosedOverItsPresetChooser)
{
    if (std::getenv ("ORV_UNDER_XVFB") == nullptr)
        GTEST_SKIP() << "needs its own virtual display (ctest -R window)";
    XDisplay::Connection x;
    ASSERT_TRUE (x.hasWindowManager());
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };

    const struct { const char* title; int y; } buttons[] { { "Load Preset", 18 }, { "Save Preset", 39 } };
    for (const auto& button : buttons)
        for (const bool reopen : { false, true })
        {
            SCOPED_TRACE (juce::String (button.title) + (reopen ? ": close, reopen, close and delete" : ": close and delete"));
            const auto shown = [&] { return (int) x.shownWindowsNamed (button.title).size(); };
            auto plugin = load();
            ASSERT_NE (plugin, nullptr);
            for (int opening = 0; opening < (reopen ? 2 : 1); ++opening)
            {
                auto editor = showEditor (*plugin);
                ASSERT_NE (editor, nullptr);
                const auto inner = drawnPluginWindow (x, *editor);
                ASSERT_NE (inner, 0u) << "the plug-in's window was not drawn";
                ASSERT_TRUE (x.drag (inner, 451, button.y, 0, 0, pump));
                ASSERT_TRUE (dispatchUntil ([&] { return shown() == 1; })) << "the click opened no chooser";

                editor.reset();
                EXPECT_TRUE (dispatchUntil ([&] { return shown() == 0; })) << "the chooser outlived its editor";
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            plugin.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
            EXPECT_EQ (shown(), 0);
        }
}

// The preset bar's save chooser asks before it overwrites a preset, in a window without a modal
// state: the host closing the editor over the question closes both and keeps the file as it was;
// "Overwrite" writes it. Run as above.
TEST_P (HostLoad, PresetSaveChooserAsksBeforeOverwriting)
{
    if (std::getenv ("ORV_UNDER_XVFB") == nullptr)
        GTEST_SKIP() << "needs its own virtual display (ctest -R window)";
    XDisplay::Connection x;
    ASSERT_TRUE (x.hasWindowManager());
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    const auto shown = [&] (const char* title) { return (int) x.shownWindowsNamed (title).size(); };
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("Brennivale/Orvantine/data/presets");
    ASSERT_TRUE (folder.createDirectory());
    const auto taken = folder.getChildFile ("Taken.kt2");
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    for (const bool overwrite : { false, true })
    {
        SCOPED_TRACE (overwrite ? "overwritten" : "closed over the question");
        ASSERT_TRUE (taken.replaceWithText ("old"));
        auto editor = showEditor (*plugin);
        ASSERT_NE (editor, nullptr);
        const auto inner = drawnPluginWindow (x, *editor);
        ASSERT_NE (inner, 0u) << "the plug-in's window was not drawn";
        ASSERT_TRUE (x.drag (inner, 451, 39, 0, 0, pump));
        ASSERT_TRUE (dispatchUntil ([&] { return shown ("Save Preset") == 1; }));

        // The name box lies under the file list, above the buttons; the name is typed without
        // its extension.
        const auto chooser = x.shownWindowsNamed ("Save Preset").front();
        const auto box = x.geometry (chooser);
        ASSERT_TRUE (x.drag (chooser, box.width / 2 + 25, box.height - 57, 0, 0, pump));
        ASSERT_TRUE (x.typeText ("Taken", pump));
        ASSERT_TRUE (x.pressKey ("Return", pump));
        ASSERT_TRUE (dispatchUntil ([&] { return shown ("File already exists") == 1; })) << "no question before overwriting";
        EXPECT_EQ (taken.loadFileAsString(), "old");

        if (overwrite)
        {
            ASSERT_TRUE (x.pressKey ("Return", pump));
            EXPECT_TRUE (dispatchUntil ([&] { return taken.loadFileAsString() != "old"; })) << "not overwritten";
            EXPECT_TRUE (dispatchUntil ([&] { return shown ("File already exists") + shown ("Save Preset") == 0; }));
        }
        editor.reset();
        EXPECT_TRUE (dispatchUntil ([&] { return shown ("File already exists") + shown ("Save Preset") == 0; }))
            << "the chooser or its question outlived the editor";
        if (! overwrite)
            EXPECT_EQ (taken.loadFileAsString(), "old");
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    plugin.reset();
    folder.deleteRecursively();
}

namespace fst
{
#include <pluginterfaces/vst2.x/aeffectx.h>
}

namespace
{
// The VST2 library through its entry point and dispatcher, as any host talks to it. The opcode and
// flag numbers are the interface's own, written out here rather than taken from the header the
// plug-in is built with: a wrong value there makes the plug-in miss what a host asks.
class RawVst2
{
public:
    enum Opcode
    {
        open = 0, close = 1, setSampleRate = 10, setBlockSize = 11, mainsChanged = 12, editGetRect = 13,
        editOpen = 14, editIdle = 19, getChunk = 23,
        setChunk = 24, processEvents = 25,
        getInputProperties = 33, getOutputProperties = 34, setBypass = 44, getSpeakerArrangement = 69,
        getNumMidiInputChannels = 78, getNumMidiOutputChannels = 79
    };
    enum PinFlag { pinIsActive = 1, pinIsStereo = 2, pinUseSpeaker = 4 };
    static constexpr int speakerArrStereo = 1, speakerL = 1, speakerR = 2;
    static constexpr int block = 512;
    static constexpr double rate = 48000.0;

    RawVst2()
    {
        using Entry = fst::AEffect* (*) (fst::audioMasterCallback);
        if (library.open (ORV_VST2_LIBRARY))
            if (auto entry = (Entry) library.getFunction ("VSTPluginMain"))
                effect = entry (&hostCallback);
        if (effect != nullptr)
            dispatch (open);
    }

    ~RawVst2()
    {
        if (effect != nullptr)
            dispatch (close);
    }

    fst::VstIntPtr dispatch (int opcode, int index = 0, fst::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    // As a host restores its project: the plug-in's own state handed back. (Without a factory
    // library a new instance plays the host's MIDI only once a state is applied.)
    void restoreOwnState()
    {
        void* data = nullptr;
        const auto size = dispatch (getChunk, 0, 0, &data);
        ASSERT_GT (size, 0);
        std::vector<char> copy ((const char*) data, (const char*) data + size);
        dispatch (setChunk, 0, (fst::VstIntPtr) copy.size(), copy.data());
    }

    void start()
    {
        dispatch (setSampleRate, 0, 0, nullptr, (float) rate);
        dispatch (setBlockSize, 0, block);
        dispatch (mainsChanged, 0, 1);
    }

    void noteOn (int note)
    {
        fst::VstMidiEvent event {};
        event.type = fst::kVstMidiType;
        event.byteSize = (int) sizeof (event);
        event.midiData[0] = 0x90;
        event.midiData[1] = (unsigned char) note;
        event.midiData[2] = 100;
        struct { int numEvents; fst::VstIntPtr reserved; fst::VstEvent* events[1]; } list { 1, 0, { (fst::VstEvent*) &event } };
        dispatch (processEvents, 0, 0, &list);
    }

    juce::AudioBuffer<float> render (int blocks)
    {
        juce::AudioBuffer<float> out (2, blocks * block);
        float* noInputs[1] = { nullptr };
        for (int b = 0; b < blocks; ++b)
        {
            float* outputs[2] = { out.getWritePointer (0, b * block), out.getWritePointer (1, b * block) };
            effect->processReplacing (effect, noInputs, outputs, block);
        }
        return out;
    }

    // The opcodes the plug-in has sent to the host.
    static std::vector<int> sentOpcodes()
    {
        const std::lock_guard<std::mutex> lock (sentLock);
        return sent;
    }

    fst::AEffect* effect = nullptr;

private:
    static fst::VstIntPtr hostCallback (fst::AEffect*, int opcode, int, fst::VstIntPtr, void*, float)
    {
        {
            const std::lock_guard<std::mutex> lock (sentLock);
            sent.push_back (opcode);
        }
        return opcode == 1 ? 2400 : 0; // the host's interface version; nothing else is offered
    }

    juce::DynamicLibrary library;
    static inline std::mutex sentLock;
    static inline std::vector<int> sent;
};
} // namespace

TEST (RawVst2, OutputsAreOneStereoPairOfActivePins)
{
    RawVst2 vst;
    ASSERT_NE (vst.effect, nullptr);
    ASSERT_EQ (vst.effect->numInputs, 0);
    ASSERT_EQ (vst.effect->numOutputs, 2);

    // Room past the record: a host passes its own, larger than fst's.
    struct { fst::VstPinProperties pin; char spare[64]; } props[2] {};
    ASSERT_EQ (vst.dispatch (RawVst2::getOutputProperties, 0, 0, &props[0]), 1);
    ASSERT_EQ (vst.dispatch (RawVst2::getOutputProperties, 1, 0, &props[1]), 1);
    // Both pins are active and in the stereo arrangement; the first carries the pair's stereo flag.
    const int left = props[0].pin.flags, right = props[1].pin.flags;
    EXPECT_EQ (left, RawVst2::pinIsActive | RawVst2::pinIsStereo | RawVst2::pinUseSpeaker);
    EXPECT_EQ (right, RawVst2::pinIsActive | RawVst2::pinUseSpeaker);
    EXPECT_EQ (props[0].pin.arrangementType, RawVst2::speakerArrStereo);
    EXPECT_EQ (props[1].pin.arrangementType, RawVst2::speakerArrStereo);
    EXPECT_EQ (vst.dispatch (RawVst2::getOutputProperties, 2, 0, &props[0]), 0);
    EXPECT_EQ (vst.dispatch (RawVst2::getInputProperties, 0, 0, &props[0]), 0);

    fst::VstSpeakerArrangement* in = nullptr;
    fst::VstSpeakerArrangement* out = nullptr;
    ASSERT_EQ (vst.dispatch (RawVst2::getSpeakerArrangement, 0, (fst::VstIntPtr) &in, &out), 1);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->type, RawVst2::speakerArrStereo);
    ASSERT_EQ (out->numChannels, 2);
    EXPECT_EQ (out->speakers[0].type, RawVst2::speakerL);
    EXPECT_EQ (out->speakers[1].type, RawVst2::speakerR);
}

TEST (RawVst2, AnswersTheMidiChannelCounts)
{
    RawVst2 vst;
    ASSERT_NE (vst.effect, nullptr);
    EXPECT_EQ (vst.dispatch (RawVst2::getNumMidiInputChannels), 16);
    EXPECT_EQ (vst.dispatch (RawVst2::getNumMidiOutputChannels), 0);
}

// A host's bypass switch silences the synth, and switching it off brings the held note back.
TEST (RawVst2, BypassSilencesAndResumes)
{
    RawVst2 vst;
    ASSERT_NE (vst.effect, nullptr);
    vst.effect->setParameter (vst.effect, 4, 1.0f); // oscillator 0 (a sine) on
    vst.restoreOwnState();
    vst.start();
    vst.noteOn (69);

    auto expectTheNote = [&] (const juce::AudioBuffer<float>& out, const char* when)
    {
        const int from = out.getNumSamples() / 2, to = out.getNumSamples();
        EXPECT_GT (rmsDb (out.getReadPointer (0), from, to), -40.0) << when;
        EXPECT_NEAR (measuredPitch (out.getReadPointer (0), from, to, RawVst2::rate), 440.0, 0.5) << when;
    };
    expectTheNote (vst.render (40), "before the bypass");

    EXPECT_EQ (vst.dispatch (RawVst2::setBypass, 0, 1), 1);
    const auto bypassed = vst.render (10);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (bypassed.getMagnitude (ch, 0, bypassed.getNumSamples()), 0.0f) << "channel " << ch;

    EXPECT_EQ (vst.dispatch (RawVst2::setBypass, 0, 0), 1);
    expectTheNote (vst.render (40), "after the bypass");
    vst.dispatch (RawVst2::mainsChanged, 0, 0);

    // Whatever the plug-in told the host on the way, it used the interface's host opcodes.
    for (int opcode : RawVst2::sentOpcodes())
        EXPECT_LT (opcode, 50) << "unknown host opcode";
}

// A host that deletes the VST2 with its editor open: it never closes the editor, in a home with a
// data directory and in an empty one (the editor's chooser open too). Run under
// tests/window/under-xvfb.sh.
TEST (RawVst2, EditorStillOpenWhenDeleted)
{
    if (std::getenv ("ORV_UNDER_XVFB") == nullptr)
        GTEST_SKIP() << "needs its own virtual display (ctest -R window)";
    const XDisplay::Connection hostErrorHandler;

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        const HomeOfRound home (round);

        juce::Component hostWindow;
        hostWindow.setSize (907, 568);
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);
        {
            RawVst2 vst;
            ASSERT_NE (vst.effect, nullptr);
            vst.start();
            vst.noteOn (60);
            void* rect = nullptr;
            vst.dispatch (RawVst2::editGetRect, 0, 0, &rect);
            ASSERT_EQ (vst.dispatch (RawVst2::editOpen, 0, 0, hostWindow.getWindowHandle()), 1);
            for (int idle = 0; idle < 4 + 4 * (round % 3); ++idle)
            {
                vst.dispatch (RawVst2::editIdle);
                vst.render (1);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostLoad, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    // HomeOfRound deletes the data directory: never where HOME was.
    const auto home = useTemporaryHome ("orvantine-host-home");
    juce::ScopedJuceInitialiser_GUI juce;
    // An (empty) data directory, so the editors opened here never ask for one.
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brennivale/Orvantine/data").createDirectory();
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    juce::File (home).deleteRecursively();
    return result;
}
