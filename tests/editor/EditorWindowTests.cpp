#include "EditorFixture.h"
#include "editor/RefreshClock.h"
#include "host/ScreenPointer.h"

#include <functional>

namespace
{
/** The editor in a window of its own, with the display's pointer moved over it as a user's would:
    the tooltip window and the vertical blanks exist only there. CTest runs these tests on a
    virtual display of their own (tests/editor/on-virtual-display.sh); elsewhere they are skipped. */
class EditorWindowTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv ("LOWKRAFT_ON_VIRTUAL_DISPLAY") == nullptr)
            GTEST_SKIP() << "runs on a virtual display (tests/editor/on-virtual-display.sh)";
        ASSERT_TRUE (ScreenPointer().canClick()) << "the display takes no made-up input";
        EditorFixture::SetUp();
        editor->setTopLeftPosition (100, 100);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // The framework shows tips only while one of the program's windows is active.
        editor->toFront (true);
        ASSERT_TRUE (waitFor ([] { return juce::Process::isForegroundProcess(); })) << "the window never got the focus";
        pointAt ({ 1900, 1060 }); // away from the window
    }

    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    /** Delivers messages for up to the given time, until the condition holds. */
    static bool waitFor (std::function<bool()> condition, int timeoutMs = 3000)
    {
        const auto start = juce::Time::getMillisecondCounter();
        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() - start > static_cast<juce::uint32> (timeoutMs))
                return false;
            dispatchPendingMessages();
            juce::Thread::sleep (5);
        }
        return true;
    }

    /** Through the X test extension on a connection of its own, as a user's pointer moves: the
        framework's own warping of the pointer waits in its connection's queue. */
    static void pointAt (juce::Point<int> screenPosition)
    {
        static ScreenPointer pointer;
        pointer.moveTo (screenPosition);
    }

    /** Rests the pointer at a point until the condition holds, nudging it by a pixel now and then:
        on a busy machine the window has been seen to miss a single move. */
    static bool hoverUntil (juce::Point<int> screenPosition, std::function<bool()> condition, int timeoutMs = 3000)
    {
        int nudges = 0;
        auto lastMove = juce::Time::getMillisecondCounter();
        pointAt (screenPosition);
        return waitFor (
            [&]
            {
                if (condition())
                    return true;
                if (juce::Time::getMillisecondCounter() - lastMove > 200)
                {
                    pointAt (screenPosition + juce::Point<int> (++nudges % 2, 0));
                    lastMove = juce::Time::getMillisecondCounter();
                }
                return false;
            },
            timeoutMs);
    }

    juce::TooltipWindow* tooltipWindow()
    {
        for (auto* c : editor->getChildren())
            if (auto* t = dynamic_cast<juce::TooltipWindow*> (c))
                return t;
        return nullptr;
    }
};

TEST_F (EditorWindowTest, HoveringAControlShowsItsTipAndLeavingTheEditorDropsTheTooltipWindow)
{
    EXPECT_EQ (tooltipWindow(), nullptr) << "a tooltip window while the pointer is elsewhere";

    auto& depth = knob ("DEPTH");
    ASSERT_TRUE (hoverUntil (depth.getScreenBounds().getCentre(), [&] { return depth.isMouseOver(); }))
        << "the pointer did not reach the window";
    auto* tooltip = tooltipWindow();
    ASSERT_NE (tooltip, nullptr);

    // The tip shows after its delay, next to the pointer, with the control's text.
    ASSERT_TRUE (waitFor ([&] { return tooltip->isVisible(); })) << "no tip while hovering DEPTH";
    const auto tip = tooltip->getScreenBounds();
    EXPECT_TRUE (tip.getTopLeft().getDistanceFrom (depth.getScreenBounds().getCentre()) < 40) << tip.toString();
    EXPECT_EQ (tooltip->getTipFor (depth), depth.getTooltip());

    // From one control to another, the window stays and the other control's tip follows.
    auto& weight = knob ("WEIGHT");
    ASSERT_TRUE (hoverUntil (weight.getScreenBounds().getCentre(), [&] { return weight.isMouseOver(); }));
    EXPECT_NE (tooltipWindow(), nullptr);

    // Under a full test run the window has been seen to miss the pointer's leaving once, as it
    // misses a single move; a user's pointer comes back and leaves again, so a second way out is
    // tried before the window counts as kept.
    const auto leave = [&] { return hoverUntil ({ 1900, 1060 }, [&] { return tooltipWindow() == nullptr; }); };
    bool dropped = leave();
    if (!dropped && hoverUntil (editor->getScreenBounds().getTopLeft() + juce::Point<int> (4, 4),
                                [&] { return editor->isMouseOver (true); }))
        dropped = leave();
    EXPECT_TRUE (dropped) << "the tooltip window outlived the hover";
}

TEST_F (EditorWindowTest, TooltipIsDrawnOverTheReadoutsAndCaptions)
{
    ASSERT_TRUE (hoverUntil (editor->getScreenBounds().getCentre(), [&] { return tooltipWindow() != nullptr; }));
    auto* tooltip = tooltipWindow();
    ASSERT_NE (tooltip, nullptr);

    // DEPTH's tip, shown where hovering DEPTH's right edge puts it: across WEIGHT's "0" mark and
    // its caption.
    const auto weight = knob ("WEIGHT").getBounds();
    tooltip->displayTip (editor->localPointToGlobal (juce::Point<int> (weight.getX() - 20, weight.getBottom() - 40)),
                         knob ("DEPTH").getTooltip());
    ASSERT_TRUE (tooltip->isVisible());
    const auto tip = tooltip->getBounds();
    ASSERT_TRUE (tip.intersects (editor->getReadoutBounds (knob ("WEIGHT"))));

    juce::Image picture (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (picture);
        editor->paintEntireComponent (g, true);
    }
    juce::Image tipAlone (juce::Image::ARGB, tip.getWidth(), tip.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (tipAlone);
        tooltip->paintEntireComponent (g, false);
    }

    // Inside its body the tip's own drawing is opaque: nothing of the editor may show there.
    int differing = 0;
    const auto body = tip.withZeroOrigin().reduced (5);
    for (int y = body.getY(); y < body.getBottom(); ++y)
        for (int x = body.getX(); x < body.getRight(); ++x)
            if (picture.getPixelAt (tip.getX() + x, tip.getY() + y) != tipAlone.getPixelAt (x, y))
                ++differing;
    EXPECT_EQ (differing, 0);

    tooltip->hideTip();
}

TEST_F (EditorWindowTest, InAWindowTheEditorRefreshesOnItsVerticalBlanks)
{
    EXPECT_TRUE (waitFor ([&] { return !editor->getRefreshClock().isStandingIn(); }))
        << "no vertical blank reached the editor";
}

/** Ticks of a clock on a component, counted while messages are delivered. */
struct CountedClock
{
    explicit CountedClock (juce::Component& c)
        : clock (c, [this] { ++ticks; })
    {
    }
    int ticks = 0;
    RefreshClock clock;
};

TEST_F (EditorWindowTest, TheClockTicksOnBlanksInAWindowAndOnItsTimerOutside)
{
    juce::Component onScreen, offScreen;
    for (auto* c : { &onScreen, &offScreen })
        c->setSize (200, 100);
    onScreen.addToDesktop (0);
    onScreen.setVisible (true);
    CountedClock inWindow (onScreen), outside (offScreen);

    // About 30 ticks a second either way: a second's worth has some, and far from a blank's rate.
    const auto start = juce::Time::getMillisecondCounter();
    waitFor ([] { return false; }, 1000);
    const double seconds = (juce::Time::getMillisecondCounter() - start) / 1000.0;
    for (auto* counted : { &inWindow, &outside })
    {
        EXPECT_GE (counted->ticks, 5);
        EXPECT_LE (counted->ticks, 41.0 * seconds);
    }
    EXPECT_FALSE (inWindow.clock.isStandingIn());
    EXPECT_TRUE (outside.clock.isStandingIn());

    // Taken out of its window, the clock goes over to its timer.
    onScreen.removeFromDesktop();
    EXPECT_TRUE (waitFor ([&] { return inWindow.clock.isStandingIn(); }, 1000));
    const int before = inWindow.ticks;
    waitFor ([] { return false; }, 300);
    EXPECT_GT (inWindow.ticks, before);
}
} // namespace
