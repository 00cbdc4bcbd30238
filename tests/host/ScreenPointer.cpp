/*
 * Drives the X pointer and lists windows over one display connection, which the constructor opens
 * and the destructor closes. The connection stays null when no display can be opened, so canClick
 * has to return true before the other methods are called. Xlib queues requests, so the moving and
 * clicking methods end with a flush that sends them.
 */
#include "ScreenPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
Display* toDisplay (void* display)
{
    return static_cast<Display*> (display);
}
} // namespace

ScreenPointer::ScreenPointer()
    : display (XOpenDisplay (nullptr))
{
}

ScreenPointer::~ScreenPointer()
{
    if (display != nullptr)
        XCloseDisplay (toDisplay (display));
}

bool ScreenPointer::canClick() const
{
    int event = 0, error = 0, major = 0, minor = 0;
    return display != nullptr && XTestQueryExtension (toDisplay (display), &event, &error, &major, &minor);
}

void ScreenPointer::moveTo (juce::Point<int> where)
{
    auto* x = toDisplay (display);
    // Screen -1 stands for the screen the pointer is on now.
    XTestFakeMotionEvent (x, -1, where.x, where.y, CurrentTime);
    XFlush (x);
}

void ScreenPointer::click (juce::Point<int> where)
{
    auto* x = toDisplay (display);
    XTestFakeMotionEvent (x, -1, where.x, where.y, CurrentTime);
    XTestFakeButtonEvent (x, 1, True, CurrentTime);
    XTestFakeButtonEvent (x, 1, False, CurrentTime);
    XFlush (x);
}

std::vector<ScreenPointer::Window> ScreenPointer::shownWindows()
{
    auto* x = toDisplay (display);
    std::vector<Window> shown;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (x, DefaultRootWindow (x), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        // Unmapped children, and those with an unmapped ancestor, are left out.
        if (XGetWindowAttributes (x, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.push_back (children[i]);
    }
    XFree (children);
    return shown;
}

juce::Rectangle<int> ScreenPointer::boundsOf (Window window)
{
    // Zeroed, so that a failed query gives an empty rectangle.
    XWindowAttributes attributes{};
    XGetWindowAttributes (toDisplay (display), window, &attributes);
    return { attributes.x, attributes.y, attributes.width, attributes.height };
}
