#pragma once

#include "Lv2TestHost.h"
#include "UiMessages.h"

#include <lv2/ui/ui.h>
#include <suil/suil.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/** A host of the plug-ins' UI module as an X11 host embeds it: an X window of its own as the
    UI's parent, the UI's writes passed to a running instance of the plug-in (control values to its
    ports, messages into its sequence from the UI), the plug-in's messages to the UI passed back,
    the UI idled as hosts idle it, and the pointer driven through the X server. The module is
    loaded either directly, from its descriptor, or as lilv finds the plug-in's UI and suil
    instantiates it, as hosts built on the two do. */
namespace UiTestHost
{
enum class Loading
{
    directly,
    throughSuil
};

inline const char* nameOf (Loading loading)
{
    return loading == Loading::directly ? "Directly" : "ThroughLilvAndSuil";
}

/** The module, opened once for the process as a host opens it (and never closed, as most do). */
inline const LV2UI_Descriptor* descriptor()
{
    static const LV2UI_Descriptor* const found = []() -> const LV2UI_Descriptor*
    {
        void* module = dlopen (LOWKRAFT_LV2_BUNDLE "/lowkraft_ui.so", RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return nullptr;
        auto* entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (module, "lv2ui_descriptor"));
        return entry != nullptr ? entry (0) : nullptr;
    }();
    return found;
}

struct ControlWrite
{
    std::uint32_t port;
    float value;
};

struct Touch
{
    std::uint32_t port;
    bool grabbed;
};

class Session
{
public:
    /** A plug-in instance and its host window; the UI is opened with open(). */
    explicit Session (const Lv2TestHost::Variant& variantToUse, Loading loadingToUse = Loading::directly)
        : variant (variantToUse)
        , loading (loadingToUse)
        , plugin (Lv2TestHost::world().plugin (variant.uri), variant.channels, Lv2TestHost::hostBlockSize)
        , ports (plugin.instance, variant.channels)
        , display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            return;
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1400, 800, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
    }

    ~Session()
    {
        close();
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    Session (const Session&) = delete;
    Session& operator= (const Session&) = delete;

    bool hasDisplay() const { return display != nullptr; }

    /** Opens the UI in the host window (or, without one, as a window of its own, which the host
        shows through ui:showInterface), and gives it every control port's value as hosts do. */
    bool open (bool inHostWindow = true)
    {
        const auto* ui = descriptor();
        if (ui == nullptr || display == nullptr)
            return false;
        resizeFeature = { this, [] (LV2UI_Feature_Handle self, int width, int height)
                          {
                              static_cast<Session*> (self)->reportedSize = { width, height };
                              return 0;
                          } };
        touchFeature = { this, [] (LV2UI_Feature_Handle self, std::uint32_t port, bool grabbed)
                         { static_cast<Session*> (self)->touched (port, grabbed); } };
        mapFeature = { LV2_URID__map, Lv2TestHost::world().uridMap() };
        parentFeature = { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        resize = { LV2_UI__resize, &resizeFeature };
        touch = { LV2_UI__touch, &touchFeature };
        if (loading == Loading::throughSuil)
        {
            // suil gives the UI a touch feature of its own that calls the host's function.
            const LV2_Feature* features[]{ &mapFeature, &resize, inHostWindow ? &parentFeature : nullptr, nullptr };
            if (!openThroughSuil (features))
                return false;
        }
        else
        {
            const LV2_Feature* features[]{ &mapFeature, &resize, &touch, inHostWindow ? &parentFeature : nullptr, nullptr };
            LV2UI_Widget widgetHandle = nullptr;
            handle = ui->instantiate (ui, variant.uri, LOWKRAFT_LV2_BUNDLE, &Session::write, this, &widgetHandle, features);
            if (handle == nullptr)
                return false;
            widget = static_cast<Window> (reinterpret_cast<std::uintptr_t> (widgetHandle));
        }
        idleInterface = static_cast<const LV2UI_Idle_Interface*> (extensionData (LV2_UI__idleInterface));
        for (std::uint32_t port = 0; port < Lv2TestHost::controlPorts; ++port)
            sendPort (port, plugin.get (port));
        idleFor (300);
        return true;
    }

    /** The UI's own ui:resize, as a host calls it when its window changes size. */
    bool resizeTo (int width, int height)
    {
        const auto* resizeInterface = static_cast<const LV2UI_Resize*> (extensionData (LV2_UI__resize));
        if (resizeInterface == nullptr || resizeInterface->ui_resize == nullptr)
            return false;
        resizeInterface->ui_resize (handle, width, height);
        idleFor (300);
        return true;
    }

    /** ui:showInterface's show or hide. */
    bool show (bool shouldShow)
    {
        const auto* showInterface = static_cast<const LV2UI_Show_Interface*> (extensionData (LV2_UI__showInterface));
        if (showInterface == nullptr)
            return false;
        (shouldShow ? showInterface->show : showInterface->hide) (handle);
        idleFor (300);
        return true;
    }

    bool isWidgetViewable()
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, widget, &attributes);
        return attributes.map_state == IsViewable;
    }

    void close()
    {
        if (handle == nullptr)
            return;
        if (suilInstance != nullptr)
        {
            suil_instance_free (suilInstance);
            suil_host_free (suilHost);
            suilInstance = nullptr;
            suilHost = nullptr;
        }
        else
        {
            descriptor()->cleanup (handle);
        }
        handle = nullptr;
        widget = 0;
        XSync (display, False);
    }

    /** A control port's value as the host tells the UI of it (and sets it on the plug-in). */
    void sendPort (std::uint32_t port, float value)
    {
        plugin.setPort (port, value);
        portEvent (port, sizeof (float), 0, &value);
    }

    /** Calls the UI's idle about every 10 ms for this long. */
    void idleFor (int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
        do
        {
            if (idleInterface != nullptr && handle != nullptr)
                idleInterface->idle (handle);
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        } while (std::chrono::steady_clock::now() < end);
    }

    /** Runs the signal through the plug-in block by block, what the UI said before each block
        and what the plug-in said passed to the UI after it, idling the UI every few blocks. */
    ChannelBuffer play (const ChannelBuffer& signal, int idleEveryBlocks = 4)
    {
        UiMessages::Received received;
        return UiMessages::run (
            plugin.instance, ports, signal, Lv2TestHost::hostBlockSize,
            [&] (int block)
            {
                passMessagesToUi();
                if (block % idleEveryBlocks == 0 && idleInterface != nullptr && handle != nullptr)
                    idleInterface->idle (handle);
            },
            received);
    }

    /** The pointer to a point of the UI's window, in the window's pixels. */
    void movePointerTo (int x, int y)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates (display, widget, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
        XSync (display, False);
        idleFor (60);
    }
    void pressButton (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XSync (display, False);
        idleFor (60);
    }
    /** A key pressed and released, to whichever window has the keyboard focus. */
    void pressKey (KeySym key)
    {
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
        idleFor (60);
    }
    /** Lower-case letters, digits and spaces typed as keys. */
    void type (const std::string& text)
    {
        for (const char character : text)
        {
            const char name[2]{ character, 0 };
            pressKey (character == ' ' ? XK_space : XStringToKeysym (name));
        }
    }
    void click (int x, int y)
    {
        movePointerTo (x, y);
        pressButton (true);
        pressButton (false);
    }

    /** The UI window's pixels in an area, as 0xRRGGBB values row by row. */
    std::vector<std::uint32_t> pixels (int x, int y, int width, int height)
    {
        std::vector<std::uint32_t> result;
        XImage* image = XGetImage (display, widget, x, y, static_cast<unsigned> (width), static_cast<unsigned> (height),
                                   AllPlanes, ZPixmap);
        if (image == nullptr)
            return result;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                result.push_back (static_cast<std::uint32_t> (XGetPixel (image, column, row) & 0xffffff));
        XDestroyImage (image);
        return result;
    }

    /** The UI window's parent and its size, as the X server has them. */
    std::pair<Window, std::pair<int, int>> widgetPlace()
    {
        Window root = 0, parentOfWidget = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree (display, widget, &root, &parentOfWidget, &children, &count);
        if (children != nullptr)
            XFree (children);
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, widget, &attributes);
        return { parentOfWidget, { attributes.width, attributes.height } };
    }

    /** How many windows the host window holds. */
    unsigned childrenOfHostWindow()
    {
        Window root = 0, itsParent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree (display, parent, &root, &itsParent, &children, &count);
        if (children != nullptr)
            XFree (children);
        return count;
    }

    const Lv2TestHost::Variant variant;
    const Loading loading;
    Lv2TestHost::Hosted plugin;
    UiMessages::Ports ports;
    Display* const display;
    Window parent = 0;
    Window widget = 0;
    std::pair<int, int> reportedSize{};
    std::vector<ControlWrite> controlWrites;
    std::vector<Touch> touches;
    /** The UI's messages as written, in order: their object types. */
    std::vector<LV2_URID> messageTypes;
    std::vector<bool> listeningSaid;

private:
    static void write (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t protocol,
                       const void* buffer)
    {
        auto& self = *static_cast<Session*> (controller);
        if (protocol == 0 && size == sizeof (float))
        {
            const float value = *static_cast<const float*> (buffer);
            self.controlWrites.push_back ({ port, value });
            self.plugin.setPort (port, value);
            return;
        }
        if (protocol == UiMessages::urid (LV2_ATOM__eventTransfer) && size >= sizeof (LV2_Atom))
        {
            const auto& atom = *static_cast<const LV2_Atom*> (buffer);
            if (atom.type == UiMessages::urid (LV2_ATOM__Object))
            {
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&atom);
                self.messageTypes.push_back (object->body.otype);
                const LV2_Atom* listening = nullptr;
                lv2_atom_object_get (object, UiMessages::urid ("urn:quillfen:lowkraft:listening"), &listening, 0);
                if (listening != nullptr)
                    self.listeningSaid.push_back (reinterpret_cast<const LV2_Atom_Bool*> (listening)->body != 0);
            }
            self.ports.appendFromUi (atom);
        }
    }

    void passMessagesToUi()
    {
        if (handle == nullptr)
            return;
        const auto eventTransfer = UiMessages::urid (LV2_ATOM__eventTransfer);
        const auto* sequence = ports.toUiSequence();
        if (sequence->atom.type != UiMessages::urid (LV2_ATOM__Sequence))
            return;
        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
            portEvent (Lv2TestHost::controlPorts + 2 * static_cast<std::uint32_t> (variant.channels) + 1,
                       static_cast<std::uint32_t> (sizeof (LV2_Atom) + event->body.size), eventTransfer, &event->body);
    }

    void touched (std::uint32_t port, bool grabbed) { touches.push_back ({ port, grabbed }); }

    /** The plug-in's X11 UI as lilv lists it, instantiated by suil into an X11 host. */
    bool openThroughSuil (const LV2_Feature* const* features)
    {
        auto& world = Lv2TestHost::world();
        const LilvPlugin* lilvPlugin = world.plugin (variant.uri);
        if (lilvPlugin == nullptr)
            return false;
        LilvUIs* uis = lilv_plugin_get_uis (lilvPlugin);
        LilvNode* hostType = lilv_new_uri (world.world, LV2_UI__X11UI);
        const LilvUI* found = nullptr;
        const LilvNode* uiType = nullptr;
        LILV_FOREACH (uis, i, uis)
        {
            const LilvUI* candidate = lilv_uis_get (uis, i);
            if (lilv_ui_is_supported (candidate, suil_ui_supported, hostType, &uiType))
            {
                found = candidate;
                break;
            }
        }
        lilv_node_free (hostType);
        if (found != nullptr)
        {
            char* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (found)), nullptr);
            char* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (found)), nullptr);
            suilHost = suil_host_new (&Session::write, &Session::indexOfPort, nullptr, nullptr);
            suil_host_set_touch_func (suilHost, [] (SuilController self, std::uint32_t port, bool grabbed)
                                      { static_cast<Session*> (self)->touched (port, grabbed); });
            suilInstance = suil_instance_new (suilHost, this, LV2_UI__X11UI, variant.uri, lilv_node_as_uri (lilv_ui_get_uri (found)),
                                              lilv_node_as_uri (uiType), bundlePath, binaryPath, features);
            lilv_free (bundlePath);
            lilv_free (binaryPath);
        }
        lilv_uis_free (uis);
        if (suilInstance == nullptr)
        {
            if (suilHost != nullptr)
                suil_host_free (suilHost);
            suilHost = nullptr;
            return false;
        }
        handle = suil_instance_get_handle (suilInstance);
        widget = static_cast<Window> (reinterpret_cast<std::uintptr_t> (suil_instance_get_widget (suilInstance)));
        return true;
    }

    static std::uint32_t indexOfPort (SuilController controller, const char* symbol)
    {
        const auto& self = *static_cast<Session*> (controller);
        LilvNode* node = lilv_new_string (Lv2TestHost::world().world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (Lv2TestHost::world().plugin (self.variant.uri), node);
        lilv_node_free (node);
        return port != nullptr ? lilv_port_get_index (Lv2TestHost::world().plugin (self.variant.uri), port) : LV2UI_INVALID_PORT_INDEX;
    }

    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        if (suilInstance != nullptr)
            suil_instance_port_event (suilInstance, port, size, format, buffer);
        else
            descriptor()->port_event (handle, port, size, format, buffer);
    }

    const void* extensionData (const char* uri)
    {
        return suilInstance != nullptr ? suil_instance_extension_data (suilInstance, uri) : descriptor()->extension_data (uri);
    }

    SuilHost* suilHost = nullptr;
    SuilInstance* suilInstance = nullptr;

    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    LV2UI_Resize resizeFeature{};
    LV2UI_Touch touchFeature{};
    LV2_Feature mapFeature{}, parentFeature{}, resize{}, touch{};
};
} // namespace UiTestHost
