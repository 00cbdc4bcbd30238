// The LV2 plug-ins' UI (ui:X11UI): the VST3's editor, embedded in the host's window, over the
// plug-ins' ports. The host drives it: every call (instantiation, port events, idle, resize,
// cleanup) comes on the host's UI thread, which is made the framework's message thread for it,
// and idle() handles the framework's pending events. With the last UI gone the framework shuts
// down, so nothing of it, no thread either, stays behind in the host.
#include "Lv2UiModel.h"

#include "editor/LowkraftAudioProcessorEditor.h"
#include "lv2/Lv2Ports.h"

#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <memory>

namespace juce
{
// The framework's own event loop step on Linux, as its plug-in wrappers use it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
const void* featureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;
    return nullptr;
}

/** The window the host embeds: it holds the editor at the editor's own size, tells the host when
    the editor changes it (its corner), and fits the editor into a size the host asks for. Without
    a parent window from the host it is a window of its own, shown and hidden through
    ui:showInterface. */
class UiWindow : public juce::Component, private juce::ComponentListener
{
public:
    UiWindow (Lv2UiModel& model, void* parentWindow, const LV2UI_Resize* hostResize)
        : editor (model), resizeFeature (hostResize), embedded (parentWindow != nullptr)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        editor.addComponentListener (this);
        if (embedded)
        {
            addToDesktop (0, parentWindow);
            setVisible (true);
        }
        else
        {
            setName ("Lowkraft");
            addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton |
                          juce::ComponentPeer::windowHasMinimiseButton);
        }
        tellHostTheSize();
    }

    ~UiWindow() override { editor.removeComponentListener (this); }

    /** ui:resize from the host: the window takes the size, the editor the largest size of its own
        shape that fits. */
    int resizeFromHost (int width, int height)
    {
        const juce::ScopedValueSetter<bool> fromHost (hostIsResizing, true);
        setSize (width, height);
        return 0;
    }

    void resized() override
    {
        const juce::ScopedValueSetter<bool> fromHost (hostIsResizing, true);
        editor.setBoundsConstrained (getLocalBounds());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void userTriedToCloseWindow() override { closedByUser = true; }

    bool isEmbedded() const noexcept { return embedded; }
    bool wasClosedByUser() const noexcept { return closedByUser; }
    void show()
    {
        closedByUser = false;
        setVisible (true);
        toFront (true);
    }
    void hide() { setVisible (false); }

    LowkraftAudioProcessorEditor editor;

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && !hostIsResizing)
        {
            setSize (editor.getWidth(), editor.getHeight());
            tellHostTheSize();
        }
    }

    void tellHostTheSize()
    {
        if (resizeFeature != nullptr && resizeFeature->ui_resize != nullptr)
            resizeFeature->ui_resize (resizeFeature->handle, getWidth(), getHeight());
    }

    const LV2UI_Resize* resizeFeature;
    const bool embedded;
    bool hostIsResizing = false;
    bool closedByUser = false;
};

/** One open UI. The framework is started by the first and shut down by the last (its own count). */
class UiInstance
{
public:
    UiInstance (const Lv2UiHost& host, int numChannels, void* parentWindow, const LV2UI_Resize* hostResize)
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        model = std::make_unique<Lv2UiModel> (host, numChannels);
        window = std::make_unique<UiWindow> (*model, parentWindow, hostResize);
    }

    ~UiInstance()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        // The editor first (it turns LISTEN off through the model), then the model (it says the UI
        // has gone), then whatever the framework still has queued for them.
        window.reset();
        model.reset();
        runPendingEvents();
    }

    void* getWidget() const { return window->getWindowHandle(); }
    Lv2UiModel& getModel() { return *model; }
    UiWindow& getWindow() { return *window; }

    /** ui:idleInterface: the framework's pending events (its timers, the X server's events);
        non-zero once the user has closed a window of its own. */
    int idle()
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        runPendingEvents();
        return window->wasClosedByUser() ? 1 : 0;
    }

    static void runPendingEvents()
    {
        // Bounded, so that a host's idle call always returns.
        for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

private:
    juce::ScopedJuceInitialiser_GUI framework;
    std::unique_ptr<Lv2UiModel> model;
    std::unique_ptr<UiWindow> window;
};

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                          LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    const int numChannels = std::strcmp (pluginUri, Lv2Ports::monoUri) == 0     ? 1
                            : std::strcmp (pluginUri, Lv2Ports::stereoUri) == 0 ? 2
                                                                                : 0;
    Lv2UiHost host;
    host.write = write;
    host.controller = controller;
    host.map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
    host.touch = static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch));
    if (numChannels == 0 || host.map == nullptr || widget == nullptr)
        return nullptr;

    auto* parentWindow = const_cast<void*> (featureData (features, LV2_UI__parent));
    const auto* hostResize = static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize));
    auto* instance = new UiInstance (host, numChannels, parentWindow, hostResize);
    *widget = instance->getWidget();
    return instance;
}

void cleanup (LV2UI_Handle ui)
{
    delete static_cast<UiInstance*> (ui);
}

void portEvent (LV2UI_Handle ui, std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer)
{
    static_cast<UiInstance*> (ui)->getModel().portEvent (port, bufferSize, format, buffer);
}

int idle (LV2UI_Handle ui)
{
    return static_cast<UiInstance*> (ui)->idle();
}

int show (LV2UI_Handle ui)
{
    static_cast<UiInstance*> (ui)->getWindow().show();
    return 0;
}

int hide (LV2UI_Handle ui)
{
    static_cast<UiInstance*> (ui)->getWindow().hide();
    return 0;
}

int resizeFromHost (LV2UI_Feature_Handle ui, int width, int height)
{
    return static_cast<UiInstance*> (ui)->getWindow().resizeFromHost (width, height);
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface{ idle };
    static const LV2UI_Show_Interface showInterface{ show, hide };
    static const LV2UI_Resize resizeInterface{ nullptr, resizeFromHost };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__showInterface) == 0)
        return &showInterface;
    if (std::strcmp (uri, LV2_UI__resize) == 0)
        return &resizeInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor{ Lv2Ports::uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
