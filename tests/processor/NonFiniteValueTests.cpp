// Values that are not numbers, from a host or a caller, are refused where they enter: the
// parameter keeps its value, nothing reacts, and the sound goes on.
#include "tests/engine/VoiceTestRig.h"
#include "tests/processor/ProcessorTestUtils.h"

#include <gtest/gtest.h>
#include <limits>

using ProcessorTest::normalised;

namespace
{
    // The four ways a value can reach a parameter. Each pass of the test below sends every bad
    // value through just one of them.
    enum class Entry { setParameter, hostWrapper, setValueNotifyingHost, plainStore };

    // Sends one raw value in through the chosen entry. The processor's own setter and
    // setParameterPlain take the index. The other two entries write the parameter object found at
    // that index in getParameters().
    void deliver (KestraneV2AudioProcessor& p, Entry entry, int index, float value)
    {
        auto* param = p.getParameters()[index];
        switch (entry)
        {
            case Entry::setParameter:          p.setParameter (index, value); break;
            case Entry::setValueNotifyingHost: param->setValueNotifyingHost (value); break;
            case Entry::plainStore:            p.setParameterPlain (index, value); break;
            case Entry::hostWrapper:
                // As the plug-in wrappers deliver automation: stored, then the listeners.
                param->setValue (value);
                param->sendValueChangedMessageToListeners (value);
                break;
        }
    }
}

TEST (NonFiniteValues, AreRefusedAtEveryEntry)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Each target pairs an index with a plain value that is set before the bad values arrive. That
    // plain value is what the parameter must still read afterwards.
    struct Target { int index; float plain; };
    const Target targets[] { { ParamId::FILTYP, 3.0f }, { ParamId::LFO1WAVE, 2.0f }, { ParamId::modDest (0), 17.0f },
                             { ParamId::modSource (1), 4.0f }, { ParamId::VCECNT, 6.0f }, { ParamId::KEYMDE, 0.0f },
                             { ParamId::osc (0, ParamId::OscSemi), 7.0f }, { ParamId::FILCUT, 1000.0f },
                             { ParamId::DISTSEL, 1.0f }, { ParamId::CHRSEL, 1.0f } };

    // A fresh processor for each entry means one entry's refusal cannot hide a failure in the next
    // entry's pass.
    for (auto entry : { Entry::setParameter, Entry::hostWrapper, Entry::setValueNotifyingHost, Entry::plainStore })
    {
        auto p = ProcessorTest::make();
        for (const auto& target : targets)
            p->setParameter (target.index, normalised (*p, target.index, target.plain));
        // Settles any voice rebuild that the voice count or key mode targets start. Without this,
        // a rebuild left over from setup would be counted in the comparison at the end.
        ASSERT_TRUE (p->waitForPendingVoiceRebuild (2000));

        // Snapshot of every reaction the targets could cause: finished rebuilds, voice count,
        // route 0's destination, route 1's source, chorus mode and distortion type.
        const auto rebuilds = p->completedVoiceRebuilds();
        const auto voices = p->synth.getNumVoices();
        const int route0 = p->modMatrix.routes[0].destination.load();
        const int route1 = p->modMatrix.routes[1].source.load();
        const auto chorus = p->chorusMode;
        const auto distortion = p->distortionType;

        // Quiet NaN of both signs and both infinities go to every target.
        for (float bad : { nan, inf, -inf, -nan })
            for (const auto& target : targets)
            {
                deliver (*p, entry, target.index, bad);
                // The stored plain value must equal the earlier one exactly. The streamed text
                // names the entry, the index and the bad value that broke it.
                EXPECT_FLOAT_EQ (p->value (target.index), target.plain) << (int) entry << ": " << target.index << " = " << bad;
                // The normalised form of the kept value must also be finite, as the host reads
                // that form.
                EXPECT_TRUE (std::isfinite (p->parameter (target.index)->convertTo0to1 (p->value (target.index))));
            }

        // Waits again, so that any rebuild a refused value wrongly started has finished and is
        // counted before the comparison.
        ASSERT_TRUE (p->waitForPendingVoiceRebuild (2000));
        EXPECT_EQ (p->completedVoiceRebuilds(), rebuilds) << (int) entry;
        EXPECT_EQ (p->synth.getNumVoices(), voices) << (int) entry;
        EXPECT_EQ (p->modMatrix.routes[0].destination.load(), route0);
        EXPECT_EQ (p->modMatrix.routes[1].source.load(), route1);
        EXPECT_EQ (p->chorusMode, chorus);
        EXPECT_EQ (p->distortionType, distortion);
    }
}

// After refused values the instrument still plays its note at pitch and level.
TEST (NonFiniteValues, LeaveTheSoundIntact)
{
    // The reference rig has the same single sine but takes no bad values. Its note 69 is rendered
    // over 9600 samples.
    VoiceTestRig rig;
    rig.oneSine();
    const auto reference = rig.playNote (69, 9600);

    VoiceTestRig hit;
    hit.oneSine();
    // Every parameter gets NaN through setParameter and infinity the way a wrapper delivers
    // automation: stored, then the listeners.
    for (int index = 0; index < ParamId::numParameters; ++index)
    {
        hit.processor->setParameter (index, std::numeric_limits<float>::quiet_NaN());
        auto* param = hit.processor->getParameters()[index];
        param->setValue (std::numeric_limits<float>::infinity());
        param->sendValueChangedMessageToListeners (std::numeric_limits<float>::infinity());
    }

    const auto out = hit.playNote (69, 9600);
    // Note 69 should sound at 440 Hz. It is measured over the first 2400 samples at 48 kHz, within
    // 2 Hz.
    EXPECT_NEAR (measuredFrequency (out, 0, 2400, 48000.0), 440.0, 2.0);
    // The peak over samples 4800 to 9600 must match the reference within 1e-4, so no refused value
    // changed the level.
    EXPECT_NEAR (peakOf (out, 0, 4800, 9600), peakOf (reference, 0, 4800, 9600), 1.0e-4);
    EXPECT_GT (peakOf (out, 0, 4800, 9600), 0.05);
}
