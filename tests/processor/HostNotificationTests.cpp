// The host hears of every change that its saved project holds beyond the parameters (the preset
// name, the tracking option), as a non-parameter state change, which hosts turn into the
// project's modified mark. A restore that the host itself made is not announced back to it.
#include "presets/PresetTestSupport.h"

#include <functional>

namespace
{
/** Counts the display updates that say that state outside the parameters changed. */
struct HostDisplayListener : juce::AudioProcessorListener
{
    // Holds the count for one action only, since the test sets it back to zero before every case.
    int nonParameterChanges = 0;

    // The base class declares this pure virtual, so it needs a body; parameter moves, such as
    // those a preset load may cause, stay out of the count.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // One callback can report several kinds of change at once, so only the flag decides: an
        // update without it adds 0, and two updates with it add 2.
        nonParameterChanges += details.nonParameterStateChanged ? 1 : 0;
    }
};

class HostNotificationTest : public PresetFixture
{
protected:
    // The base fixture is constructed first, so its processor already exists when the listener is
    // registered.
    HostNotificationTest() { processor->addListener (&listener); }
    // Runs before the listener member is destroyed, so the processor is never left with a dangling
    // pointer to it.
    ~HostNotificationTest() override { processor->removeListener (&listener); }

    HostDisplayListener listener;
};
} // namespace

TEST_F (HostNotificationTest, EveryChangeTheProjectHoldsOutsideTheParametersIsAnnounced)
{
    // Live/Club is there to be loaded later, Live/Spare to be renamed and deleted while another
    // preset is current.
    ASSERT_TRUE (presets.savePresetAs ("Live/Club", false).wasDone());
    ASSERT_TRUE (presets.savePresetAs ("Live/Spare", false).wasDone());
    const auto project = saveState();

    struct Case
    {
        const char* action;
        std::function<void (LowkraftAudioProcessor&)> run;
        bool announced;
    };
    // The order matters, because all cases share one processor and each starts from what the last
    // one left: Save as creates Live/Copy, the rename turns it into Live/Moved, and the later
    // delete needs that name.
    const Case cases[] = {
        { "tracking to Precise as it was", [] (auto& p) { p.setPitchTracking (PitchTracking::precise); }, false },
        { "tracking to Classic", [] (auto& p) { p.setPitchTracking (PitchTracking::classic); }, true },
        { "tracking to Classic again", [] (auto& p) { p.setPitchTracking (PitchTracking::classic); }, false },
        { "tracking to Precise", [] (auto& p) { p.setPitchTracking (PitchTracking::precise); }, true },
        { "a user preset loaded", [] (auto& p) { p.presetManager.loadPreset ("Live/Club"); }, true },
        { "a factory preset loaded", [] (auto& p) { p.presetManager.loadFactoryPreset ("Factory/03 Small Speaker"); }, true },
        { "INIT", [] (auto& p) { p.presetManager.loadDefaultPreset(); }, true },
        { "no such preset", [] (auto& p) { p.presetManager.loadPreset ("Nowhere"); }, false },
        { "Save as", [] (auto& p) { p.presetManager.savePresetAs ("Live/Copy", false); }, true },
        { "Save as refused", [] (auto& p) { p.presetManager.savePresetAs ("a:b", true); }, false },
        { "SAVE", [] (auto& p) { p.presetManager.saveCurrentPreset(); }, true },
        { "the current preset renamed", [] (auto& p) { p.presetManager.renamePreset ("Live/Copy", "Live/Moved"); }, true },
        { "another preset renamed", [] (auto& p) { p.presetManager.renamePreset ("Live/Spare", "Live/Other"); }, false },
        { "another preset deleted", [] (auto& p) { p.presetManager.deletePreset ("Live/Other"); }, false },
        { "the current preset deleted", [] (auto& p) { p.presetManager.deletePreset ("Live/Moved"); }, true },
        { "the host's own restore", [&project] (auto& p) { p.setStateInformation (project.getData(), (int) project.getSize()); }, false },
    };

    for (const auto& [action, run, announced] : cases)
    {
        listener.nonParameterChanges = 0;
        run (*processor);
        // An exact count, so an action that announces its change twice fails just like one that
        // stays silent.
        EXPECT_EQ (listener.nonParameterChanges, announced ? 1 : 0) << action;
    }
}
