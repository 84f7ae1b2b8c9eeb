// The voice's output: the filtered run at the amp level, main pan and gain, added into the
// output buffer.
#include "engine/KesVoiceBlock.h"

#include <array>
#include <cmath>
#include <cstring>

using KesVoiceStages::nextSmoothed;

void KesVoice::nextPanAndGain (Block& b, int i, float& pan, float& gain) noexcept
{
    // Reads the matrix sums nextFilterSettings put back for this sample.
    const double* sums = context.matrix->destinationSums.data();
    const auto& bp = b.bp;
    const bool jump = b.startJump && i == 0;
    auto& ds = destinationSmoothers;
    pan = b.mainPanHolds && i > 0 ? b.fixed.mainPan.second : nextSmoothed (ds.mainPan, b.fixed.mainPan.first ? ModMatrix::uni (bp.mainPan, sums[ModDestId::pan]) : b.fixed.mainPan.second, jump);
    gain = b.gainHolds && i > 0 ? b.fixed.gain.second : nextSmoothed (ds.gain, b.fixed.gain.first ? ModMatrix::uni (bp.mainAmp, sums[ModDestId::ampGain]) : b.fixed.gain.second, jump);
}

namespace
{
    // The filtered sample at the amp level a, main pan q and gain g.
    inline void panned (double fl, double fr, double a, float q, float g, double& outL, double& outR) noexcept
    {
        const double leftPan = q > 0.0f ? 1.0 - std::abs (q) : 1.0;
        const double rightPan = q > 0.0f ? 1.0 : 1.0 - std::abs (q);
        outL = fl * a * leftPan * g;
        outR = fr * a * rightPan * g;
    }

    template <typename SampleType>
    inline void addToOutput (SampleType* outLeft, SampleType* outRight, int pos, double l, double r) noexcept
    {
        if (outLeft != nullptr)  outLeft[pos]  += (SampleType) l;
        if (outRight != nullptr) outRight[pos] += (SampleType) r;
    }
}

void KesVoice::outputSample (Block& b, int i, int j, double& outL, double& outR) noexcept
{
    const auto& settings = nextFilterSettings (b, i, j);
    double fl = run.left[j], fr = run.right[j];
    VoiceFilter::processPair (filters[0], filters[1], fl, fr, settings);

    float q, g;
    nextPanAndGain (b, i, q, g);
    panned (fl, fr, run.amp[j] * noteLevel, q, g, outL, outR);
}

template <typename SampleType>
void KesVoice::renderMovingOutput (Block& b, int runStart, int from, int to, SampleType* outLeft, SampleType* outRight, int runPos) noexcept
{
    VoiceFilter::processLadderPairRun (filters[0], filters[1], run.left + from, run.right + from, to - from,
                                       [this, &b, runStart, from] (int s) -> const VoiceFilterSettings&
                                       {
                                           const int j = from + s;
                                           const auto& settings = nextFilterSettings (b, runStart + j, j);
                                           nextPanAndGain (b, runStart + j, run.pan[j], run.gain[j]);
                                           return settings;
                                       },
                                       *context.ladderMemo, runPos + from);

    for (int j = from; j < to; ++j)
    {
        double l, r;
        panned (run.left[j], run.right[j], run.amp[j] * noteLevel, run.pan[j], run.gain[j], l, r);
        addToOutput (outLeft, outRight, runPos + j, l, r);
    }
}

template <typename SampleType>
void KesVoice::renderSteadyOutput (const Block& b, int from, int to, SampleType* outLeft, SampleType* outRight, int runPos) noexcept
{
    VoiceFilter::processPairRun (filters[0], filters[1], run.left + from, run.right + from, to - from);

    // Copied: a store to a float output could otherwise change them for the compiler.
    const float q = b.fixed.mainPan.second, g = b.fixed.gain.second;
    for (int j = from; j < to; ++j)
    {
        double l, r;
        panned (run.left[j], run.right[j], run.amp[j] * noteLevel, q, g, l, r);
        addToOutput (outLeft, outRight, runPos + j, l, r);
    }
}

template <typename SampleType>
bool KesVoice::renderOutputRun (Block& b, int runStart, int n, int startSample, int numSamples, SampleType* outLeft,
                                SampleType* outRight) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const int i = runStart + j, pos = startSample + i;

        // From a sample whose filter and output controls stand still on, the samples with
        // the same filter envelope value run the filters without a settings check.
        if (! b.quiet && allowRuns)
        {
            const int steadyEnd = steadyOutputEnd (b, i, j, n);
            if (steadyEnd > j)
            {
                renderSteadyOutput (b, j, steadyEnd, outLeft, outRight, startSample + runStart);
                lastBlockSteadySamples += steadyEnd - j;
                j = steadyEnd - 1;
                continue;
            }

            // Moving settings (a modulated cutoff, a filter envelope, a ramp): the ladder
            // pair takes the rest of the run with its states in registers. A steady
            // stretch starting inside it waits for the next run.
            if (VoiceFilter::isLadderPair (filters[0], filters[1]))
            {
                renderMovingOutput (b, runStart, j, n, outLeft, outRight, startSample + runStart);
                return false;
            }
        }

        std::array<double, 4> filterStateBefore[2];
        if (b.quiet)
            filterStateBefore[0] = filters[0].state(), filterStateBefore[1] = filters[1].state();

        double l, r;
        outputSample (b, i, j, l, r);
        addToOutput (outLeft, outRight, pos, l, r);

        if (b.quiet)
        {
            // A sample that started steady, ends steady and left the filter states as they
            // were (at zero, or at the fixed point a decay stops at once denormals are
            // flushed) is what every later sample of the block would be.
            const bool steady = isSteady();
            const auto filtersAsBefore = [&]
            {
                const std::array<double, 4> filterStateAfter[2] { filters[0].state(), filters[1].state() };
                return std::memcmp (filterStateBefore, filterStateAfter, sizeof filterStateAfter) == 0;
            };
            if (b.wasSteady && steady && filtersAsBefore())
            {
                // The glide runs on apart from the output: neither reads the other.
                const int rest = numSamples - (i + 1);
                if (b.bp.glide > 0.0f)
                    for (int g = 0; g < rest; ++g)
                        advanceGlide();
                juce::FloatVectorOperations::add (outLeft + pos + 1, (SampleType) l, rest);
                if (outRight != nullptr)
                    juce::FloatVectorOperations::add (outRight + pos + 1, (SampleType) r, rest);
                return true;
            }
            b.wasSteady = steady;
        }
    }
    return false;
}

template bool KesVoice::renderOutputRun<float> (Block&, int, int, int, int, float*, float*) noexcept;
template bool KesVoice::renderOutputRun<double> (Block&, int, int, int, int, double*, double*) noexcept;
