#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
/** Readable rectangles and colours in failure messages. */
template <typename ValueType> void PrintTo (const Rectangle<ValueType>& r, std::ostream* os)
{
    *os << r.toString();
}

inline void PrintTo (const Colour& c, std::ostream* os)
{
    *os << c.toDisplayString (true);
}
} // namespace juce

namespace juce
{
// The framework's own message-queue step on Linux (not in its public headers).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Delivers the messages already posted to the message thread, such as a text box's Return and
    Escape, which the framework sends to itself asynchronously. */
inline void dispatchPendingMessages()
{
    constexpr int safetyLimit = 1000;
    for (int i = 0; i < safetyLimit && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Base for tests that build components: one message thread for the whole test process, no display
    needed. */
class GuiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { gui.reset(); }

private:
    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

/** A synthesised mouse event on a component, in its own coordinates. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys modifiers = {}, int numberOfClicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                             numberOfClicks, false);
}

inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::ModifierKeys modifiers = {},
                                        int numberOfClicks = 1)
{
    return makeMouseEvent (component, component.getLocalBounds().getCentre().toFloat(), modifiers, numberOfClicks);
}
