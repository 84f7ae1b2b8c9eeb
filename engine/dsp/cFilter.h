#pragma once

// Common base of the voice filter family. The voice holds the concrete filters by value and
// calls them directly, so the base has no virtual destructor; it is never deleted through.
class cFilter
{
public:
    virtual void setSampleRate (double newSampleRate) { sampleRate = newSampleRate; }
    virtual void setQControl (double) {}
    virtual double process (double x) = 0;
    virtual void setQ (double newQControl) { qControl = newQControl; setQControl (qControl); }
    virtual void setCutoff (double newCutoff) { cutoffControl = newCutoff; }

    // Decodes the resonance control and clamps the cutoff. The upper clamp also stays below
    // half the sample rate so the pre-warp tangent never passes its pole.
    void update()
    {
        setQControl (qControl);
        cutoff = cutoffControl > 18000.0 ? 18000.0 : (cutoffControl < 20.0 ? 20.0 : cutoffControl);
        if (cutoff > maxCutoffRatio * sampleRate)
            cutoff = maxCutoffRatio * sampleRate;
    }

    static constexpr double maxCutoffRatio = 0.49;

    double cutoffControl = 10000.0;
    double qControl = 1.0;
    int nonLinear = 0;
    double saturation = 1.0;
    int filterType = 0;
    double sampleRate = 44100.0;
    double cutoff = 10000.0;
    double q = 0.707;

protected:
    cFilter() = default;
    cFilter (const cFilter&) = default;
    cFilter& operator= (const cFilter&) = default;
    ~cFilter() = default;
};
