#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <utility>
#include <vector>

// An oscillator's wave: a 2048-point cycle drawn as a line, or a long sample drawn as a min/max
// envelope. A plain right-click on a 2048-point wave offers "Send To Wave Editor".
class WaveViewer : public juce::Component,
                   public juce::ChangeBroadcaster
{
public:
    WaveViewer();

    void setEnvelope (const juce::Array<double>& samples);
    void rebuildPath();

    void paint (juce::Graphics&) override;
    void resized() override { rebuildPath(); }
    void mouseDown (const juce::MouseEvent&) override;

    // A pair index at or beyond the pair count reads {0, 0}.
    std::pair<double, double> envelopePair (int index) const;

    juce::Array<double> wave;
    std::vector<std::pair<double, double>> envelope; // {min, max}
    juce::Path path;

    static constexpr int envelopeModePoints = 6000;

private:
    bool envelopeMode() const { return wave.size() >= envelopeModePoints; }
};
