/*
 * Opens a top-level window for a plug-in's editor view to attach to and reads back what it
 * displays. The constructor sizes and shows the window; the caller then passes getHandle() to the
 * view and has to pump messages, because messages queued for this thread wait until they are
 * dispatched. After that a capture copies the client area into a bitmap, counts its distinct
 * colours and can write the same pixels to a file.
 */
#include "EditorWindow.h"

#include <fstream>
#include <set>
#include <vector>

namespace
{
const wchar_t* const windowClassName = L"LowkraftProbeEditorWindow";

void registerWindowClass()
{
    // The static is initialised once per process, so later windows reuse the class instead of
    // registering the same name again.
    static const bool registered = []
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
        windowClass.lpszClassName = windowClassName;
        return RegisterClassExW (&windowClass) != 0;
    }();
    (void) registered;
}

BOOL CALLBACK countChild (HWND child, LPARAM counter)
{
    if (GetParent (child) != nullptr)
        ++*reinterpret_cast<int*> (counter);
    return TRUE;
}
} // namespace

EditorWindow::EditorWindow (int width, int height, const wchar_t* title)
{
    registerWindowClass();
    RECT frame { 0, 0, width, height };
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // Width and height describe the client area, so the rectangle grows here by the borders and
    // the caption. Its left and top turn negative, which is why the window size is taken as right
    // minus left and bottom minus top.
    AdjustWindowRect (&frame, style, FALSE);
    window = CreateWindowExW (0, windowClassName, title, style, 0, 0, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    if (window != nullptr)
    {
        ShowWindow (window, SW_SHOWNORMAL);
        UpdateWindow (window);
    }
}

EditorWindow::~EditorWindow()
{
    if (window != nullptr)
        DestroyWindow (window);
    // Destroying windows can leave messages in this thread's queue; a short pump delivers them
    // before the caller goes on.
    pumpMessages (100);
}

void EditorWindow::pumpMessages (DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;
    while (GetTickCount() < end)
    {
        MSG message;
        // The null handle takes messages for all windows of this thread, including an editor's
        // child. The queue is emptied before each 10 ms sleep, which keeps the wait from using a
        // whole core.
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (10);
    }
}

int EditorWindow::countChildWindows() const
{
    int count = 0;
    EnumChildWindows (window, countChild, reinterpret_cast<LPARAM> (&count));
    return count;
}

int EditorWindow::captureDistinctColours (const std::string& bmpPath) const
{
    RECT client {};
    GetClientRect (window, &client);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0)
        return 0;

    HDC windowDc = GetDC (window);
    HDC memoryDc = CreateCompatibleDC (windowDc);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as BMP files store rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* previous = SelectObject (memoryDc, bitmap);
    // The editor's child window draws itself: copy what the screen shows of our window.
    BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY | CAPTUREBLT);
    // GDI may batch its drawing, so the copy must be flushed before the bitmap's memory is read
    // directly.
    GdiFlush();

    // Rows are padded to a multiple of four bytes: a width of 101 needs 303 bytes, 303 + 3 = 306,
    // and clearing the low two bits gives 304.
    const int rowBytes = (width * 3 + 3) & ~3;
    const auto* pixels = static_cast<const unsigned char*> (bits);
    std::set<unsigned> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = pixels + y * rowBytes + x * 3;
            colours.insert (static_cast<unsigned> (p[0]) | (static_cast<unsigned> (p[1]) << 8) | (static_cast<unsigned> (p[2]) << 16));
        }

    if (! bmpPath.empty())
    {
        BITMAPFILEHEADER header {};
        header.bfType = 0x4d42; // "BM"
        header.bfOffBits = sizeof (BITMAPFILEHEADER) + sizeof (BITMAPINFOHEADER);
        header.bfSize = header.bfOffBits + static_cast<DWORD> (rowBytes * height);
        std::ofstream file (bmpPath, std::ios::binary);
        file.write (reinterpret_cast<const char*> (&header), sizeof (header));
        file.write (reinterpret_cast<const char*> (&info.bmiHeader), sizeof (info.bmiHeader));
        file.write (static_cast<const char*> (bits), rowBytes * height);
    }

    // The bitmap has to leave the device context first, as GDI does not delete a bitmap that is
    // still selected.
    SelectObject (memoryDc, previous);
    DeleteObject (bitmap);
    DeleteDC (memoryDc);
    ReleaseDC (window, windowDc);
    return static_cast<int> (colours.size());
}
