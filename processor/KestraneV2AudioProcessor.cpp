#include "processor/KestraneV2AudioProcessor.h"

KestraneV2AudioProcessor::KestraneV2AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), false)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), false))
{
}

KestraneV2AudioProcessor::~KestraneV2AudioProcessor() = default;

bool KestraneV2AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().isDisabled()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void KestraneV2AudioProcessor::prepareToPlay (double, int) {}

void KestraneV2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
    midi.clear();
}

juce::AudioProcessorEditor* KestraneV2AudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void KestraneV2AudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void KestraneV2AudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KestraneV2AudioProcessor();
}
