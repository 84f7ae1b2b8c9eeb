#pragma once

// A processor prepared at a given rate, with helpers to set parameters in their own units, reach
// the voices and render the synthesiser or the whole processor.
#include "engine/KesVoice.h"
#include "engine/KestraneSynth.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterIds.h"
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

struct VoiceTestRig
{
    explicit VoiceTestRig (double sampleRate = 48000.0)
    {
        processor->prepareToPlay (sampleRate, blockSize);
        processor->loadState = 1;
    }

    void set (int index, float plainValue)
    {
        auto* param = processor->parameter (index);
        processor->setParameterPlain (index, param->convertTo0to1 (plainValue));
    }

    // Oscillator 0 on, the rest off: one sine voice.
    void oneSine()
    {
        set (ParamId::osc (0, ParamId::OscActive), 1.0f);
    }

    KestraneSynth& synth() { return processor->synth; }

    KesVoice& voice (int index)
    {
        auto* v = dynamic_cast<KesVoice*> (synth().getVoice (index));
        EXPECT_NE (v, nullptr);
        return *v;
    }

    // Renders the synthesiser alone (no effects) for numSamples, in blocks of at most blockSize.
    juce::AudioBuffer<float> renderSynth (int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> out (numChannels, numSamples);
        out.clear();
        juce::MidiBuffer none;

        for (int start = 0; start < numSamples; start += blockSize)
        {
            processor->takeSettingChanges(); // as each block's start does
            synth().renderNextBlock (out, none, start, juce::jmin (blockSize, numSamples - start));
        }

        return out;
    }

    // Renders the processor block by block; the note-on goes into the first block.
    juce::AudioBuffer<float> playNote (int note, int numSamples, float velocity = 1.0f)
    {
        juce::AudioBuffer<float> out (2, numSamples);
        out.clear();

        for (int start = 0; start < numSamples; start += blockSize)
        {
            const int n = juce::jmin (blockSize, numSamples - start);
            juce::AudioBuffer<float> block (2, n);
            juce::MidiBuffer midi;
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
            processor->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, block, c, 0, n);
        }

        return out;
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<KestraneV2AudioProcessor> processor = std::make_unique<KestraneV2AudioProcessor>();
};

struct RigNote
{
    int sample;
    int note;
    float velocity; // 0 = note off
};

// Adds the events that fall in the block of n samples from start, at their own samples.
inline void addNoteEvents (juce::MidiBuffer& midi, const std::vector<RigNote>& events, int start, int n)
{
    for (const auto& e : events)
        if (e.sample >= start && e.sample < start + n)
            midi.addEvent (e.velocity > 0.0f ? juce::MidiMessage::noteOn (1, e.note, e.velocity)
                                             : juce::MidiMessage::noteOff (1, e.note),
                           e.sample - start);
}

// Renders the processor for numSamples in blocks of blockSize with the events at their samples.
// Before each block beforeBlock (start, n) may change parameters; after it afterBlock() may look
// at the voices.
inline juce::AudioBuffer<float> renderEventBlocks (VoiceTestRig& rig, const std::vector<RigNote>& events, int numSamples,
                                                   int blockSize, const std::function<void (int, int)>& beforeBlock,
                                                   const std::function<void()>& afterBlock)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    audio.clear();

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - start);
        beforeBlock (start, n);

        juce::AudioBuffer<float> buffer (2, n);
        juce::MidiBuffer midi;
        addNoteEvents (midi, events, start, n);
        rig.processor->processBlock (buffer, midi);
        afterBlock();

        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, start, buffer, c, 0, n);
    }
    return audio;
}

// Root mean square of one channel over samples from..to-1.
inline double rms (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double e = 0.0;
    for (int i = from; i < to; ++i)
        e += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (e / (to - from));
}

// Rising zero crossings per second of one channel, from sample `from` on.
inline double measuredFrequency (const juce::AudioBuffer<float>& buffer, int channel, int from, double sampleRate)
{
    const float* x = buffer.getReadPointer (channel);
    int first = -1, last = -1, crossings = 0;

    for (int i = from + 1; i < buffer.getNumSamples(); ++i)
    {
        if (x[i - 1] <= 0.0f && x[i] > 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }

    if (crossings < 2)
        return 0.0;

    return (crossings - 1) * sampleRate / (last - first);
}

inline double peakOf (const juce::AudioBuffer<float>& buffer, int channel, int from, int to)
{
    double peak = 0.0;
    for (int i = from; i < to; ++i)
        peak = std::max (peak, (double) std::abs (buffer.getSample (channel, i)));
    return peak;
}
