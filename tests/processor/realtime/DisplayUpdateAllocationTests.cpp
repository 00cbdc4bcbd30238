// The displays' share of the editor's timer tick allocates nothing: the mass display's update
// while silence flows, the meters' repaint requests while music plays. (While music plays, the
// transform library allocates and frees a scratch buffer in each of the display's transforms.)
#include "AllocationTracker.h"
#include "displays/MassDisplay.h"
#include "displays/SegmentMeter.h"
#include "processor/LowkraftAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (RealTime, DisplayUpdatesAllocateNothing)
{
    juce::ScopedJuceInitialiser_GUI framework;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512, samplesPerTick = 1600;

    LowkraftAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    MassDisplay display (processor);
    SegmentMeter inputMeter (processor, true), outputMeter (processor, false);
    juce::Component parent;
    for (juce::Component* child :
         { static_cast<juce::Component*> (&display), static_cast<juce::Component*> (&inputMeter),
           static_cast<juce::Component*> (&outputMeter) })
        parent.addAndMakeVisible (child);
    display.setBounds (0, 0, 960, 302);
    inputMeter.setBounds (0, 0, 106, 302);
    outputMeter.setBounds (0, 0, 106, 302);

    // Plucked notes from 41 Hz up, so that the levels, the bands and the layers keep moving.
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int sample = 0;
    const auto playTick = [&]
    {
        for (int done = 0; done < samplesPerTick; done += blockSize)
        {
            const auto count = juce::jmin (blockSize, samplesPerTick - done);
            block.setSize (2, count, false, false, true);
            for (int i = 0; i < count; ++i, ++sample)
            {
                const auto t = sample / sampleRate;
                const auto note = std::fmod (t, 0.5);
                const auto hz = 41.2 * std::pow (1.06, std::floor (t / 0.5));
                const auto value = static_cast<float> (0.5 * std::exp (-note * 4.0) *
                                                       std::sin (juce::MathConstants<double>::twoPi * hz * t));
                block.setSample (0, i, value);
                block.setSample (1, i, value);
            }
            processor.processBlock (block, midi);
        }
    };

    // Music: once the first analysis has made the layers and the meters have asked for their first
    // repaints, neither the display's updates (transforms included) nor the meters' requests
    // allocate.
    for (int tick = 0; tick < 10; ++tick)
    {
        playTick();
        display.update();
        inputMeter.repaintChangedParts();
        outputMeter.repaintChangedParts();
    }

    // One editor tick's display work, watched: adds to the changes seen and the allocations made.
    const auto watchedTick = [&] (int& changesSeen, int& allocations)
    {
        AllocationTracker::startWatchingThisThread();
        changesSeen += display.update() ? 1 : 0;
        inputMeter.repaintChangedParts();
        outputMeter.repaintChangedParts();
        allocations += AllocationTracker::stopWatching();
    };

    int changes = 0, calls = 0;
    for (int tick = 0; tick < 60; ++tick)
    {
        playTick();
        watchedTick (changes, calls);
    }
    EXPECT_EQ (calls, 0);
    EXPECT_GT (changes, 50) << "the display should have had something new to show";

    // Silence after the music: the history still holds music for half a second (transforms), then
    // only zeros (no transforms) while the bands decay.
    block.setSize (2, samplesPerTick / 4);
    block.clear();
    int silentCalls = 0, silentChanges = 0;
    for (int tick = 0; tick < 40; ++tick)
    {
        for (int i = 0; i < 4; ++i)
            processor.processBlock (block, midi);
        watchedTick (silentChanges, silentCalls);
    }
    EXPECT_EQ (silentCalls, 0);
    EXPECT_GT (silentChanges, 30) << "the bands should still be decaying";
}
