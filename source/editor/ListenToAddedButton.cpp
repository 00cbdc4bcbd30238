/*
 * Keeps a toggle button and the model's listening state in step: a click or press key writes the
 * toggle to the model, and update() copies the model back.
 */
#include "ListenToAddedButton.h"

#include "LowkraftLookAndFeel.h"
#include "LowkraftTextButton.h"
#include "model/EditorModel.h"

ListenToAddedButton::ListenToAddedButton (EditorModel& modelToControl)
    : juce::Button ("LISTEN")
    , model (modelToControl)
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
    // Without a notification, so that the copy does not run clicked() and write back to the model.
    setToggleState (model.isListeningToAdded(), juce::dontSendNotification);
}

void ListenToAddedButton::clicked()
{
    // The toggle has already flipped here, so this is the new state.
    model.setListeningToAdded (getToggleState());
}

bool ListenToAddedButton::keyPressed (const juce::KeyPress& key)
{
    if (!isEnabled() || !LowkraftTextButton::isPressKey (key))
        return false;
    // Posted as a message: clicked() runs after this returns.
    triggerClick();
    return true;
}

void ListenToAddedButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Under any other look-and-feel nothing is drawn.
    if (auto* lowkraftLook = dynamic_cast<LowkraftLookAndFeel*> (&getLookAndFeel()))
        lowkraftLook->drawLampButton (g, *this, highlighted, down);
}
