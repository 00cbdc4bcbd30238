// The plug-in module's VST3 factory and program list, read through the raw VST3 interfaces: the
// entry points, class identifiers and categories that hosts store projects against.
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <array>

namespace
{
using Steinberg::kResultOk;

// A TUID parameter decays to a pointer, so comparing two of them would compare addresses. The copy
// into an array lets EXPECT_EQ compare all 16 bytes and print them on failure.
std::array<unsigned char, 16> bytesOf (const Steinberg::TUID id)
{
    std::array<unsigned char, 16> bytes {};
    std::memcpy (bytes.data(), id, 16);
    return bytes;
}

/** A class identifier as four 32-bit words, in the byte order of a non-COM platform. */
std::array<unsigned char, 16> classId (uint32_t w1, uint32_t w2, const char* code1, const char* code2)
{
    std::array<unsigned char, 16> bytes {};
    // The words go in with their highest byte first: 0xABCDEF01 is shifted by 24, 16, 8 and 0 bits
    // and gives AB CD EF 01. The two codes are copied as their four characters, so each must have
    // at least four.
    for (int i = 0; i < 4; ++i)
    {
        bytes[(size_t) i] = (unsigned char) (w1 >> (24 - 8 * i));
        bytes[(size_t) (4 + i)] = (unsigned char) (w2 >> (24 - 8 * i));
        bytes[(size_t) (8 + i)] = (unsigned char) code1[i];
        bytes[(size_t) (12 + i)] = (unsigned char) code2[i];
    }
    return bytes;
}

// The text must end with a zero within its 128 units, since the length is found by looking for it.
juce::String toString (const Steinberg::Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// Loads the module anew for each test and takes it through a host's order of calls: open,
// ModuleEntry, GetPluginFactory, then release of the factory, ModuleExit and close. A failed
// assertion in SetUp skips the test body but not TearDown, so TearDown checks what was reached.
class Module : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (library.open (LOWKRAFT_VST3_MODULE));
        auto entry = reinterpret_cast<bool (*) (void*)> (library.getFunction ("ModuleEntry"));
        // Kept in a member, unlike the other two entry points, because TearDown calls it.
        exit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit"));
        auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (library.getFunction ("GetPluginFactory"));
        ASSERT_NE (entry, nullptr);
        ASSERT_NE (exit, nullptr);
        ASSERT_NE (getFactory, nullptr);
        // The module gets its own library handle, and must be initialised before the factory is
        // asked for.
        ASSERT_TRUE (entry (library.getNativeHandle()));
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        // The factory's code lives in the library, so the reference has to go before the module
        // exits and is unloaded.
        if (factory != nullptr)
            factory->release();
        if (exit != nullptr)
        {
            EXPECT_TRUE (exit());
        }
        library.close();
    }

    // Declared first, so that it is built before the other members and destroyed after them.
    juce::ScopedJuceInitialiser_GUI framework;
    juce::DynamicLibrary library;
    bool (*exit)() = nullptr;
    // Holds the one reference that GetPluginFactory handed out.
    Steinberg::IPluginFactory* factory = nullptr;
};
} // namespace

// Reads the factory's own record and then, through IPluginFactory2, the extended record of each
// class, and compares them with literals. A changed identifier, name or category fails here.
TEST_F (Module, FactoryNamesTheMakerAndOffersComponentAndController)
{
    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Quillfen Audio");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    // The query adds a reference of its own, given back at the end of the test.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    struct Expected
    {
        const char* category;
        std::array<unsigned char, 16> id;
    };
    // In the factory's index order, which the next test also relies on to create the component
    // from class 0 and the controller from class 1. The two identifiers differ only in their
    // second word.
    const Expected expected[] = {
        { "Audio Module Class", classId (0xABCDEF01, 0x9182FAEB, "Qlfn", "Lwkf") },
        { "Component Controller Class", classId (0xABCDEF01, 0x1234ABCD, "Qlfn", "Lwkf") },
    };

    // Fatal, because the loop below reads exactly two entries.
    ASSERT_EQ (factory->countClasses(), 2);
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 classInfo {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &classInfo), kResultOk);
        SCOPED_TRACE (classInfo.category);
        EXPECT_STREQ (classInfo.category, expected[i].category);
        EXPECT_EQ (bytesOf (classInfo.cid), expected[i].id);
        EXPECT_STREQ (classInfo.name, "Lowkraft");
        EXPECT_STREQ (classInfo.vendor, "Quillfen Audio");
        EXPECT_STREQ (classInfo.version, "0.9.1");
        EXPECT_STREQ (classInfo.subCategories, "Fx");
        EXPECT_STREQ (classInfo.sdkVersion, "VST 3.7.2");
        EXPECT_EQ (classInfo.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (classInfo.classFlags, 0u);
    }
    factory2->release();
}

// Creates both halves, connects them and reads the controller's unit, program list and parameters.
// Steps that hand out a pointer or an identifier are fatal assertions, as later lines use the
// result.
TEST_F (Module, RootUnitHoldsOneProgramListWithOneUnnamedProgram)
{
    Steinberg::PClassInfo componentInfo {}, controllerInfo {};
    ASSERT_EQ (factory->getClassInfo (0, &componentInfo), kResultOk);
    ASSERT_EQ (factory->getClassInfo (1, &controllerInfo), kResultOk);

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    ASSERT_EQ (factory->createInstance (componentInfo.cid, Steinberg::Vst::IComponent::iid,
                                        reinterpret_cast<void**> (&component)), kResultOk);
    ASSERT_EQ (factory->createInstance (controllerInfo.cid, Steinberg::Vst::IEditController::iid,
                                        reinterpret_cast<void**> (&controller)), kResultOk);
    // Both halves are initialised before they are connected or asked about units; null means that
    // no host context is given.
    ASSERT_EQ (component->initialize (nullptr), kResultOk);
    ASSERT_EQ (controller->initialize (nullptr), kResultOk);

    // Connect the two halves as a host does, so that the controller knows the processor.
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint)), kResultOk);
    ASSERT_EQ (controller->queryInterface (Steinberg::Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint)), kResultOk);
    // Each side is told only of its own peer, so the link has to be made in both directions, and
    // is undone in both below.
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (controller->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)), kResultOk);

    Steinberg::Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
    EXPECT_EQ (toString (root.name), "Root Unit");

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (toString (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);
    // Ties the list to the root unit: the same identifier has to appear in both records.
    EXPECT_EQ (root.programListId, list.id);

    Steinberg::Vst::String128 programName {};
    // The call has to succeed and still leave the name empty; a failed call would not count as an
    // unnamed program.
    ASSERT_EQ (units->getProgramName (list.id, 0, programName), kResultOk);
    EXPECT_TRUE (toString (programName).isEmpty());

    // No program-change parameter: the ten parameters and the bypass switch.
    EXPECT_EQ (controller->getParameterCount(), 11);
    for (int i = 0; i < controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo parameter {};
        ASSERT_EQ (controller->getParameterInfo (i, parameter), kResultOk);
        EXPECT_EQ (parameter.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange, 0) << i;
    }

    // Undoes the set-up in reverse: the extra interfaces and the connection go first, then both
    // halves are terminated, and only then are the last references released.
    units->release();
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
}
