/* close-window WINDOW_ID: asks an X11 window to close the way a window manager does, with the
   WM_DELETE_WINDOW message of the WM_PROTOCOLS client message (ICCCM 4.2.8.1). The window's
   program decides what to do, exactly as when a user clicks a window manager's close button.

   close-window --prepare: makes the display look as if a window manager had run on it, by
   creating the protocol atoms that a window manager creates. The framework looks those atoms up
   only if they exist when a program starts, and without them it offers no WM_DELETE_WINDOW. */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: close-window WINDOW_ID | --prepare\n");
        return 2;
    }

    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "close-window: cannot open the display\n");
        return 1;
    }

    if (strcmp (argv[1], "--prepare") == 0)
    {
        /* Atoms live as long as the display server, whoever created them. */
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XInternAtom (display, "WM_TAKE_FOCUS", False);
        XSync (display, False);
        XCloseDisplay (display);
        return 0;
    }

    const Window window = (Window) strtoul (argv[1], NULL, 0);
    XEvent event = { 0 };
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;

    const Status sent = XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return sent != 0 ? 0 : 1;
}
