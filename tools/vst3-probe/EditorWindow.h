#pragma once

#include <windows.h>

#include <string>

/** A plain top-level window that hosts a plug-in editor view, as a host's plug-in window does. */
class EditorWindow
{
public:
    EditorWindow (int width, int height, const wchar_t* title);
    ~EditorWindow();

    HWND getHandle() const { return window; }

    /** Dispatches this thread's window messages for the given time. */
    static void pumpMessages (DWORD milliseconds);

    /** The number of direct child windows (the editor puts its own window inside ours). */
    int countChildWindows() const;

    /** Copies the window's client area: the number of distinct colours seen, and optionally the
        picture as a 24-bit BMP file. */
    int captureDistinctColours (const std::string& bmpPath) const;

private:
    HWND window = nullptr;
};
