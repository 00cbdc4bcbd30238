// lowkraft-vst3-probe: loads Lowkraft.vst3 as a VST3 host does and checks, step by step, what a
// host sees: the module's entry points, the factory and its classes, buses, parameters and the
// program list, audio processing against a reference rendering, state, the editor view, unloading.
//
//   lowkraft-vst3-probe MODULE INPUT.wav REFERENCE.wav [--block N] [--set ID=VALUE]...
//                       [--output OUT.wav] [--editor-bmp EDITOR.bmp]
//
// REFERENCE.wav is INPUT.wav rendered with the same settings and block size by lowkraft-render.
// Prints one line per check and "N passed, N failed"; the exit code is 0 only if all passed.

#include "EditorWindow.h"
#include "HostObjects.h"
#include "ProbeChecks.h"
#include "WavFile.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
// ---- what the module must show ------------------------------------------------------------------
const char* const expectedVendor = "Quillfen Audio";
const char* const expectedName = "Lowkraft";
const char* const expectedVersion = "0.9.1";
const char* const expectedSdkVersion = kVstVersionString;
const char* const manufacturerCode = "Qlfn";
const char* const pluginCode = "Lwkf";
// The framework's fixed first two words of the component's and the controller's class identifiers.
constexpr uint32 componentIdWords[] = { 0xABCDEF01, 0x9182FAEB };
constexpr uint32 controllerIdWords[] = { 0xABCDEF01, 0x1234ABCD };

constexpr double sampleRateHz = 48000.0;
// An unpainted window is one colour; the editor's controls and text bring hundreds.
constexpr int minDrawnColours = 16;
constexpr int paintPollMs = 500;
constexpr int maxPaintWaitMs = 20000;
// The upper limit for the output's difference from the reference; values closer to zero mean a
// larger difference.
constexpr double maxDifferenceDb = -60.0;

// The id is the name used with --set and as the key of parameterIds, the title is what the
// controller must report at the same index, and the range turns a real-world setting into the
// normalised 0 to 1.
struct KnownParameter
{
    const char* id;
    const char* title;
    double minimum, maximum;
};

// The plug-in's parameters in host order with their real-world ranges; the VST3 client adds "Bypass".
const KnownParameter knownParameters[] = {
    { "sub", "Depth", 0.0, 1.0 },          { "body", "Weight", 0.0, 1.0 },
    { "bite", "Bite", 0.0, 1.0 },          { "movement", "Movement", 0.0, 1.0 },
    { "monoLows", "Mono lows", 0.0, 1.0 }, { "follow", "Follow", 0.0, 1.0 },
    { "drive", "Drive", 0.0, 1.0 },        { "killTrench", "Kill trench", 0.0, 1.0 },
    { "mix", "Mix", 0.0, 1.0 },            { "output", "Output", -18.0, 12.0 },
};

// ---- helpers ------------------------------------------------------------------------------------
std::string narrow (const Vst::TChar* text)
{
    std::string result;
    // A null pointer gives an empty string. Characters from 0x80 up become '?', so a name outside
    // ASCII stays printable and cannot be cut down to a matching ASCII letter.
    for (; text != nullptr && *text != 0; ++text)
        result.push_back (*text < 0x80 ? static_cast<char> (*text) : '?');
    return result;
}

// Packs four characters with the first in the top byte, so "ABCD" becomes 0x41424344. The step
// through unsigned char keeps a character above 0x7F from spreading its sign into the other bytes.
// The text must have at least four characters.
uint32 fourCharCode (const char* code)
{
    return (static_cast<uint32> (static_cast<unsigned char> (code[0])) << 24)
           | (static_cast<uint32> (static_cast<unsigned char> (code[1])) << 16)
           | (static_cast<uint32> (static_cast<unsigned char> (code[2])) << 8)
           | static_cast<uint32> (static_cast<unsigned char> (code[3]));
}

std::string describe (const FUID& id)
{
    char text[64];
    // Four groups of eight digits and three spaces make 35 characters, so the buffer has room to
    // spare.
    std::snprintf (text, sizeof (text), "%08X %08X %08X %08X", id.getLong1(), id.getLong2(), id.getLong3(), id.getLong4());
    return text;
}

std::string hexResult (tresult result)
{
    char text[16];
    std::snprintf (text, sizeof (text), "0x%08lx", static_cast<unsigned long> (result));
    return text;
}

std::string streamText (MemoryStream& stream)
{
    // The length comes from the stream and not from a terminator, so zero bytes inside the state
    // are kept and count in comparisons.
    return std::string (stream.getData(), static_cast<size_t> (stream.getSize()));
}

/** Releases a VST3 object when it goes out of scope. */
template <typename Interface>
struct Owned
{
    Interface* object = nullptr;
    Owned() = default;
    // A copy would release the same reference a second time.
    Owned (const Owned&) = delete;
    ~Owned() { reset(); }
    void reset()
    {
        // Clearing the pointer after the release makes a repeated reset() harmless, so an object
        // can be let go early and the destructor then does nothing.
        if (object != nullptr)
            object->release();
        object = nullptr;
    }
    Interface* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    // Gives a creating or querying call the slot to write to. An object already held is not
    // released first, so the slot should be empty at that point.
    void** out() { return reinterpret_cast<void**> (&object); }
};

template <typename Interface>
bool query (FUnknown* from, Owned<Interface>& to)
{
    // A successful queryInterface adds a reference, which the Owned object takes over and later
    // releases. A null source gives false, and so does a success code that comes without a
    // pointer.
    return from != nullptr && from->queryInterface (Interface::iid, to.out()) == kResultOk && to.object != nullptr;
}

struct Options
{
    std::wstring modulePath;
    std::string inputPath, referencePath, outputPath, editorBmpPath;
    int blockSize = 512;
    // Keyed by parameter id, so when --set repeats an id the last value wins, and the order on the
    // command line is not kept.
    std::map<std::string, double> settings;
};

bool parseOptions (int argc, wchar_t** argv, Options& options)
{
    auto toUtf8 = [] (const wchar_t* text)
    {
        std::string result;
        for (; *text != 0; ++text)
            result.push_back (static_cast<char> (*text));
        return result;
    };

    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = toUtf8 (argv[i]);
        // An option in last place has no value and falls through to the positional arguments.
        // Three paths followed by a bare --block make four of them, and the count at the end then
        // refuses the command line.
        const bool hasValue = i + 1 < argc;
        if (argument == "--block" && hasValue)
            options.blockSize = std::atoi (toUtf8 (argv[++i]).c_str());
        else if (argument == "--output" && hasValue)
            options.outputPath = toUtf8 (argv[++i]);
        else if (argument == "--editor-bmp" && hasValue)
            options.editorBmpPath = toUtf8 (argv[++i]);
        else if (argument == "--set" && hasValue)
        {
            const auto setting = toUtf8 (argv[++i]);
            const auto equals = setting.find ('=');
            if (equals == std::string::npos)
                return false;
            // Splits at the first equals sign: "output=-6" stores -6 under "output". Text that
            // does not start with a number is read as 0 by atof.
            options.settings[setting.substr (0, equals)] = std::atof (setting.substr (equals + 1).c_str());
        }
        else if (positional.empty())
        {
            // The module path is kept as the original wide text for LoadLibraryW; its narrow copy
            // just takes the first place in the list, so that the count of three still works.
            options.modulePath = argv[i];
            positional.push_back (argument);
        }
        else
            positional.push_back (argument);
    }

    // atoi gives 0 for text that is not a number, so such a block size is refused here together
    // with zero and negative ones. The block size is also the step of the processing loop, which
    // would not advance with 0.
    if (positional.size() != 3 || options.blockSize <= 0)
        return false;
    options.inputPath = positional[1];
    options.referencePath = positional[2];
    return true;
}

// ---- the probe ----------------------------------------------------------------------------------
class Probe
{
public:
    // Both arguments are kept as references and must outlive the probe.
    Probe (const Options& o, ProbeChecks& c) : options (o), checks (c) {}

    void run()
    {
        // Without a usable factory there is nothing to examine, so the run ends here. After this
        // point unloadModule() is reached whether or not the stages in between succeed.
        if (! loadModule())
            return;
        if (readFactory() && createInstances())
        {
            checkBusesParametersAndPrograms();
            // The state is checked only when processAudio() returns true, which requires the
            // output to match the reference. The editor check does not depend on that result.
            if (processAudio())
                checkState();
            checkEditor();
            destroyInstances();
        }
        unloadModule();
    }

private:
    using EntryFunction = bool (*)();
    using FactoryFunction = IPluginFactory* (PLUGIN_API*) ();

    const Options& options;
    ProbeChecks& checks;
    HMODULE module = nullptr;
    Owned<IPluginFactory> factory;
    // Filled by readFactory() from the factory's class list and used by createInstances().
    TUID componentClass {}, controllerClass {};
    // Declared before the component and the controller and so destroyed after them, because both
    // receive its address in initialize().
    ProbeHostApplication hostApplication;
    Owned<Vst::IComponent> component;
    Owned<Vst::IEditController> controller;
    Owned<Vst::IConnectionPoint> componentConnection, controllerConnection;
    // Maps the ids of knownParameters to the controller's own IDs. It is filled while the
    // parameters are listed, so that step has to come before processAudio() and checkState(),
    // which look IDs up here.
    std::map<std::string, Vst::ParamID> parameterIds;

    bool loadModule()
    {
        module = LoadLibraryW (options.modulePath.c_str());
        if (! checks.check (module != nullptr, "module loads", "error " + std::to_string (GetLastError())))
            return false;

        auto initDll = reinterpret_cast<EntryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
        auto getFactory = reinterpret_cast<FactoryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));
        checks.check (GetProcAddress (module, "ExitDll") != nullptr, "ExitDll is exported");
        if (! checks.check (initDll != nullptr && getFactory != nullptr, "InitDll and GetPluginFactory are exported"))
            return false;
        // InitDll sets the module up, so it has to succeed before the factory is requested.
        if (! checks.check (initDll(), "InitDll succeeds"))
            return false;

        // The returned pointer already carries a reference for the caller, so it is stored without
        // addRef() and released in unloadModule().
        factory.object = getFactory();
        return checks.check (static_cast<bool> (factory), "GetPluginFactory returns a factory");
    }

    bool readFactory()
    {
        PFactoryInfo factoryInfo;
        checks.check (factory->getFactoryInfo (&factoryInfo) == kResultOk, "factory information is readable");
        checks.expectText (factoryInfo.vendor, expectedVendor, "factory vendor");
        checks.expectText (factoryInfo.url, "", "factory website");
        checks.expectText (factoryInfo.email, "", "factory e-mail");
        // The flags are compared as a whole, so an additional flag fails the check just as a
        // missing one does.
        checks.check (factoryInfo.flags == PFactoryInfo::kUnicode, "factory flags are Unicode only",
                      std::to_string (factoryInfo.flags));

        // The basic class information has no vendor, version or sub-categories; the second
        // interface is needed for the comparisons in the loop below.
        Owned<IPluginFactory2> factory2;
        if (! checks.check (query (factory.object, factory2), "factory offers IPluginFactory2"))
            return false;

        // The framework's VST3 client of this version has no plug-in compatibility class.
        const int32 numClasses = factory->countClasses();
        checks.check (numClasses == 2, "factory offers the component and the controller", std::to_string (numClasses) + " classes");

        // An expected identifier is made of two fixed words followed by the packed manufacturer
        // and plug-in codes. The component and the controller differ in the second word alone.
        const FUID componentId (componentIdWords[0], componentIdWords[1], fourCharCode (manufacturerCode), fourCharCode (pluginCode));
        const FUID controllerId (controllerIdWords[0], controllerIdWords[1], fourCharCode (manufacturerCode), fourCharCode (pluginCode));
        bool foundComponent = false, foundController = false;

        for (int32 i = 0; i < numClasses; ++i)
        {
            PClassInfo2 info;
            // An unreadable class is skipped and the loop goes on. If it was one of the two that
            // are needed, the final check fails.
            if (! checks.check (factory2->getClassInfo2 (i, &info) == kResultOk, "class " + std::to_string (i) + " is readable"))
                continue;

            const auto classId = FUID::fromTUID (info.cid);
            const std::string category = info.category;
            // Both classes are expected to have the same name, so the category in front tells
            // their report lines apart.
            const std::string prefix = category + ": ";
            checks.expectText (info.name, expectedName, prefix + "name");
            checks.expectText (info.vendor, expectedVendor, prefix + "vendor");
            checks.expectText (info.version, expectedVersion, prefix + "version");
            checks.expectText (info.sdkVersion, expectedSdkVersion, prefix + "SDK version");
            checks.expectText (info.subCategories, "Fx", prefix + "sub-categories");
            checks.check (info.cardinality == PClassInfo::kManyInstances, prefix + "many instances");
            checks.check (info.classFlags == 0, prefix + "no class flags", std::to_string (info.classFlags));

            if (category == kVstAudioEffectClass)
            {
                foundComponent = checks.check (classId == componentId, prefix + "class identifier", describe (classId));
                // The identifier is stored even if it differs from the expected one. The found
                // flag then stays false, readFactory() returns false and no instance is created
                // from it.
                classId.toTUID (componentClass);
            }
            else if (category == kVstComponentControllerClass)
            {
                foundController = checks.check (classId == controllerId, prefix + "class identifier", describe (classId));
                classId.toTUID (controllerClass);
            }
            else
                checks.check (false, "unexpected class category", category);
        }
        return checks.check (foundComponent && foundController, "component and controller classes found");
    }

    bool createInstances()
    {
        // The result code is tested first and the pointer second, so the pointer is looked at
        // after the call has filled it.
        if (! checks.check (factory->createInstance (componentClass, Vst::IComponent::iid, component.out()) == kResultOk
                                && component,
                            "component is created"))
            return false;
        checks.check (component->initialize (&hostApplication) == kResultOk, "component initialises");

        // A host finds the controller through the identifier that the component reports, so it has
        // to be the same class that the factory listed.
        TUID controllerFromComponent {};
        checks.check (component->getControllerClassId (controllerFromComponent) == kResultOk
                          && FUID::fromTUID (controllerFromComponent) == FUID::fromTUID (controllerClass),
                      "component names the controller class");

        if (! checks.check (factory->createInstance (controllerClass, Vst::IEditController::iid, controller.out()) == kResultOk
                                && controller,
                            "controller is created"))
            return false;
        checks.check (controller->initialize (&hostApplication) == kResultOk, "controller initialises");

        if (checks.check (query (component.object, componentConnection) && query (controller.object, controllerConnection),
                          "component and controller are connection points"))
        {
            // connect() tells one side about the other, so it takes two calls to link them in both
            // directions.
            checks.check (controllerConnection->connect (componentConnection.object) == kResultOk
                              && componentConnection->connect (controllerConnection.object) == kResultOk,
                          "component and controller connect");
        }
        // Trouble with the connection is counted as a failure but does not end the run, since both
        // instances exist and can still be examined.
        return true;
    }

    void checkBusesParametersAndPrograms()
    {
        checks.check (component->getBusCount (Vst::kAudio, Vst::kInput) == 1
                          && component->getBusCount (Vst::kAudio, Vst::kOutput) == 1,
                      "one audio input bus and one audio output bus");
        checks.check (component->getBusCount (Vst::kEvent, Vst::kInput) == 0
                          && component->getBusCount (Vst::kEvent, Vst::kOutput) == 0,
                      "no event buses");
        Vst::BusInfo input, output;
        component->getBusInfo (Vst::kAudio, Vst::kInput, 0, input);
        component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, output);
        checks.check (input.channelCount == 2 && output.channelCount == 2, "buses are stereo");
        checks.check (narrow (input.name) == "Input" && narrow (output.name) == "Output", "bus names",
                      narrow (input.name) + ", " + narrow (output.name));

        const int32 numParameters = controller->getParameterCount();
        const int32 numKnown = static_cast<int32> (std::size (knownParameters));
        checks.check (numParameters == numKnown + 1, "ten parameters and Bypass", std::to_string (numParameters) + " parameters");

        std::string titles;
        // Starts as false when the count is wrong, so matching titles cannot hide a missing or
        // additional parameter.
        bool inOrder = numParameters == numKnown + 1;
        for (int32 i = 0; i < numParameters; ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            const auto title = narrow (info.title);
            titles += (i > 0 ? ", " : "") + title;

            if (i < numKnown)
            {
                inOrder = inOrder && title == knownParameters[i].title;
                // The ID is tied to the position and is stored even if the title differs, so a
                // wrong title shows up as a failed order check while settings can still be
                // applied.
                parameterIds[knownParameters[i].id] = info.id;
                if (std::string (knownParameters[i].id) == "output")
                    checks.expectText (narrow (info.units), "dB", "Output's unit");
            }
            else
            {
                // With the expected eleven parameters this branch runs once, for index 10.
                inOrder = inOrder && title == "Bypass";
                checks.check ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, "Bypass is the host's bypass switch");
            }
        }
        checks.check (inOrder, "parameters in host order", titles);

        Owned<Vst::IUnitInfo> units;
        if (checks.check (query (controller.object, units), "controller offers unit information"))
        {
            Vst::ProgramListInfo list {};
            // The list is read only if there is exactly one. Otherwise it stays zeroed, and
            // oneList makes both checks below fail without asking for a program name.
            const bool oneList = units->getProgramListCount() == 1 && units->getProgramListInfo (0, list) == kResultOk;
            checks.check (oneList && narrow (list.name) == "Factory Presets" && list.programCount == 1,
                          "one program list \"Factory Presets\" with one program", narrow (list.name));
            Vst::String128 programName {};
            checks.check (oneList && units->getProgramName (list.id, 0, programName) == kResultOk && narrow (programName).empty(),
                          "the program has an empty name", narrow (programName));
        }
    }

    bool processAudio()
    {
        WavData input, reference;
        std::string error;
        if (! checks.check (readWavFile (options.inputPath, input, error) && readWavFile (options.referencePath, reference, error),
                            "input and reference files are readable", error))
            return false;
        // The comparison at the end reads both files with the same channel and frame numbers, so a
        // different length or channel count has to stop here.
        if (! checks.check (input.channels.size() == 2 && input.sampleRate == sampleRateHz
                                && reference.channels.size() == 2 && reference.numFrames() == input.numFrames(),
                            "input and reference are stereo at 48 kHz and of equal length"))
            return false;

        Owned<Vst::IAudioProcessor> processor;
        if (! checks.check (query (component.object, processor), "component is an audio processor"))
            return false;

        Vst::SpeakerArrangement stereoIn = Vst::SpeakerArr::kStereo, stereoOut = Vst::SpeakerArr::kStereo;
        checks.check (processor->setBusArrangements (&stereoIn, 1, &stereoOut, 1) == kResultTrue, "stereo in and out is accepted");
        checks.check (processor->canProcessSampleSize (Vst::kSample32) == kResultTrue, "32-bit float processing");
        checks.check (processor->getLatencySamples() == 0, "no latency");

        // The block size is announced as the maximum: no later process() call has more samples,
        // and the last one may have fewer. This setup belongs before setActive (true).
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, options.blockSize, sampleRateHz };
        checks.check (processor->setupProcessing (setup) == kResultOk, "processing set up at 48 kHz");
        // The buses are switched on explicitly while the component is still inactive.
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

        // The settings go in as a host's edits before playback, and again as the first block's
        // parameter changes, as a host sends its automation.
        ProbeParameterChanges firstBlockChanges, noChanges, outputChanges;
        bool allKnown = true;
        for (const auto& [id, value] : options.settings)
        {
            const KnownParameter* known = nullptr;
            for (const auto& parameter : knownParameters)
                if (id == parameter.id)
                    known = &parameter;
            // An unknown id does not stop the loop: the other settings are still applied, and a
            // single check afterwards reports the problem.
            if (known == nullptr || parameterIds.count (id) == 0)
            {
                allKnown = false;
                continue;
            }
            // Maps the real range to 0 to 1. For Output, which runs from -18 to 12, a setting of
            // -3 gives (-3 + 18) / 30 = 0.5.
            const auto normalised = (value - known->minimum) / (known->maximum - known->minimum);
            controller->setParamNormalized (parameterIds[id], normalised);
            firstBlockChanges.set (parameterIds[id], normalised);
        }
        checks.check (allKnown, "every setting names a parameter");

        if (! checks.check (component->setActive (true) == kResultOk, "component activates"))
            return false;
        checks.check (processor->setProcessing (true) == kResultOk, "processing starts");

        const size_t numFrames = input.numFrames();
        // The whole result is allocated before the loop, so the blocks can be written straight to
        // their final place and the pointers stay valid throughout.
        WavData output { sampleRateHz, { std::vector<float> (numFrames), std::vector<float> (numFrames) } };
        std::vector<float> inLeft (static_cast<size_t> (options.blockSize)), inRight (inLeft.size());
        bool allProcessed = true;

        for (size_t start = 0; start < numFrames; start += static_cast<size_t> (options.blockSize))
        {
            // The last block takes what is left: 1000 frames in blocks of 512 give one of 512 and
            // one of 488.
            const auto count = std::min (static_cast<size_t> (options.blockSize), numFrames - start);
            std::copy_n (input.channels[0].begin() + static_cast<std::ptrdiff_t> (start), count, inLeft.begin());
            std::copy_n (input.channels[1].begin() + static_cast<std::ptrdiff_t> (start), count, inRight.begin());
            // The plug-in reads from block buffers that hold a copy of the input, while its output
            // pointers lead into the result at this block's first frame. After process() nothing
            // has to be copied back.
            float* inputs[] = { inLeft.data(), inRight.data() };
            float* outputs[] = { output.channels[0].data() + start, output.channels[1].data() + start };

            Vst::AudioBusBuffers inBus, outBus;
            inBus.numChannels = outBus.numChannels = 2;
            inBus.channelBuffers32 = inputs;
            outBus.channelBuffers32 = outputs;

            Vst::ProcessContext context {};
            context.sampleRate = sampleRateHz;
            context.projectTimeSamples = static_cast<Vst::TSamples> (start);
            // Transport stopped: the framework then takes a host's edits between blocks directly.
            context.state = 0;

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = static_cast<int32> (count);
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            // The settings travel with the block that starts at frame 0; later blocks get an empty
            // list, so nothing is applied twice.
            data.inputParameterChanges = start == 0 ? &firstBlockChanges : &noChanges;
            data.outputParameterChanges = &outputChanges;
            data.processContext = &context;
            // process() stands on the left of the && so that it still runs for the blocks after a
            // failed one.
            allProcessed = processor->process (data) == kResultOk && allProcessed;
            // The plug-in may have added queues during the block. Emptying the list gives the next
            // block a fresh start and keeps old queues from using up the 256 places.
            outputChanges.clear();
        }
        checks.check (allProcessed, "every block is processed");
        // Stopping mirrors the start: processing ends first, then the component is deactivated.
        checks.check (processor->setProcessing (false) == kResultOk, "processing stops");
        checks.check (component->setActive (false) == kResultOk, "component deactivates");

        // Written before the comparison, so the rendering can be listened to when the match fails.
        if (! options.outputPath.empty())
            writeWavFile (options.outputPath, output);

        double differenceSquares = 0.0, referenceSquares = 0.0, outputSquares = 0.0;
        bool finite = true;
        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < numFrames; ++i)
            {
                const double produced = output.channels[channel][i], expected = reference.channels[channel][i];
                // One NaN or infinite sample turns this false for good, which fails the output
                // check whatever the level comes out as.
                finite = finite && std::isfinite (produced);
                differenceSquares += (produced - expected) * (produced - expected);
                referenceSquares += expected * expected;
                outputSquares += produced * produced;
            }

        const auto samples = static_cast<double> (2 * numFrames);
        // The small constant keeps the logarithm defined for an all-zero output, which then reads
        // 10 * log10 (1e-30) = -300 dB and fails the check against -40 dB.
        const auto outputRmsDb = 10.0 * std::log10 (outputSquares / samples + 1e-30);
        // Both sums cover the same number of samples, so their ratio needs no division by it. A
        // difference with one millionth of the reference's energy gives 10 * log10 (1e-6) = -60
        // dB, just within the limit. If both sums are zero, the constants make the ratio 1, which
        // is 0 dB and fails.
        const auto differenceDb = 10.0 * std::log10 ((differenceSquares + 1e-30) / (referenceSquares + 1e-30));
        checks.check (finite && outputRmsDb > -40.0, "output is finite and not silent", std::to_string (outputRmsDb) + " dB RMS");
        return checks.check (differenceDb <= maxDifferenceDb, "output matches the Linux rendering",
                             "difference " + std::to_string (differenceDb) + " dB relative to the reference RMS");
    }

    void checkState()
    {
        MemoryStream saved;
        if (! checks.check (component->getState (&saved) == kResultOk, "component state is saved"))
            return;
        // The saved bytes are kept as a string because the stream is read again later and both
        // comparisons below need the original content.
        const auto savedText = streamText (saved);
        checks.check (savedText.compare (0, 4, "VC2!") == 0, "state starts with the framework's XML block");
        checks.check (savedText.find ("<Lowkraft") != std::string::npos && savedText.find ("id=\"killTrench\"") != std::string::npos,
                      "state holds the parameter tree");

        // Change a parameter as an edit before playback, then restore the saved state.
        const auto mixId = parameterIds["mix"];
        const auto savedMix = controller->getParamNormalized (mixId);
        // Picks a value at least 0.25 away from the saved one: 0.8 changes to 0.25, and 0.5
        // changes to 0.75. A fixed value could happen to equal the saved one, and the state would
        // not change.
        const auto changedMix = savedMix > 0.5 ? 0.25 : 0.75;
        controller->setParamNormalized (mixId, changedMix);
        MemoryStream changed;
        // The edit was made on the controller but the state is taken from the component, so the
        // check passes only if the change has crossed from one to the other.
        component->getState (&changed);
        checks.check (streamText (changed) != savedText, "a parameter change shows in the state");

        // Saving left the stream's position at its end, so it has to go back to the start before
        // setState() can read it. The same holds for setComponentState() below, as setState() has
        // moved the position again.
        saved.seek (0, IBStream::kIBSeekSet, nullptr);
        checks.check (component->setState (&saved) == kResultOk, "component state is restored");
        // The controller reads the restored values from the processor; the framework's version
        // answers kNotImplemented here all the same, so only its values are checked.
        saved.seek (0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState (&saved);
        // Compared with a small tolerance, because the value may have been converted on its way
        // through the state.
        checks.check (std::abs (controller->getParamNormalized (mixId) - savedMix) < 1e-6, "controller shows the restored Mix",
                      std::to_string (controller->getParamNormalized (mixId)));

        MemoryStream again;
        component->getState (&again);
        // Shows that saving and restoring lose nothing: the bytes must be equal, not just the Mix
        // value.
        checks.check (streamText (again) == savedText, "state saved after the restore equals the restored one");
    }

    void checkEditor()
    {
        Owned<IPlugView> view;
        // createView() returns a reference that belongs to the caller, so it is stored without
        // addRef().
        view.object = controller->createView (Vst::ViewType::kEditor);
        if (! checks.check (static_cast<bool> (view), "controller creates the editor view"))
            return;
        checks.check (view->isPlatformTypeSupported (kPlatformTypeHWND) == kResultTrue, "editor view supports HWND");

        ViewRect size;
        // The size is asked for before attaching, because the window is created to fit it.
        view->getSize (&size);
        checks.check (size.getWidth() > 0 && size.getHeight() > 0, "editor has a size",
                      std::to_string (size.getWidth()) + " x " + std::to_string (size.getHeight()));

        // The view gets a pointer to this local object, so the frame has to be taken away again
        // before the function returns.
        ProbePlugFrame frame;
        view->setFrame (&frame);
        {
            // The window has its own scope: the view is removed while its parent still exists, and
            // the window is gone before the view is released.
            EditorWindow window (size.getWidth(), size.getHeight(), L"Lowkraft editor (probe)");
            const auto attached = view->attached (window.getHandle(), kPlatformTypeHWND);
            checks.check (attached == kResultOk, "editor attaches to a window", hexResult (attached));
            // A busy machine may take a while over the first paint: look again until it shows.
            int colours = 0;
            // Ends at the first capture with more than 16 colours, or after 20000 / 500 = 40
            // attempts. waitedMs adds up the pumping time alone, so the real wait is longer by the
            // time the captures take.
            for (int waitedMs = 0; waitedMs < maxPaintWaitMs && colours <= minDrawnColours; waitedMs += paintPollMs)
            {
                EditorWindow::pumpMessages (paintPollMs);
                colours = window.captureDistinctColours ({});
            }
            checks.check (window.countChildWindows() > 0, "editor puts its window inside the host's");
            // The polls above save no picture, so this capture writes the file if a path was
            // given. Its count replaces the polled one in the check below.
            colours = window.captureDistinctColours (options.editorBmpPath);
            checks.check (colours > minDrawnColours, "editor window is drawn", std::to_string (colours) + " distinct colours");
            checks.check (view->removed() == kResultOk, "editor detaches");
            // Lets messages left over from the removal run while the parent window still exists.
            EditorWindow::pumpMessages (200);
        }
        view->setFrame (nullptr);
        // Released here and not at the end of the function, so that the pump below can deliver
        // what the view's destruction leaves in the queue.
        view.reset();
        EditorWindow::pumpMessages (200);
    }

    void destroyInstances()
    {
        // Takes things down in the reverse order of createInstances(): disconnect both directions,
        // drop the connection references, terminate, then release. If the connection points were
        // not found, there is nothing to disconnect.
        if (componentConnection && controllerConnection)
        {
            componentConnection->disconnect (controllerConnection.object);
            controllerConnection->disconnect (componentConnection.object);
        }
        componentConnection.reset();
        controllerConnection.reset();
        checks.check (controller->terminate() == kResultOk && component->terminate() == kResultOk,
                      "controller and component terminate");
        // The last references go after terminate(), and before unloadModule() runs, since the code
        // behind these objects is inside the module.
        controller.reset();
        component.reset();
    }

    void unloadModule()
    {
        // The factory's release() is code of the module too, so it has to be called before ExitDll
        // and FreeLibrary.
        factory.reset();
        // Looked up again because loadModule() checked the export without keeping the pointer. If
        // it is missing, the check fails and nothing is called.
        auto exitDll = reinterpret_cast<EntryFunction> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
        checks.check (exitDll != nullptr && exitDll(), "ExitDll succeeds");
        checks.check (FreeLibrary (module) != 0, "module unloads");
        module = nullptr;
    }
};
} // namespace

int wmain (int argc, wchar_t** argv)
{
    Options options;
    if (! parseOptions (argc, argv, options))
    {
        std::fprintf (stderr, "usage: lowkraft-vst3-probe MODULE INPUT.wav REFERENCE.wav [--block N] [--set ID=VALUE]... "
                              "[--output OUT.wav] [--editor-bmp EDITOR.bmp]\n");
        // Exit code 2 stands for a wrong command line; 0 and 1 come from printTotals().
        return 2;
    }

    ProbeChecks checks;
    // The probe is a temporary object, so its members are destroyed at the end of this statement,
    // before the totals are printed.
    Probe (options, checks).run();
    return checks.printTotals();
}
