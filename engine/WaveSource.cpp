/*
 * Implements the sound-source layer. Choices made on other threads are packed into atomic words
 * with a compare-and-swap loop, and takeChoices later copies them into the plain fields that
 * rendering reads. Per sample, render applies the FM offset to the carrier phase and to the sample
 * positions, then reads the chosen source. renderRun, advanceUnheard and the unison paths repeat
 * render's steps for narrower cases, and keep even its additions of zero, so that the state they
 * leave matches render bit for bit.
 */
#include "engine/WaveSource.h"

#include "engine/Simd.h"
#include "engine/PitchTables.h"
#include "engine/UnisonKernel.h"
#include "engine/WrappedPhase.h"

#include <algorithm>
#include <cmath>

namespace
{
double noteRatio (float note) noexcept
{
    // The note is clamped to 0..127 before the table lookup, so a note out of range gives the
    // ratio at its nearest end.
    return static_cast<double> (noteToRatioTable (juce::jlimit (0.0f, 127.0f, note)));
}

// FM mode 1 snaps the rate to musical intervals above the carrier.
constexpr int fmIntervals[] = { 0, 12, 19, 24, 29, 31, 36, 41, 43, 45, 48 };

int fmIntervalFor (float rate) noexcept
{
    // The wanted interval is rate × 48 truncated toward zero, clamped first so the int conversion
    // cannot overflow. For example, rate 0.45 gives 21.6, truncated to 21, which snaps up to 24; a
    // negative rate gives 0; anything above 48 falls through to the last interval, 48.
    const int wanted = static_cast<int> (juce::jlimit (-1.0e6f, 1.0e6f, rate * 48.0f));
    for (int interval : fmIntervals)
        if (interval >= wanted)
            return interval;
    return fmIntervals[std::size (fmIntervals) - 1];
}
} // namespace

WaveSource::WaveSource()
{
    carrierSet.build (false);
    modulatorSet.build (true);
    // A zero modulator gain keeps FM off: applyFm returns 0 until the gain is set above zero.
    modulatorSet.gain = 0.0;
    setSourceKind (basicWave);
    takeChoices();
}

namespace
{
constexpr int waveBits = 24;
// The source word layout is the kind in bits 48..55, the wave in bits 24..47 and the table in bits
// 0..23.
constexpr uint64_t waveMask = (uint64_t { 1 } << waveBits) - 1;

uint64_t saturated (int value, int bits) noexcept
{
    // Clamps to the signed range of a field of `bits` width, then masks to its two's-complement
    // bits. With 8 bits the range is -128..127, so -1 becomes 0xFF and 300 becomes 127.
    const int limit = 1 << (bits - 1);
    return static_cast<uint64_t> (juce::jlimit (-limit, limit - 1, value)) & ((uint64_t { 1 } << bits) - 1);
}

int signExtended (uint64_t field, int bits) noexcept
{
    const auto shift = 64 - bits;
    // Shifts the field to the top of 64 bits, then shifts it back arithmetically so its sign bit
    // spreads. With 8 bits, 0xFF gives -1.
    return static_cast<int> (static_cast<int64_t> (field << shift) >> shift);
}

struct SourceFields { int kind, wave, table; };

SourceFields unpackSource (uint64_t word) noexcept
{
    return { signExtended (word >> (2 * waveBits), 8), signExtended ((word >> waveBits) & waveMask, waveBits),
             signExtended (word & waveMask, waveBits) };
}

// Each quality takes one 32-bit half; the uint32 cast round-trips negative values unchanged.
int oscQualityOf (uint64_t word) noexcept { return static_cast<int> (static_cast<uint32_t> (word >> 32)); }
int romQualityOf (uint64_t word) noexcept { return static_cast<int> (static_cast<uint32_t> (word)); }
} // namespace

uint64_t WaveSource::packSource (int kind, int wave, int table) noexcept
{
    return (saturated (kind, 8) << (2 * waveBits)) | (saturated (wave, waveBits) << waveBits) | saturated (table, waveBits);
}

uint64_t WaveSource::packQuality (int oscQuality, int romQuality) noexcept
{
    return (static_cast<uint64_t> (static_cast<uint32_t> (oscQuality)) << 32) | static_cast<uint32_t> (romQuality);
}

template <typename Change>
void WaveSource::update (std::atomic<uint64_t>& word, Change&& change) noexcept
{
    // compare_exchange_weak reloads `current` on failure, and it may also fail spuriously, so
    // `change` is reapplied to the latest word until one exchange succeeds. `change` must
    // therefore depend only on its argument.
    auto current = word.load();
    while (! word.compare_exchange_weak (current, change (current)))
    {
    }
}

void WaveSource::setSourceKind (int kind)
{
    update (chosenSource, [kind] (uint64_t word)
    {
        const auto c = unpackSource (word);
        return packSource (kind, c.wave, c.table);
    });

    // The instrument is emptied whenever it is loaded or still has a name, whatever kind is being
    // chosen.
    if (sampleInstrument.isLoaded() || sampleInstrument.getName().isNotEmpty())
        sampleInstrument.unload();
}

void WaveSource::selectWave (int index) noexcept
{
    // The carrier table follows the wave only while the layer plays a basic wave.
    update (chosenSource, [index] (uint64_t word)
    {
        const auto c = unpackSource (word);
        return packSource (c.kind, index, c.kind == basicWave ? index : c.table);
    });
}

void WaveSource::applyQuality (int oscQuality, int romQuality) noexcept
{
    chosenQuality.store (packQuality (oscQuality, romQuality));
}

WaveSource::Choice WaveSource::chosen() const noexcept
{
    // The two words are loaded separately, so the returned source and quality fields need not come
    // from the same moment.
    const auto source = unpackSource (chosenSource.load());
    const auto quality = chosenQuality.load();
    return { source.kind, source.wave, source.table, oscQualityOf (quality), romQualityOf (quality), chosenRate.load() };
}

void WaveSource::takeChoices() noexcept
{
    // Each word is compared with its last taken value, so the noise filter update and the quality
    // stores run only when a choice actually changed.
    if (const auto source = chosenSource.load(); source != takenSource)
    {
        takenSource = source;
        const auto c = unpackSource (source);
        sourceKind = c.kind;
        waveIndex = c.wave;
        carrierSet.selectedTable = c.table;
        carrierSet.updateNoiseFilter();
    }

    if (const auto quality = chosenQuality.load(); quality != takenQuality)
    {
        takenQuality = quality;
        // One oscillator quality serves both the carrier set and the custom wavetable.
        carrierSet.quality = wavetable.quality = oscQualityOf (quality);
        sampleInstrument.interpolation = romQualityOf (quality);
    }

    if (const auto rate = chosenRate.load(); rate != takenRate)
        carrierSet.rateHz = takenRate = rate;
}

void WaveSource::loadWavetable (juce::Array<double> wave, bool bandLimit)
{
    const RankedLock::ScopedLockType sl (lock);
    // An empty wave leaves the current wavetable as it is. In every case the copy's storage is
    // then released while the lock is still held.
    if (! wave.isEmpty())
        wavetable.build (wave, bandLimit);
    wave.clearQuick();
    wave.minimiseStorageOverheads();
}

void WaveSource::setRate (double milliseconds) noexcept
{
    // Converts a period in milliseconds to Hz: 250 ms gives 4 Hz. 0 ms gives infinity, which the
    // clamp turns into the sample rate; a negative period gives 0; NaN leaves the rate unchanged.
    const float hz = static_cast<float> (1000.0 / milliseconds);
    if (std::isnan (hz))
        return;
    chosenRate.store (hz < 0.0f ? 0.0 : juce::jmin (static_cast<double> (hz), carrierSet.sampleRate));
}

bool WaveSource::loadSampleInstrument (const juce::String& fileName)
{
    const RankedLock::ScopedLockType sl (lock);
    return sampleInstrument.loadFile (fileName);
}

void WaveSource::retrigger()
{
    // From here on, basic-wave reads pass rawTableMode as true.
    rawTableMode = true;
    carrierSet.build (true);
}

void WaveSource::setUnisonGain (double gain) noexcept
{
    // One gain is applied to all three sources, narrowed to float for the sample instrument.
    carrierSet.gain = gain;
    wavetable.gain = gain;
    sampleInstrument.unisonGain = static_cast<float> (gain);
}

juce::Array<double> WaveSource::copyBasicTable (int index) const
{
    return carrierSet.displayTable (index);
}

double WaveSource::applyFm (OscillatorState& state) noexcept
{
    const double amount = modulatorSet.gain;
    // The negated comparison returns 0 for a zero, negative or NaN amount, leaving the state
    // untouched.
    if (! (amount > 0.0))
        return 0.0;

    // state.fmIncrement is first read as the carrier's rate. For modes 1 to 4 it is then replaced
    // with the modulator's increment before the modulator read.
    const float carrierHz = static_cast<float> (state.fmIncrement * sampleRate);
    if (carrierHz != state.fmCarrierHz)
    {
        // The note is cached per carrier frequency, so log2 runs only when the frequency changes.
        // 880 Hz gives 12 × 1 + 69 = 81.
        state.fmCarrierNote = carrierHz > 0.0f ? static_cast<float> (12.0 * std::log2 (carrierHz / 440.0) + 69.0) : 0.0f;
        state.fmCarrierHz = carrierHz;
    }

    float targetNote = 0.0f;
    bool byNote = true;
    switch (fmMode)
    {
        case 1: targetNote = state.fmCarrierNote + static_cast<float> (fmIntervalFor (fmRate)); break;
        case 2: targetNote = state.fmCarrierNote + fmRate * 12.0f; break;
        // Mode 3 moves in whole octaves. fmRate 1.3 gives int(2.6) = 2, so the target is 24
        // semitones above the carrier.
        case 3: targetNote = state.fmCarrierNote + static_cast<float> (static_cast<int> (fmRate * 2.0f) * 12); break;
        case 4: state.fmIncrement *= fmRate; byNote = false; break;
        default: byNote = false; break;
    }
    if (byNote)
    {
        // The modulator increment is recomputed only when the target note moves, or while it is
        // still zero.
        if (targetNote != state.fmModulatorNote || state.fmModulatorIncrement == 0.0f)
        {
            state.fmModulatorNote = targetNote;
            state.fmModulatorIncrement = static_cast<float> (noteRatio (targetNote) * 440.0 / sampleRate);
        }
        state.fmIncrement = state.fmModulatorIncrement;
    }

    // m already carries the amount as the modulator's output gain, and the offset scales it by
    // the amount again: the depth follows the square of the amount, which stored sounds rely on.
    const double m = modulatorSet.read (state, true, false);
    // ((m a + 1) 0.4 0.5 - 0.2) is 0.2 m a: up to 0.2 cycles per sample of deviation.
    const float d = ((static_cast<float> (m * amount) + 1.0f) * 0.4f * 0.5f) - 0.2f;
    return static_cast<double> (d);
}

void WaveSource::render (OscillatorState& state, double& left, double& right, bool quality) noexcept
{
    if (! enabled)
    {
        // A disabled layer outputs silence and leaves the state exactly as it was.
        left = right = 0.0;
        return;
    }

    const double d = applyFm (state);
    state.phase += d;
    // Sample positions move by ten times the phase offset.
    state.samplePositions[0] += 10.0 * d;
    state.samplePositions[1] += 10.0 * d;

    switch (sourceKind)
    {
        case basicWave:
            left = right = carrierSet.read (state, false, rawTableMode);
            break;
        case customWavetable:
            left = right = wavetable.read (state);
            break;
        case sampleInstrumentKind:
            left = right = 0.0;
            // The sample instrument's start offset is recorded in the state, where the unison
            // voices read it later.
            state.startOffset = phaseOffset;
            sampleInstrument.playZone (left, right, state.samplePositions, state.zoneIndex, state.pitchRatio, phaseOffset, quality);
            break;
        default:
            left = right = 0.0;
            break;
    }
}

bool WaveSource::renderRun (OscillatorState& state, double* left, double* right, int n) noexcept
{
    if (! enabled)
    {
        std::fill_n (left, n, 0.0);
        std::fill_n (right, n, 0.0);
        return true;
    }

    // Without FM, render's offset is 0: the sample positions change by their first + 0 alone,
    // and the phase's + 0 could only turn -0 into +0, which the carrier's wrap reads alike.
    if (sourceKind != basicWave || modulatorSet.gain > 0.0 || ! carrierSet.readRun (state, left, n, rawTableMode))
        return false;

    // The zero is added only when a sample was rendered, matching render, which adds it once per
    // sample. For example, a -0 position becomes +0.
    if (n > 0)
    {
        state.samplePositions[0] += 10.0 * 0.0;
        state.samplePositions[1] += 10.0 * 0.0;
    }
    std::copy_n (left, n, right);
    return true;
}

void WaveSource::renderUnison (OscillatorState& state, double& left, double& right) noexcept
{
    // Unlike render, a disabled layer here leaves left and right as they were, since unison output
    // is added to them.
    if (! enabled)
        return;

    const int count = juce::jlimit (0, OscillatorState::maxUnisonVoices, state.unisonCount);
    const double d = applyFm (state);
    if (d != 0.0)
        for (int i = 0; i < count; ++i)
        {
            // Unison phases are stored in single precision, so each FM step is rounded to float.
            state.unisonPhases[i] = static_cast<float> (state.unisonPhases[i] + d);
            state.unisonSamplePositions[i][0] += 10.0 * d;
            state.unisonSamplePositions[i][1] += 10.0 * d;
        }

    alignas (16) double phases[OscillatorState::maxUnisonVoices];
    // The phases are widened into an aligned double array. Steps are passed as null, so
    // addUnisonVoices reads them without advancing them.
    std::copy (std::begin (state.unisonPhases), std::end (state.unisonPhases), phases);
    addUnisonVoices (state, count, state.unisonWidth, phases, nullptr, 0.0, state.unisonSamplePositions, left, right);
}

void WaveSource::renderUnisonVoicesInGeneral (OscillatorState& state, const UnisonVoices& voices, double& left, double& right) noexcept
{
    const int count = juce::jlimit (0, OscillatorState::maxUnisonVoices, voices.count);
    double* const phases = voices.phases;
    const double* const steps = voices.steps;

    if (! enabled)
    {
        // The phases run on whatever the layer plays.
        if (phases != nullptr)
            for (int i = 0; i < count; i += 2)
                advancePhasePair (phases + i, steps + i);
        return;
    }

    // The FM read of a working copy: the modulator phase it advances and the increment it
    // replaces belong to the copy, only the pitch caches carry over.
    const double fmPhase = state.fmPhase, fmIncrement = state.fmIncrement;
    // The copy's modulator phase and increment are restored after the read. Only the carrier-note
    // and modulator-note caches keep applyFm's updates.
    const double d = applyFm (state);
    state.fmPhase = fmPhase;
    state.fmIncrement = fmIncrement;

    if (phases == nullptr)
    {
        // Positions are copied so that the voice's own arrays, already advanced by the voice, are
        // not changed by the FM offset or by the read.
        double positions[OscillatorState::maxUnisonVoices][2];
        for (int i = 0; i < count; ++i)
        {
            positions[i][0] = voices.leftPositions[i];
            positions[i][1] = voices.rightPositions[i];
            if (d != 0.0)
            {
                positions[i][0] += 10.0 * d;
                positions[i][1] += 10.0 * d;
            }
        }
        addUnisonVoices (state, count, voices.width, nullptr, nullptr, 0.0, positions, left, right);
        return;
    }

    addUnisonVoices (state, count, voices.width, phases, steps, d, nullptr, left, right);
}

void WaveSource::addUnisonVoices (OscillatorState& state, int count, float width, double* phases, const double* steps,
                                  double fmOffset, double (*positions)[2], double& left, double& right) noexcept
{
    switch (sourceKind)
    {
        case basicWave:
            // Without phases a basic wave adds nothing.
            if (phases != nullptr)
                carrierSet.readUnison (state, phases, steps, count, width, fmOffset, left, right);
            return;
        case customWavetable:
        {
            if (phases == nullptr)
                return;
            // The voices' phases as the layer reads them: single precision, plus the FM offset.
            alignas (16) double readPhases[OscillatorState::maxUnisonVoices];
            // Voices are handled two at a time with two-lane vectors.
            for (int i = 0; i < count; i += 2)
            {
                simd::Double2 q = simd::load<simd::Double2> (phases + i);
                if (steps != nullptr)
                    q = advancePhasePair (phases + i, steps + i);
                // Rounding once before the offset and again after it reproduces a float phase plus
                // the offset, read in float.
                q = simd::roundedToFloat (q);
                if (fmOffset != 0.0)
                    q = simd::roundedToFloat (q + fmOffset);
                simd::store (readPhases + i, q);
            }
            wavetable.readUnison (state, readPhases, count, width, left, right);
            return;
        }
        case sampleInstrumentKind:
        {
            if (positions == nullptr)
                return;
            const float w = width;
            double ls[OscillatorState::maxUnisonVoices], rs[OscillatorState::maxUnisonVoices];
            sampleInstrument.playZoneVoices (count, positions, state.zoneIndex, state.pitchRatio,
                                             state.startOffset, true, ls, rs);
            for (int i = 0; i < count; ++i)
            {
                // Even voices lean left, odd ones right.
                const auto lf = static_cast<float> (ls[i]), rf = static_cast<float> (rs[i]);
                // With w = 0.5, an even voice adds 1.2 lf to the left and 0.4 rf to the right; an
                // odd voice adds the mirror image.
                const float s = i % 2 == 0 ? w : -w;
                left += (lf + s * lf) * 0.8f;
                right += (rf - s * rf) * 0.8f;
            }
            return;
        }
        default:
            return;
    }
}

juce::Array<double>& WaveSource::renderPreview (juce::Array<double>& out)
{
    if (sourceKind == sampleInstrumentKind)
        return previewInstrument (out);

    out.clearQuick();
    out.insertMultiple (0, 0.0, wavetableLength);

    // A fresh state is used, so the preview starts at phase zero, and no voice's state is touched.
    OscillatorState state;
    state.increment = state.fmIncrement = previewIncrement;
    for (int i = 0; i < wavetableLength; ++i)
    {
        double left = 0.0, right = 0.0;
        render (state, left, right, true);
        out.setUnchecked (i, left);
    }
    return out;
}

juce::Array<double>& WaveSource::previewInstrument (juce::Array<double>& out) const
{
    out.clearQuick();
    out.insertMultiple (0, 0.0, wavetableLength);
    // Without a loaded instrument the output stays all zeros; with one, the zeros are replaced by
    // the zone's left samples.
    if (sampleInstrument.isLoaded())
        out = sampleInstrument.copyZoneLeft (sampleInstrument.findZone (60, 1.0f));
    return out;
}

bool WaveSource::advanceUnheard (OscillatorState& state, int numSamples) noexcept
{
    if (! enabled)
        return true; // render leaves the state alone

    // Noise is excluded alongside other sources and FM.
    if (sourceKind != basicWave || carrierSet.selectedTable == WavetableSet::noise || modulatorSet.gain > 0.0)
        return false;

    // render's steps with an FM offset of 0; the table read itself changes nothing but the
    // band-limited table's note cache, which follows the increment alone. Adding the offset
    // changes a value only the first time (a negative zero turns positive).
    if (numSamples <= 0)
        return true;
    state.phase += 0.0;
    state.samplePositions[0] += 10.0 * 0.0;
    state.samplePositions[1] += 10.0 * 0.0;
    // The phase advances only while the carrier set is enabled; otherwise it stays where it was.
    if (carrierSet.enabled)
        advanceWrappedPhase (state.phase, state.increment, numSamples);
    return true;
}
