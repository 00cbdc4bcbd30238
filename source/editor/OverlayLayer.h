#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A see-through layer over its parent's children that draws what its owner hands it, and that
    every mouse event passes through to what lies under it. Being an ordinary child rather than the
    parent's paintOverChildren, it stays under the tooltip window, which the framework keeps on top
    of its siblings: a tip is never drawn over. */
class OverlayLayer : public juce::Component
{
public:
    explicit OverlayLayer (std::function<void (juce::Graphics&)> painterToUse)
        : painter (std::move (painterToUse))
    {
        setInterceptsMouseClicks (false, false);
        setAccessible (false);
    }

    void paint (juce::Graphics& g) override { painter (g); }

private:
    std::function<void (juce::Graphics&)> painter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayLayer)
};
