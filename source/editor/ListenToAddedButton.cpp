#include "ListenToAddedButton.h"

#include "LowkraftLookAndFeel.h"
#include "processor/LowkraftAudioProcessor.h"

ListenToAddedButton::ListenToAddedButton (LowkraftAudioProcessor& processorToControl)
    : juce::Button ("LISTEN")
    , processor (processorToControl)
{
    setClickingTogglesState (true);
    setTitle ("Listen to what is added");
    setTooltip ("Hear only what Lowkraft adds: the output minus the input at the Output trim's level. "
                "Turns off when the window closes.");
    setDescription (getTooltip());
    setWantsKeyboardFocus (true);
    update();
}

void ListenToAddedButton::update()
{
    setToggleState (processor.isListeningToAdded(), juce::dontSendNotification);
}

void ListenToAddedButton::clicked()
{
    processor.setListeningToAdded (getToggleState());
}

void ListenToAddedButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (auto* lowkraftLook = dynamic_cast<LowkraftLookAndFeel*> (&getLookAndFeel()))
        lowkraftLook->drawLampButton (g, *this, highlighted, down);
}
