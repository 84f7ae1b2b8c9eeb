// The audio thread must never allocate: this executable replaces the global allocation functions
// with ones that count, on the calling thread only, while a block is being processed.
#include <gtest/gtest.h>
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/ParameterIds.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countAllocations = false;
std::atomic<int> allocations { 0 };

void* countedAlloc (std::size_t size)
{
    if (countAllocations)
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// The nothrow forms too (std::stable_sort's buffer uses them), so every pair matches.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAlloc (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAlloc (size); } catch (...) { return nullptr; } }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

namespace
{
// Writes a parameter as a host's automation arrives through the plug-in wrappers.
void automate (KestraneV2AudioProcessor& p, int index, float plainValue)
{
    auto* param = p.getParameters()[index];
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
    const float normalised = ranged->convertTo0to1 (plainValue);
    param->setValue (normalised);
    param->sendValueChangedMessageToListeners (normalised);
}

// Counts the allocations of one host callback: parameter changes delivered with it, then the block.
template <typename Changes>
int processCounted (KestraneV2AudioProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, Changes&& changes)
{
    allocations = 0;
    countAllocations = true;
    changes();
    p.processBlock (buffer, midi);
    countAllocations = false;
    return allocations.load();
}
} // namespace

TEST (Realtime, ProcessBlockNeverAllocates)
{
    auto processor = std::make_unique<KestraneV2AudioProcessor>();
    auto& p = *processor;
    p.loadState = 1;
    constexpr int blockSize = 512;
    p.setRateAndBufferSizeDetails (48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);

    for (int osc = 0; osc < 4; ++osc)
        automate (p, ParamId::osc (osc, ParamId::OscActive), 1.0f);
    automate (p, ParamId::osc (1, ParamId::UnisonVoices), 12.0f);
    automate (p, ParamId::osc (1, ParamId::UnisonWidth), 0.5f);
    automate (p, ParamId::FILTYP, 2.0f);
    automate (p, ParamId::modSource (0), 2.0f);
    automate (p, ParamId::modDest (0), 1.0f);
    automate (p, ParamId::modRange (0), 0.5f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Warm-up block: first-time work (denormal guards, smoothers) is not what we measure.
    p.processBlock (buffer, midi);

    for (int block = 0; block < 200; ++block)
    {
        midi.clear();
        if (block % 10 == 0)
            for (int n = 0; n < 10; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n * 3 + block % 7, (juce::uint8) 100), n * 7);
        if (block % 10 == 5)
            for (int n = 0; n < 10; ++n)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + n * 3 + (block - 5) % 7), n * 5);
        if (block % 3 == 0)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + block * 20), 100);

        const int count = processCounted (p, buffer, midi, [&]
        {
            // Parameter changes as a host's automation delivers them with the audio callback,
            // voice-count, keyboard-mode and LFO custom wave changes included (they are handed
            // to a background job).
            automate (p, ParamId::FILCUT, 200.0f + 50.0f * (float) block);
            automate (p, ParamId::LFO1WAVE, (float) (block % 6));       // 0..5: across 4 and back
            automate (p, ParamId::LFO2WAVE, (float) ((block + 3) % 6));
            automate (p, ParamId::MAINAMP, 0.5f + 0.002f * (float) block);
            automate (p, ParamId::modRange (0), (float) (block % 20) / 20.0f);
            automate (p, ParamId::modDest (1), (float) (1 + block % 200));
            automate (p, ParamId::LFO1SYN, (float) (block % 2));
            if (block == 100)
                automate (p, ParamId::VCECNT, 12.0f);
            if (block == 150)
                automate (p, ParamId::KEYMDE, 1.0f);
        });
        ASSERT_EQ (count, 0) << "block " << block;
    }
}
