#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The display's pointer, moved and clicked through the X test extension, as a user's click
    reaches a plug-in's own window; and the top-level windows shown, to find a menu that opened.
    Kept apart from the tests so that the X headers' macros meet no other code. */
class ScreenPointer
{
public:
    using Window = unsigned long;

    ScreenPointer();
    ~ScreenPointer();

    /** A display that takes made-up input. */
    bool canClick() const;

    /** Moves the pointer to a point of the screen. */
    void moveTo (juce::Point<int> where);

    /** Presses and releases the first button at a point of the screen. */
    void click (juce::Point<int> where);

    std::vector<Window> shownWindows();
    juce::Rectangle<int> boundsOf (Window window);

private:
    void* display;

    JUCE_DECLARE_NON_COPYABLE (ScreenPointer)
};
