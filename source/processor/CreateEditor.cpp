// The processor's one tie to the editor, kept apart: the processor itself needs nothing of it, and
// the editor knows the processor only as its model.
#include "LowkraftAudioProcessor.h"
#include "editor/LowkraftAudioProcessorEditor.h"

juce::AudioProcessorEditor* LowkraftAudioProcessor::createEditor()
{
    return new LowkraftAudioProcessorEditor (*this);
}

bool LowkraftAudioProcessor::hasEditor() const { return true; }
