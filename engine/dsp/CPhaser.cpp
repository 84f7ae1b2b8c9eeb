#include "engine/dsp/CPhaser.h"
#include "engine/dsp/EffectMath.h"
#include "engine/Simd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

// All six stage designs in one eight-lane instruction each where the processor has AVX (two of
// four lanes otherwise), picked at run time: the same single-precision operations lane by lane.
namespace
{
    // A stage's coefficient d = (t - 1) / (t + 1) for each break frequency, with t a rational
    // approximation of tan(pi f / rate). Past a quarter of the rate the approximation breaks down
    // near its pole, and past half the rate the stage would run away: frequencies stop below
    // 0.45 of the rate (the framework's jlimit, as two selects).
    // (Vectors by reference: eight lanes passed by value would take another calling convention
    // without AVX.)
    template <typename Floats>
    forcedinline void allPassCoefficients (const Floats& frequency, float sampleRate, Floats& d) noexcept
    {
        const Floats one = Floats {} + 1.0f;
        const Floats top = Floats {} + (float) EffectMath::maxDesignFraction * sampleRate;
        Floats f = frequency;
        f = simd::select (top < frequency, top, f);
        f = simd::select (frequency < one, one, f);
        const Floats w = juce::MathConstants<float>::pi * f / sampleRate;
        const Floats w2 = w * w, w4 = w2 * w2, w6 = w4 * w2;
        const Floats t = w * (135135.0f - 17325.0f * w2 + 378.0f * w4 - w6) / (135135.0f - 62370.0f * w2 + 3150.0f * w4 - 28.0f * w6);
        d = (t - 1.0f) / (t + 1.0f);
    }

    template <typename Floats>
    forcedinline Floats allPassCoefficients (const Floats& frequency, float sampleRate) noexcept
    {
        Floats d;
        allPassCoefficients (frequency, sampleRate, d);
        return d;
    }

    inline void setStage (CBiQuad& s, float d) noexcept
    {
        s.a0 = d;
        s.a1 = 1.0f;
        s.a2 = 0.0f;
        s.b1 = d;
        s.b2 = 0.0f;
    }

    // The six designs for a smoothed LFO value as setAllPasses makes them: eight lanes (one group,
    // or two of four), the last two repeating stage 5.
    template <bool wide>
    struct StageDesigns
    {
        using Lanes = std::conditional_t<wide, simd::Float8, std::array<simd::Float4, 2>>;

        explicit StageDesigns (const std::array<std::pair<float, float>, 6>& ranges) noexcept
        {
            for (size_t i = 0; i < 8; ++i)
            {
                const auto& range = ranges[std::min (i, (size_t) 5)];
                if constexpr (wide)
                {
                    low[i] = range.first;
                    high[i] = range.second;
                }
                else
                {
                    low[i / 4][i % 4] = range.first;
                    high[i / 4][i % 4] = range.second;
                }
            }
        }

        forcedinline void design (float s, float sampleRate, Lanes& d) const noexcept
        {
            if constexpr (wide)
                allPassCoefficients (low + (high - low) * s, sampleRate, d);
            else
                for (size_t k = 0; k < 2; ++k)
                    allPassCoefficients (low[k] + (high[k] - low[k]) * s, sampleRate, d[k]);
        }

        static float lane (const Lanes& d, size_t i) noexcept
        {
            if constexpr (wide)
                return d[i];
            else
                return d[i / 4][i % 4];
        }

        Lanes low, high;
    };
}

void CPhaser::prepare (double newSampleRate, float newRate, float newDepth, float newFeedbackPercent)
{
    depth = newDepth;
    rate = newRate;
    feedbackPercent = newFeedbackPercent;
    sampleRate = (float) newSampleRate;
    lfoSmoothing.setCoefficients (juce::IIRCoefficients::makeLowPass (newSampleRate, EffectMath::designFrequency (9000.0, newSampleRate)));
    lfoSmoothing.reset();

    for (auto& stage : stages)
        stage.x1 = stage.x2 = stage.y1 = stage.y2 = 0.0f;

    lfo.rate = rate;
    lfo.shape = shape;
    lfo.running = true;
    lfo.unipolar = true;
    lfo.sampleRate = sampleRate;
    lfo.phase = 0.0f;
    lfo.updateIncrement();
    feedbackLeft = feedbackRight = 0.0f;
    designedS = std::numeric_limits<float>::quiet_NaN();
    finiteLeft[0] = finiteLeft[1] = finiteRight[0] = finiteRight[1] = true;
}

void CPhaser::setAllPass (float frequency, int stage) noexcept
{
    const float d = allPassCoefficients (simd::broadcast<simd::Float4> (frequency), sampleRate)[0];
    setStage (stages[(size_t) (2 * stage)], d);
    setStage (stages[(size_t) (2 * stage + 1)], d);
    designedS = std::numeric_limits<float>::quiet_NaN();
}

void CPhaser::setAllPasses (float s) noexcept
{
    if (EffectMath::sameBits (s, designedS) && EffectMath::sameBits (sampleRate, designedRate)
        && std::memcmp (stageRanges.data(), designedRanges.data(), sizeof (stageRanges)) == 0)
        return;

    using Designs = StageDesigns<false>;
    Designs::Lanes d;
    Designs (stageRanges).design (s, sampleRate, d);

    for (size_t i = 0; i < 6; ++i)
    {
        const float di = Designs::lane (d, i);
        if (shaped)
        {
            // a1, a2 and b2 already hold 1, 0 and 0.
            stages[2 * i].a0 = stages[2 * i].b1 = di;
            stages[2 * i + 1].a0 = stages[2 * i + 1].b1 = di;
        }
        else
        {
            setStage (stages[2 * i], di);
            setStage (stages[2 * i + 1], di);
        }
    }
    shaped = true;

    designedS = s;
    designedRate = sampleRate;
    designedRanges = stageRanges;
}

float CPhaser::runChain (CBiQuad* first, float x, bool plain) noexcept
{
    // Plain, the stages are all-passes whose older memories' terms can be left out: two
    // additions fewer on the path from one stage to the next. Otherwise every stage runs in full.
    if (! plain)
    {
        for (int i = 0; i < 6; ++i)
            x = first[2 * i].process (x);
        return x;
    }

    for (int i = 0; i < 6; ++i)
    {
        auto& s = first[2 * i];
        const float y = CBiQuad::flushed (CBiQuad::allPassSum (s.a0, x, s.x1, s.y1));
        s.x2 = s.x1; s.x1 = x;
        s.y2 = s.y1; s.y1 = y;
        x = y;
    }
    return x;
}

void CPhaser::process (float L, float R, float& outL, float& outR) noexcept
{
    const float u = lfo.running ? lfo.read() : 0.0f;
    step (lfoSmoothing.processSingleSampleRaw (u), L, R, outL, outR);
}

forcedinline void CPhaser::step (float s, float L, float R, float& outL, float& outR) noexcept
{
    // Both channels take the same six designs.
    setAllPasses (s);

    const float fb = juce::jlimit (-maxFeedback, maxFeedback, feedbackPercent / 100.0f);
    const float a = depth / 200.0f;

    // The older memories (x2, y2) are the inputs and outputs of the run before the last.
    float r = runChain (&stages[0], fb * feedbackLeft + L, shaped && finiteLeft[1]);
    finiteLeft[1] = finiteLeft[0];
    finiteLeft[0] = std::isfinite (r);
    feedbackLeft = r;
    outL = L * (1.0f - a) + r * a;

    float t = runChain (&stages[1], fb * feedbackRight + R, shaped && finiteRight[1]);
    finiteRight[1] = finiteRight[0];
    finiteRight[0] = std::isfinite (t);
    feedbackRight = t;
    outR = R * (1.0f - a) + t * a;
}

CPhaser::CPhaser() noexcept
{
   #if ORV_SIMD_WIDE_ROUTES
    wideDesignsAvailable = simd::hasAvx();
   #endif
}

void CPhaser::processBlock (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    const bool wide = wideDesigns && wideDesignsAvailable;
    for (int offset = 0; offset < count; offset += maxRun)
    {
        const int n = std::min (maxRun, count - offset);
       #if ORV_SIMD_WIDE_ROUTES
        if (wide)
        {
            processRunWide (inL + offset, inR + offset, outL + offset, outR + offset, n);
            continue;
        }
       #endif
        juce::ignoreUnused (wide);
        runBody<false> (inL + offset, inR + offset, outL + offset, outR + offset, n);
    }
}

#if ORV_SIMD_WIDE_ROUTES
ORV_SIMD_AVX void CPhaser::processRunWide (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    runBody<true> (inL, inR, outL, outR, count);
}
#endif

bool CPhaser::chainsLinked() const noexcept
{
    const auto sameBits = [] (float p, float q) { return EffectMath::sameBits (p, q); };
    bool linked = shaped && sameBits (feedbackLeft, stages[10].y1) && sameBits (feedbackRight, stages[11].y1);
    for (size_t i = 0; i + 2 < stages.size(); ++i)
        linked = linked && sameBits (stages[i].y1, stages[i + 2].x1) && sameBits (stages[i].y2, stages[i + 2].x2);
    return linked;
}

forcedinline void CPhaser::loadChains (simd::Float4* now, simd::Float4* older) const noexcept
{
    for (size_t i = 0; i < 6; ++i)
    {
        now[i] = simd::lanes (stages[2 * i].x1, stages[2 * i + 1].x1);
        older[i] = simd::lanes (stages[2 * i].x2, stages[2 * i + 1].x2);
    }
    now[6] = simd::lanes (stages[10].y1, stages[11].y1);
    older[6] = simd::lanes (stages[10].y2, stages[11].y2);
}

forcedinline void CPhaser::storeChains (const simd::Float4* now, const simd::Float4* older) noexcept
{
    // Stage outputs may come as -0 where the stages flush them to +0 (see runBody): they are
    // stored flushed. Adding +0 changes no other value (denormals are flushed already).
    for (size_t i = 0; i < 6; ++i)
        for (size_t k = 0; k < 2; ++k)
        {
            auto& stage = stages[2 * i + k];
            stage.x1 = i == 0 ? now[0][k] : now[i][k] + 0.0f;
            stage.y1 = now[i + 1][k] + 0.0f;
            stage.x2 = i == 0 ? older[0][k] : older[i][k] + 0.0f;
            stage.y2 = older[i + 1][k] + 0.0f;
        }
    feedbackLeft = now[6][0];
    feedbackRight = now[6][1];
}

template <bool wide>
forcedinline void CPhaser::runBody (const float* inL, const float* inR, float* outL, float* outR, int count) noexcept
{
    // The LFO first; its smoothing and the stages' designs run inside the sample loop, beside
    // the chains (their own recursions then overlap with the chains').
    float u[maxRun];
    if (lfo.running)
        lfo.readBlock (u, count);
    else
        std::fill (u, u + count, 0.0f);
    ToneFilter smoothing = lfoSmoothing;
    float s = 0.0f;

    if (! chainsLinked())
    {
        for (int t = 0; t < count; ++t)
        {
            s = smoothing.processSingleSampleRaw (u[t]);
            step (s, inL[t], inR[t], outL[t], outR[t]);
        }
        lfoSmoothing = smoothing;
        return;
    }

    const StageDesigns<wide> designs (stageRanges);
    const float designRate = sampleRate; // in a register: the output stores might alias the member
    const float fb = juce::jlimit (-maxFeedback, maxFeedback, feedbackPercent / 100.0f);
    const float a = depth / 200.0f;

    // Whether each chain's output was finite one and two runs back (bit 0 left, bit 1 right).
    int finiteLast = (finiteLeft[0] ? 1 : 0) | (finiteRight[0] ? 2 : 0);
    int finiteOlder = (finiteLeft[1] ? 1 : 0) | (finiteRight[1] ? 2 : 0);
    const auto storeFlags = [&]
    {
        finiteLeft[0] = (finiteLast & 1) != 0; finiteRight[0] = (finiteLast & 2) != 0;
        finiteLeft[1] = (finiteOlder & 1) != 0; finiteRight[1] = (finiteOlder & 2) != 0;
    };

    // Set lane by lane: adding fb to zero lanes would turn a feedback of -0 into +0.
    const auto feedback = simd::broadcast<simd::Float4> (fb);
    const auto exponent = simd::broadcast<simd::Int4> (0x7f800000);

    // With results flushing to zero no stage output is a denormal, so a stage's flush only turns
    // -0 into +0. A signed zero changes no sum or product but a zero one, so until the last stage
    // every value the stages compute is the same bit for bit or a zero of the other sign, and
    // each stage's sum (a zero product plus its +0 memory, or a non-zero term) comes out the
    // same: only the last stage's output, which the output and the feedback take, is flushed.
    const bool flushing = EffectMath::resultsFlushToZero();
    for (int t = 0; t < count;)
    {
        if (finiteOlder != 3)
        {
            // A chain with a non-finite older memory takes the sample step's full stages.
            storeFlags();
            s = smoothing.processSingleSampleRaw (u[t]);
            step (s, inL[t], inR[t], outL[t], outR[t]);
            finiteLast = (finiteLeft[0] ? 1 : 0) | (finiteRight[0] ? 2 : 0);
            finiteOlder = (finiteLeft[1] ? 1 : 0) | (finiteRight[1] ? 2 : 0);
            ++t;
            continue;
        }

        // Each stage's output is the next stage's input, so its last output (y1) is the next
        // stage's last input (x1), and the same one run earlier (y2, x2); the last stage's output
        // is the feedback memory. The run keeps the seven values once: x[i] is stage i's last
        // input, x[6] the last output, left and right side by side in the first two lanes (the
        // right chain takes the same designs). The values of the run before each sample t go to
        // before[t & 1]: they are the older memories of the next one. No call inside, so the
        // values stay in registers.
        simd::Float4 x[7], before[2][7];
        loadChains (x, before[(t + 1) & 1]);
        for (; t < count && finiteOlder == 3; ++t)
        {
            s = smoothing.processSingleSampleRaw (u[t]);
            typename StageDesigns<wide>::Lanes d;
            designs.design (s, designRate, d);

            const float L = inL[t], R = inR[t];
            simd::Float4 y = feedback * x[6] + simd::lanes (L, R);
            for (size_t i = 0; i < 7; ++i)
                before[t & 1][i] = x[i];
            for (size_t i = 0; i < 6; ++i)
            {
                simd::Float4 out = DirectFormSection<simd::Float4>::allPassSum (designs.lane (d, i), y, x[i], x[i + 1]);
                if (! flushing || i == 5)
                    out = DirectFormSection<simd::Float4>::flushed (out, flushing);
                x[i] = y;
                y = out;
            }
            x[6] = y;

            // Finite: an exponent below all ones.
            const auto bits = (simd::Int4) y;
            const auto finite = (bits & exponent) != exponent;
            finiteOlder = finiteLast;
            finiteLast = (finite[0] != 0 ? 1 : 0) | (finite[1] != 0 ? 2 : 0);
            outL[t] = L * (1.0f - a) + y[0] * a;
            outR[t] = R * (1.0f - a) + y[1] * a;
        }
        storeChains (x, before[(t + 1) & 1]);
    }
    storeFlags();

    // The stages end designed for the last sample, as the sample step leaves them.
    lfoSmoothing = smoothing;
    if (count > 0)
        setAllPasses (s);
}
