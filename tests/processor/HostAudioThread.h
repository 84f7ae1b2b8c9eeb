#pragma once

// A host's audio thread for tests that change settings on another thread while blocks render:
// it calls processBlock under the callback lock, as the plug-in wrappers do, until stopped.
#include "processor/KestraneV2AudioProcessor.h"

#include <atomic>
#include <thread>

class HostAudioThread
{
public:
    // Every noteEvery-th block starts `note` (0: no notes), so that voices keep starting, sounding
    // and releasing while the other thread works.
    explicit HostAudioThread (KestraneV2AudioProcessor& p, int blockSize = 256, int noteEvery = 0, int note = 57)
        : thread ([this, &p, blockSize, noteEvery, note]
          {
              juce::AudioBuffer<float> buffer (2, blockSize);
              juce::MidiBuffer midi;
              while (running.load())
              {
                  midi.clear();
                  if (noteEvery > 0 && blocks.load() % noteEvery == 0)
                      midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

                  const juce::ScopedLock sl (p.getCallbackLock());
                  p.processBlock (buffer, midi);
                  ++blocks;
              }
          })
    {
    }

    ~HostAudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Blocks rendered so far.
    int rendered() const noexcept { return blocks.load(); }

    // Waits until `count` more blocks have rendered (or the thread stopped); polls, so that the
    // waiting thread takes no lock the audio thread holds.
    void waitForBlocks (int count) const
    {
        const int target = rendered() + count;
        while (running.load() && rendered() < target)
            std::this_thread::yield();
    }

private:
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
