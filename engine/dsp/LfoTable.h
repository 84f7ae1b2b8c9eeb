#pragma once

#include <array>

// A table-driven LFO (sine, saw, triangle, square; 1024 steps per cycle, linear interpolation),
// used by the chorus halves and the phaser.
class LfoTable
{
public:
    static constexpr int tableSize = 1024;
    enum Shape { sine = 0, saw, triangle, square };

    // The value at the current phase, then the phase advances by one sample.
    float read() noexcept;

    // count values as count calls of read give them.
    void readBlock (float* out, int count) noexcept { readBlocks (out, nullptr, nullptr, count); }

    // The same for this LFO and twin at once (twin's values into twinOut).
    void readBlock (float* out, LfoTable& twin, float* twinOut, int count) noexcept;

    void updateIncrement() noexcept { increment = sampleRate > 0.0f ? rate * (float) tableSize / sampleRate : 0.0f; }

    // The four shape tables, built once and shared by every LFO.
    static const std::array<std::array<float, tableSize>, 4>& tables() noexcept;

    float phase = 0.0f;
    bool inverted = false;
    bool running = false;
    float increment = 0.0f;
    float rate = 0.0f;
    int shape = sine;
    bool unipolar = false;
    float sampleRate = 0.0f;

private:
    void readBlocks (float* out, LfoTable* twin, float* twinOut, int count) noexcept;
};
