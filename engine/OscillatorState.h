#pragma once

// One voice's (or one global LFO's) playback state of a wave-source layer. The layer itself is
// shared; everything that differs per voice lives here and is passed in by the caller.
struct OscillatorState
{
    static constexpr int maxUnisonVoices = 16;

    double phase = 0.0;          // carrier phase in cycles
    double increment = 0.0;      // cycles per sample
    double samplePositions[2] {};
    float startOffset = 0.0f;
    int note = 0;
    int zoneIndex = 0;
    double pitchRatio = 0.0;
    double noteHz = 0.0;
    double fmIncrement = 0.0;
    double fmPhase = 0.0;
    float detuneAmount = 0.0f;

    float unisonPhases[maxUnisonVoices] {};
    float unisonWidth = 0.0f;
    double unisonSamplePositions[maxUnisonVoices][2] {};
    int unisonCount = 0;

    // FM pitch conversions, cached so they run only when the carrier or target note moves.
    float fmCarrierHz = 0.0f;
    float fmCarrierNote = 0.0f;
    float fmModulatorNote = 0.0f;
    float fmModulatorIncrement = 0.0f;

    int semitones = 0;
    float fine = 0.0f;

    // Note index of the current frequency, one cache per table class (-1 = unset).
    int setCacheNote = -1;
    double setCacheHz = 0.0;
    int wavetableCacheNote = -1;
    double wavetableCacheHz = 0.0;

    void reset() noexcept { *this = OscillatorState(); }
};
