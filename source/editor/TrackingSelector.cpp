/*
 * A button with two halves, CLASSIC on the left and PRECISE on the right. Mouse, keyboard and
 * accessibility input all end in choose(), which writes to the model and then reads it back for
 * the toggle state. A mouse click picks the half it was pressed on, while a click from elsewhere
 * switches to the other choice; pressedHalf and releasing carry that difference from the mouse
 * methods to clicked().
 */
#include "TrackingSelector.h"

#include "LowkraftLookAndFeel.h"
#include "LowkraftTextButton.h"
#include "model/EditorModel.h"

namespace
{
PitchTracking otherThan (PitchTracking tracking)
{
    return tracking == PitchTracking::precise ? PitchTracking::classic : PitchTracking::precise;
}

/** A toggle with a read-only value ("on" or "off") and the press and toggle actions, which switch
    to the other choice. */
class SelectorAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    // triggerClick() posts a message instead of clicking at once, so clicked() runs outside
    // mouseUp() and switches the choice.
    explicit SelectorAccessibilityHandler (TrackingSelector& selectorToWrap)
        : juce::AccessibilityHandler (selectorToWrap, juce::AccessibilityRole::toggleButton,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::press,
                                                      [&selectorToWrap] { selectorToWrap.triggerClick(); })
                                          .addAction (juce::AccessibilityActionType::toggle,
                                                      [&selectorToWrap] { selectorToWrap.triggerClick(); }),
                                      Interfaces (std::make_unique<StateText> (selectorToWrap)))
        , selector (selectorToWrap)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // Checked stands for precise, which matches the title "Precise pitch tracking" and the
        // "on" of getStateText().
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return selector.getShownChoice() == PitchTracking::precise ? state.withChecked() : state;
    }

private:
    struct StateText : public juce::AccessibilityTextValueInterface
    {
        explicit StateText (TrackingSelector& s)
            : selector (s)
        {
        }
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return selector.getStateText(); }
        void setValueAsString (const juce::String&) override {}

        TrackingSelector& selector;
    };

    TrackingSelector& selector;
};
} // namespace

TrackingSelector::TrackingSelector (EditorModel& modelToControl)
    : juce::Button ("TRACKING")
    , model (modelToControl)
{
    setTitle ("Precise pitch tracking");
    setTooltip ("Pitch tracking. PRECISE keeps the sub in tune on real bass; CLASSIC is the older follower.");
    setDescription (getTooltip());
    setWantsKeyboardFocus (true);
    update();
}

void TrackingSelector::update()
{
    // No notification, because a click notification would run clicked() and switch the choice
    // again.
    setToggleState (model.getPitchTracking() == PitchTracking::precise, juce::dontSendNotification);
}

void TrackingSelector::choose (PitchTracking tracking)
{
    model.setPitchTracking (tracking);
    update();
}

PitchTracking TrackingSelector::choiceAt (juce::Point<int> position) const
{
    // Integer halves: at a width of 101 the border is 50, so x = 49 is classic and x = 50 is
    // precise.
    return position.x < getWidth() / 2 ? PitchTracking::classic : PitchTracking::precise;
}

juce::String TrackingSelector::getStateText() const
{
    return getShownChoice() == PitchTracking::precise ? "on" : "off";
}

void TrackingSelector::mouseDown (const juce::MouseEvent& event)
{
    pressedHalf = choiceAt (event.getPosition());
    juce::Button::mouseDown (event);
}

void TrackingSelector::mouseUp (const juce::MouseEvent& event)
{
    // A release on the other half chooses nothing, as a release off the button does.
    releasing = true;
    // Without a half, clicked() does nothing, so sliding across the middle before letting go
    // leaves the choice as it was.
    if (pressedHalf && choiceAt (event.getPosition()) != *pressedHalf)
        pressedHalf.reset();
    // The base class calls clicked() from within this call if the release counts as a click, so
    // both members must be set before it and cleared only after it.
    juce::Button::mouseUp (event);
    releasing = false;
    pressedHalf.reset();
}

void TrackingSelector::clicked()
{
    if (releasing)
    {
        if (pressedHalf)
            choose (*pressedHalf);
        // Returns even when no half is left; going on would switch the choice on a release that
        // should choose nothing.
        return;
    }
    // A click from the keyboard or a screen reader has no half: it switches.
    choose (otherThan (getShownChoice()));
}

bool TrackingSelector::keyPressed (const juce::KeyPress& key)
{
    if (!isEnabled())
        return false;
    // An arrow names a side instead of switching: the left key on CLASSIC stays on CLASSIC, and
    // the key still counts as used.
    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey)
    {
        choose (key == juce::KeyPress::leftKey ? PitchTracking::classic : PitchTracking::precise);
        return true;
    }
    if (!LowkraftTextButton::isPressKey (key))
        return false;
    triggerClick();
    return true;
}

void TrackingSelector::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // drawLampSelector() is not part of JUCE's own look-and-feel, hence the cast; under a
    // different look nothing is drawn.
    if (auto* lowkraftLook = dynamic_cast<LowkraftLookAndFeel*> (&getLookAndFeel()))
        lowkraftLook->drawLampSelector (g, *this, "CLASSIC", "PRECISE", getShownChoice() == PitchTracking::precise,
                                        highlighted, down);
}

std::unique_ptr<juce::AccessibilityHandler> TrackingSelector::createAccessibilityHandler()
{
    return std::make_unique<SelectorAccessibilityHandler> (*this);
}
