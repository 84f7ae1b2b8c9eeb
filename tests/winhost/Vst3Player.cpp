// JUCE's VST3 hosting activates a bus only together with a speaker arrangement for every bus, and
// this instrument takes no arrangement with an audio input. A VST3 host goes on with the plug-in's own
// arrangement and activates the buses it uses; this player does the same with the plain interfaces.
#include "Vst3Player.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

namespace
{
using namespace Steinberg;

// A minimal event list that the player fills itself before each block. The counting methods return
// 1 and never delete, because the list lives on the player's stack for the whole render.
// queryInterface answers no interface to every request.
class EventList : public Vst::IEventList
{
public:
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override { *obj = nullptr; return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }

    // An index outside the list gives kInvalidArgument rather than reading past the vector.
    // Otherwise the event is copied into the caller's struct.
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kInvalidArgument;
        e = events[(size_t) index];
        return kResultOk;
    }

    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    std::vector<Vst::Event> events;
};

// Any message that is not a note-on becomes a note-off. Channels go from JUCE's 1-based numbering
// to VST3's 0-based one, so channel 1 becomes 0. Velocity is scaled to 0..1, so 100 gives about
// 0.787. A note-off always carries velocity 0, and noteId -1 leaves notes identified by pitch.
Vst::Event toVst3 (const juce::MidiMessage& m, int offset)
{
    Vst::Event e {};
    e.busIndex = 0;
    e.sampleOffset = offset;
    if (m.isNoteOn())
    {
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn.channel = (int16) (m.getChannel() - 1);
        e.noteOn.pitch = (int16) m.getNoteNumber();
        e.noteOn.velocity = (float) m.getVelocity() / 127.0f;
        e.noteOn.noteId = -1;
    }
    else
    {
        e.type = Vst::Event::kNoteOffEvent;
        e.noteOff.channel = (int16) (m.getChannel() - 1);
        e.noteOff.pitch = (int16) m.getNoteNumber();
        e.noteOff.velocity = 0.0f;
        e.noteOff.noteId = -1;
    }
    return e;
}

// getExtensions calls visitVST3Client only for a VST3 instance. For any other format, component
// stays null and playVst3 returns an empty buffer.
struct ComponentFinder : public juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override { component = static_cast<Vst::IComponent*> (client.getIComponentPtr()); }
    Vst::IComponent* component = nullptr;
};
} // namespace

juce::AudioBuffer<float> playVst3 (juce::AudioPluginInstance& instance, double rate, int block, double tempo,
                                   juce::int64 totalSamples, const std::vector<TimedEvent>& events)
{
    ComponentFinder finder;
    instance.getExtensions (finder);
    auto* component = finder.component;
    Vst::IAudioProcessor* processor = nullptr;
    // The successful query adds a reference to the processor, which the release at the end drops.
    // The early return happens before anything has been activated.
    if (component == nullptr || component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk
        || processor == nullptr)
        return {};

    // Stereo in and stereo out are asked for, but the answer is not checked.
    Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kStereo;
    processor->setBusArrangements (&in, 1, &out, 1); // refused; the plug-in keeps its own, as hosts accept
    // The input bus is switched off so that the process call can pass no inputs. Only the output
    // bus's answer decides whether rendering goes ahead, and the event bus must be on for the
    // notes to arrive.
    component->activateBus (Vst::kAudio, Vst::kInput, 0, false);
    const bool outputOn = component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk;
    component->activateBus (Vst::kEvent, Vst::kInput, 0, true);

    // The order is setup, then activation, then setProcessing, as VST3 requires. If any step
    // fails, nothing is rendered and the buffer stays empty.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
    juce::AudioBuffer<float> result;
    if (outputOn && processor->setupProcessing (setup) == kResultOk && component->setActive (true) == kResultOk)
    {
        processor->setProcessing (true);
        result.setSize (2, (int) totalSamples);
        juce::AudioBuffer<float> buffer (2, block);
        EventList eventList;
        size_t next = 0;
        bool failed = false;

        // The last block is shorter. For example, 96000 samples in blocks of 512 gives 187 full
        // blocks and a final block of 256.
        for (juce::int64 pos = 0; pos < totalSamples && ! failed; pos += block)
        {
            const int n = (int) std::min<juce::int64> (block, totalSamples - pos);
            buffer.clear();
            eventList.events.clear();
            // The events must be sorted by sample. Every event before the end of this block goes
            // into it, and an event that lies before pos is clamped to offset 0.
            while (next < events.size() && events[next].sample < pos + n)
            {
                eventList.events.push_back (toVst3 (events[next].message, (int) std::max<juce::int64> (0, events[next].sample - pos)));
                ++next;
            }

            Vst::ProcessContext context {};
            // Musical time is counted in quarter notes. For example, pos 48000 at 48000 Hz and 120
            // BPM gives 2.0.
            context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid
                          | Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid;
            context.sampleRate = rate;
            context.projectTimeSamples = pos;
            context.tempo = tempo;
            context.projectTimeMusic = (double) pos / rate * tempo / 60.0;
            context.timeSigNumerator = 4;
            context.timeSigDenominator = 4;

            float* channels[2] = { buffer.getWritePointer (0), buffer.getWritePointer (1) };
            Vst::AudioBusBuffers outputs {};
            outputs.numChannels = 2;
            outputs.channelBuffers32 = channels;

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = n;
            data.numInputs = 0;
            data.numOutputs = 1;
            data.outputs = &outputs;
            data.inputEvents = &eventList;
            data.processContext = &context;
            // A failed call ends the loop after this block has been copied. The result is then cut
            // to zero size, so the caller sees an empty buffer.
            failed = processor->process (data) != kResultOk;

            for (int ch = 0; ch < 2; ++ch)
                result.copyFrom (ch, (int) pos, buffer, ch, 0, n);
        }
        // Teardown runs in the reverse order of setup.
        processor->setProcessing (false);
        component->setActive (false);
        if (failed)
            result.setSize (0, 0);
    }
    // The buses are switched off even when setup failed. This release drops the reference taken by
    // queryInterface.
    component->activateBus (Vst::kEvent, Vst::kInput, 0, false);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, false);
    processor->release();
    return result;
}
