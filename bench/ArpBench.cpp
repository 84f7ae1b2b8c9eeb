// Cost of the arpeggiator for one block of 512 samples at 48 kHz with 10 held keys and the
// 64-step pattern, per mode; compare with VoiceBench's cost of one voice for the same block.
#include <benchmark/benchmark.h>
#include "engine/Arpeggiator.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void arpBlock (benchmark::State& state)
{
    Arpeggiator arp;
    arp.setMode ((int) state.range (0));

    juce::Array<juce::var> pattern;
    for (int k = 0; k < Arpeggiator::numSteps; ++k)
        pattern.add (juce::Array<juce::var> { k % 3 - 1, k % 5, 0.5 + 0.5 * (k % 2), 0.25 + 0.25 * (k % 4), k % 7 != 6 });
    arp.setStepsFromVar (pattern);

    std::vector<ArpMidiNote> notes;
    for (int k = 0; k < 64; ++k)
        notes.push_back ({ 48 + k % 24, k % 2 == 0, 0.8f, k * 240, 480 });
    arp.setMidiNotes (notes);

    juce::MidiBuffer midi;
    midi.ensureSize (64 * 1024);
    for (int n = 0; n < 10; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * n, (juce::uint8) 100), n);

    // 32 steps of 1/64 notes at 120 BPM: several steps start and end in every block.
    arp.setTimeBase (sampleRate, 32, 8, 3, 120.0);
    arp.processBlock (blockSize, midi);

    for (auto _ : state)
    {
        midi.clear();
        arp.setTimeBase (sampleRate, 32, 8, 3, 120.0);
        arp.processBlock (blockSize, midi);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }
}
}

BENCHMARK (arpBlock)->ArgName ("mode")->DenseRange (0, 7);
