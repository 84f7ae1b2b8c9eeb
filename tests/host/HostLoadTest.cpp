// Loads the built VST3 bundle and VST2 library through JUCE's plug-in hosting, as a host does, and
// checks what a host relies on: identity, the parameter list, MIDI input, state exchange and audio
// at any block size and sample rate.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <cmath>
#include <cstdlib>

namespace
{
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

INSTANTIATE_TEST_SUITE_P (Formats, HostLoad, ::testing::ValuesIn (formats),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    char pattern[] = "/tmp/orvantine-host-home-XXXXXX";
    if (const char* dir = mkdtemp (pattern))
        setenv ("HOME", dir, 1);
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    juce::File (pattern).deleteRecursively();
    return result;
}
