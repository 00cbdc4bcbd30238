// What a VST3 host sees of the built Lowkraft.vst3 bundle, loaded from disk through the framework's
// VST3 hosting.
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include "ScreenPointer.h"
#include "editor/EditorLayout.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <tuple>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::File bundle()
{
    // .../Lowkraft.vst3/Contents/x86_64-linux/Lowkraft.so
    return juce::File (LOWKRAFT_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory();
}

/** The host side: the framework initialised once, the plug-in scanned once. */
class Host
{
public:
    static Host& get() { return *current; }

    const juce::PluginDescription& description() const { return *descriptions.getFirst(); }
    int numDescriptions() const { return descriptions.size(); }

    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    Host() { format.findAllTypesForFile (descriptions, bundle().getFullPathName()); }

    static inline Host* current = nullptr;

private:
    juce::ScopedJuceInitialiser_GUI framework;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

/** A parameter setting given both as the real-world value (for the render tool) and applied to a
    hosted instance as the normalised value that the plug-in's own range gives. */
struct Setting
{
    const char* id;
    float value, rangeStart, rangeEnd;
    int index;

    float normalised() const { return (value - rangeStart) / (rangeEnd - rangeStart); }
};

const Setting smallSpeaker[] = {
    { "sub", 0.08f, 0.0f, 1.0f, 0 },       { "body", 0.62f, 0.0f, 1.0f, 1 },  { "bite", 0.64f, 0.0f, 1.0f, 2 },
    { "movement", 0.18f, 0.0f, 1.0f, 3 },  { "follow", 0.0f, 0.0f, 1.0f, 5 }, { "drive", 1.0f, 0.0f, 1.0f, 6 },
    { "killTrench", 1.0f, 0.0f, 1.0f, 7 }, { "mix", 0.9f, 0.0f, 1.0f, 8 },    { "output", -2.5f, -18.0f, 12.0f, 9 },
};

void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }
}

/** The hosted plug-in's own state block (the processor's part of the host's state stream). */
std::unique_ptr<juce::XmlElement> processorStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (hostXml == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    if (auto* element = hostXml->getChildByName ("IComponent"))
        component.fromBase64Encoding (element->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

/** Gives the hosted plug-in a state block of its own as the host restores one with a project. */
void restoreProcessorState (juce::AudioPluginInstance& instance, const juce::XmlElement& processorState)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    auto* component = hostXml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (processorState, block);
    component->deleteAllTextElements();
    component->addTextElement (block.toBase64Encoding());
    hostState.reset();
    juce::AudioProcessor::copyXmlToBinary (*hostXml, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

/** A hosted instance with the settings processes a bass line exactly as the render tool does
    with the same settings. */
void processesLikeTheRenderTool (const std::vector<Setting>& settings)
{
    auto instance = Host::get().createInstance();
    ASSERT_NE (instance, nullptr);
    for (const auto& setting : settings)
        instance->getParameters()[setting.index]->setValue (setting.normalised());

    const auto input = TestSignals::bassLine<juce::AudioBuffer<float>> (48000 + 123, sampleRate);
    auto hosted = input;
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    processInBlocks (*instance, hosted);
    instance->releaseResources();

    // The same audio through the render tool, which runs the processor itself.
    const auto folder = juce::File::createTempFile ("lowkraft-host");
    ASSERT_TRUE (folder.createDirectory());
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (folder.getChildFile ("in.wav"));
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples());
    }
    juce::String command =
        "cd " + folder.getFullPathName().quoted ('\'') + " && " + juce::String (LOWKRAFT_RENDER_TOOL);
    for (const auto& setting : settings)
        command << " --set " << setting.id << "=" << juce::String (setting.value);
    command << " --block " << blockSize << " in.wav out.wav >/dev/null";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (folder.getChildFile ("out.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> direct (2, (int) reader->lengthInSamples);
    reader->read (&direct, 0, direct.getNumSamples(), 0, true, true);
    folder.deleteRecursively();

    ASSERT_EQ (direct.getNumSamples(), hosted.getNumSamples());
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < hosted.getNumSamples(); ++i)
            ASSERT_EQ (hosted.getSample (channel, i), direct.getSample (channel, i)) << channel << " " << i;
    EXPECT_GT (hosted.getRMSLevel (0, 0, hosted.getNumSamples()), 0.01f);
}
} // namespace

TEST (HostedPlugin, ScanFindsOneStereoEffect)
{
    auto& host = Host::get();
    ASSERT_EQ (host.numDescriptions(), 1) << bundle().getFullPathName();
    const auto& description = host.description();
    EXPECT_EQ (description.name, "Lowkraft");
    EXPECT_EQ (description.manufacturerName, "Quillfen Audio");
    EXPECT_EQ (description.version, "0.9.1");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

// The program list (one unnamed program, no program-change parameter) is read through the raw
// interfaces in the factory tests: the framework's host lists programs only behind such a parameter.
TEST (HostedPlugin, ShowsTenParametersThenBypass)
{
    auto instance = Host::get().createInstance();
    ASSERT_NE (instance, nullptr);

    const char* names[] = { "Depth", "Weight",      "Bite", "Movement", "Mono lows", "Follow",
                            "Drive", "Kill trench", "Mix",  "Output",   "Bypass" };
    const auto& parameters = instance->getParameters();
    ASSERT_EQ (parameters.size(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (parameters[i]->getName (100), names[i]) << i;
    EXPECT_EQ (parameters[9]->getLabel(), "dB");
    EXPECT_EQ (instance->getBypassParameter(), parameters[10]);

    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
}

TEST (HostedPlugin, ProcessesExactlyLikeTheProcessorRunDirectly)
{
    // Small Speaker's settings, and a new instance's (its tracking included: Follow is on).
    for (const auto& settings :
         { std::vector<Setting> (std::begin (smallSpeaker), std::end (smallSpeaker)), std::vector<Setting>() })
    {
        SCOPED_TRACE (settings.empty() ? "defaults" : "Small Speaker");
        processesLikeTheRenderTool (settings);
    }
}

TEST (HostedPlugin, ANewInstanceStoresPreciseTracking)
{
    auto instance = Host::get().createInstance();
    ASSERT_NE (instance, nullptr);
    const auto state = processorStateOf (*instance);
    ASSERT_NE (state, nullptr);
    const auto* options = state->getChildByName ("Options");
    ASSERT_NE (options, nullptr);
    EXPECT_EQ (options->getStringAttribute ("tracking"), "precise");
}

TEST (HostedPlugin, StateSavedByTheHostRestoresIntoAFreshInstance)
{
    auto original = Host::get().createInstance();
    ASSERT_NE (original, nullptr);
    for (const auto& setting : smallSpeaker)
        original->getParameters()[setting.index]->setValue (setting.normalised());
    original->getBypassParameter()->setValue (1.0f);

    juce::MemoryBlock state;
    original->getStateInformation (state);

    auto restored = Host::get().createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    const auto& before = original->getParameters();
    const auto& after = restored->getParameters();
    for (int i = 0; i < before.size(); ++i)
        EXPECT_NEAR (after[i]->getValue(), before[i]->getValue(), 1.0e-6f) << before[i]->getName (100);
    EXPECT_GT (restored->getBypassParameter()->getValue(), 0.5f);

    // The host's stream carries the processor's own block: its parameter tree and preset name.
    const auto processorState = processorStateOf (*restored);
    ASSERT_NE (processorState, nullptr);
    EXPECT_TRUE (processorState->hasTagName ("Lowkraft"));
    EXPECT_NE (processorState->getChildByAttribute ("id", "killTrench"), nullptr);
    EXPECT_EQ (processorState->getStringAttribute ("currentPreset"), "Factory/01 Deep Foundation");
}

TEST (HostedPlugin, SwitchesReadBackExactlyTheRestoredValue)
{
    // A host may leave a switch at an in-between value (automation, a controller). Restoring a
    // project must give it back the project's 0 or 1, even when the switch means the same on or
    // off either way.
    auto instance = Host::get().createInstance();
    ASSERT_NE (instance, nullptr);
    const int switchIndices[] = { 4, 5, 6, 7 };
    const std::tuple<float, float, float> cases[] = { { 0.468f, 0.141f, 0.0f }, { 0.7f, 0.93f, 1.0f } };

    for (const int index : switchIndices)
    {
        auto* parameter = instance->getParameters()[index];
        for (const auto& [saved, later, expected] : cases)
        {
            parameter->setValue (saved);
            juce::MemoryBlock project;
            instance->getStateInformation (project);

            parameter->setValue (later);
            instance->setStateInformation (project.getData(), (int) project.getSize());
            EXPECT_EQ (parameter->getValue(), expected)
                << parameter->getName (100) << ": saved at " << saved << ", then set to " << later;
        }
    }
}

TEST (HostedPlugin, PresetNameTravelsWithTheHostsProject)
{
    // A project saved while a user preset was current: the name inside the processor's block is
    // all that differs from a fresh instance's state.
    auto original = Host::get().createInstance();
    ASSERT_NE (original, nullptr);
    juce::MemoryBlock hostState;
    original->getStateInformation (hostState);

    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    auto* componentElement = hostXml->getChildByName ("IComponent");
    ASSERT_NE (componentElement, nullptr);
    juce::MemoryBlock component;
    component.fromBase64Encoding (componentElement->getAllSubText());

    // The framework's private data (the bypass flag) follows the processor's block.
    auto processorXml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    ASSERT_NE (processorXml, nullptr);
    const auto ownBlockSize =
        8 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4) + 1;
    ASSERT_LT (ownBlockSize, component.getSize());
    const juce::MemoryBlock privateData (static_cast<const char*> (component.getData()) + ownBlockSize,
                                         component.getSize() - ownBlockSize);

    processorXml->setAttribute ("currentPreset", "Live/Club");
    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*processorXml, edited);
    edited.append (privateData.getData(), privateData.getSize());
    componentElement->deleteAllTextElements();
    componentElement->addTextElement (edited.toBase64Encoding());
    juce::MemoryBlock editedHostState;
    juce::AudioProcessor::copyXmlToBinary (*hostXml, editedHostState);

    auto restored = Host::get().createInstance();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (editedHostState.getData(), (int) editedHostState.getSize());
    const auto state = processorStateOf (*restored);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("currentPreset"), "Live/Club");
}

TEST (HostedPlugin, AcceptsMonoAndStereoButNotMixedLayouts)
{
    auto instance = Host::get().createInstance();
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;

    auto layoutOf = [] (const Set& input, const Set& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return layout;
    };

    EXPECT_TRUE (instance->setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
    instance->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> mono (1, blockSize);
    mono.clear();
    mono.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    instance->processBlock (mono, midi);
    instance->releaseResources();
    EXPECT_NE (mono.getSample (0, 10), 0.0f);

    EXPECT_FALSE (instance->setBusesLayout (layoutOf (Set::stereo(), Set::mono())));
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (Set::stereo(), Set::stereo())));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

namespace
{
/** The plug-in module carries its own copy of the framework, and unloading it after the scan
    restores the process's X error handler to Xlib's default, which ends the process on the first
    harmless error (the framework asks for window-manager atoms that a bare virtual display lacks).
    The framework itself ignores those errors; the test host does the same. */
void ignoreXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
        if (auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
} // namespace

TEST (HostedPluginEditor, OpensAndClosesUnderADisplay)
{
    auto instance = Host::get().createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (editor->getWidth(), 0);
    EXPECT_GT (editor->getHeight(), 0);

    ignoreXErrors();
    editor->setVisible (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_NE (editor->getPeer(), nullptr);

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    instance.reset();
}

namespace
{
/** Counts the hosted plug-in's reports that state outside its parameters changed: the host's
    cue to mark the project as modified. */
struct ProjectChangeListener : juce::AudioProcessorListener
{
    std::atomic<int> nonParameterChanges{ 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++nonParameterChanges;
    }
};

/** Runs the message loop until the condition holds or the deadline passes: a loaded display
    delivers clicks, and the reports they cause, late. */
template <typename Condition> bool dispatchUntil (Condition condition, int deadlineMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) deadlineMs;
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return condition();
}

} // namespace

TEST (HostedPluginEditor, TheHostHearsOfPresetAndTrackingChoices)
{
    auto instance = Host::get().createInstance();
    ASSERT_NE (instance, nullptr);
    ProjectChangeListener listener;
    instance->addListener (&listener);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    ignoreXErrors();
    editor->setTopLeftPosition (0, 0);
    editor->setVisible (true);
    editor->addToDesktop (0);
    auto& messages = *juce::MessageManager::getInstance();
    // The hosted view takes its window's events only once it is attached, which a loaded machine
    // (the sanitizer build, above all) takes well over half a second to do: a click before then
    // waits unseen until later events wake the view.
    messages.runDispatchLoopUntil (3000);

    ScreenPointer pointer;
    ASSERT_TRUE (pointer.canClick());
    const auto layout = EditorLayout::compute (editor->getWidth(), editor->getHeight());
    const auto origin = editor->getScreenPosition();

    // Waits for a click's effect, moving the pointer where it clicked now and then: the hosted
    // view reads its display's events when the display's connection has news, so a click whose
    // events arrived together with earlier ones can wait unread until the next event.
    auto untilSeen = [&] (auto condition, juce::Point<int> clicked)
    {
        int polls = 0;
        return dispatchUntil (
            [&]
            {
                if (++polls % 10 == 0)
                    pointer.moveTo (clicked);
                return condition();
            },
            10000);
    };

    // The next preset: a new preset name, which the project holds.
    const auto nextPreset = origin + layout.nextPresetButton.getCentre();
    pointer.click (nextPreset);
    EXPECT_TRUE (untilSeen ([&] { return listener.nonParameterChanges.load() >= 1; }, nextPreset))
        << "a preset load left the project unmarked";
    messages.runDispatchLoopUntil (300); // any further report of the same load arrives before the count restarts

    // A factory preset is Precise: the project is given Classic, so that choosing Precise is a change.
    {
        auto classic = processorStateOf (*instance);
        ASSERT_NE (classic, nullptr);
        ASSERT_NE (classic->getChildByName ("Options"), nullptr);
        EXPECT_EQ (classic->getChildByName ("Options")->getStringAttribute ("tracking"), "precise");
        classic->getChildByName ("Options")->setAttribute ("tracking", "classic");
        restoreProcessorState (*instance, *classic);
        const auto restored = processorStateOf (*instance);
        ASSERT_NE (restored, nullptr);
        ASSERT_EQ (restored->getChildByName ("Options")->getStringAttribute ("tracking"), "classic");
        messages.runDispatchLoopUntil (300);
    }

    // Precise tracking, chosen in the "..." menu, whose last item it is.
    listener.nonParameterChanges = 0;
    const auto before = pointer.shownWindows();
    // A busy display shows and places the menu late: give it time before looking for it.
    const auto menuButton = origin + layout.presetMenuButton.getCentre();
    pointer.click (menuButton);
    std::vector<ScreenPointer::Window> opened;
    untilSeen (
        [&]
        {
            opened.clear();
            for (const auto window : pointer.shownWindows())
                if (std::find (before.begin(), before.end(), window) == before.end())
                    opened.push_back (window);
            return !opened.empty();
        },
        menuButton);
    ASSERT_EQ (opened.size(), 1u) << "the menu did not open";
    // The menu is placed after it is shown, late on a busy display: it is clicked once its
    // bounds have held still for a third of a second.
    juce::Rectangle<int> menu;
    int stillFor = 0;
    dispatchUntil (
        [&]
        {
            const auto now = pointer.boundsOf (opened.front());
            stillFor = now == menu && !now.isEmpty() ? stillFor + 1 : 0;
            menu = now;
            return stillFor >= 6;
        },
        10000);
    menu = pointer.boundsOf (opened.front());
    // The menu takes the item under the pointer when it next looks (on a timer), and a release
    // chooses the item it has taken: the pointer rests on the item before the click.
    const juce::Point<int> lastItem{ menu.getCentreX(), menu.getBottom() - 10 };
    pointer.moveTo (lastItem);
    messages.runDispatchLoopUntil (500);
    pointer.click (lastItem);
    untilSeen ([&] { return listener.nonParameterChanges.load() >= 1; }, lastItem);
    messages.runDispatchLoopUntil (300);
    EXPECT_EQ (listener.nonParameterChanges.load(), 1) << "the tracking choice left the project unmarked";

    const auto state = processorStateOf (*instance);
    ASSERT_NE (state, nullptr);
    const auto* options = state->getChildByName ("Options");
    ASSERT_NE (options, nullptr);
    EXPECT_EQ (options->getStringAttribute ("tracking"), "precise");
    EXPECT_EQ (state->getStringAttribute ("currentPreset"), "Factory/02 Bass Glue");

    editor.reset();
    messages.runDispatchLoopUntil (100);
    instance->removeListener (&listener);
    instance.reset();
}

namespace
{
/** The host lives for the whole run and goes, with the loaded module, before the program ends. */
class HostEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        host = std::make_unique<Host>();
        Host::current = host.get();
    }

    void TearDown() override
    {
        Host::current = nullptr;
        host.reset();
    }

private:
    std::unique_ptr<Host> host;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new HostEnvironment());
    return RUN_ALL_TESTS();
}
