/*
 * Checks the text that names the followed note and the sub's frequency, from the bare functions up
 * to a running processor. noteName turns a pitch into a name, textFor joins it to the sub's
 * frequency, and update() takes the model's current reading and repaints when the shown text
 * differs. The early tests use fixed readings, through a stub model where a component is needed;
 * the last plays sine blocks into a real processor and reads the same pair back. In that pair, a
 * followed pitch of 0 with a sub above 0 means a fixed sub, and two zeros mean no text.
 */
#include "displays/SubNoteReadout.h"
#include "processor/LowkraftAudioProcessor.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Goes through CharPointer_UTF8 because a juce::String made from a plain char pointer expects
// ASCII.
const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));

/** A model whose reading the test sets; everything else is never asked for. */
struct ReadingOnly : public EditorModel
{
    // Throws, so that a readout that starts to ask for more than the note fails its test at once.
    // The noexcept overrides below return plain values instead, since a throw from them would end
    // the process.
    juce::AudioProcessorValueTreeState& getParameterTree() override { throw std::logic_error ("unused"); }
    PresetManager& getPresetManager() override { throw std::logic_error ("unused"); }
    const MeterValues& getRmsDb (bool) const override { throw std::logic_error ("unused"); }
    const MeterValues& getPeakDb (bool) const override { throw std::logic_error ("unused"); }
    AnalysisRing& getAnalysisRing() override { throw std::logic_error ("unused"); }
    double getAnalysisSampleRate() const noexcept override { return 0.0; }
    void setPitchTracking (PitchTracking) override {}
    PitchTracking getPitchTracking() const noexcept override { return PitchTracking::precise; }
    void setListeningToAdded (bool) noexcept override {}
    bool isListeningToAdded() const noexcept override { return false; }
    SubNote getSubNote() const noexcept override { return note; }

    SubNote note;
};

/** Counts the repaints that a component asks of its window. */
struct RepaintCounter : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // The comma operator counts first and then returns true; whole and partial repaints go into
    // the same count.
    bool invalidateAll() override { return ++count, true; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++count, true; }
    void releaseResources() override {}
    int count = 0;
};
} // namespace

TEST (SubNoteReadout, NamesTheNearestNote)
{
    const struct
    {
        // The border between two names lies half a semitone up, in ratio: E2 at 82.41 Hz times
        // 2^(1/24) is about 84.82 Hz, so 84.8 is still E2 and 85.0 already F2. Zero and negative
        // pitches have no name.
        float hz;
        const char* name;
    } cases[]{ { 440.0f, "A4" },  { 261.63f, "C4" }, { 82.41f, "E2" }, { 41.2f, "E1" },  { 55.0f, "A1" },
               { 58.27f, "A#1" }, { 30.87f, "B0" },  { 32.70f, "C1" }, { 16.35f, "C0" }, { 8.18f, "C-1" },
               { 84.8f, "E2" },   { 85.0f, "F2" },   { 0.0f, "" },     { -3.0f, "" } };
    for (const auto& c : cases)
        EXPECT_EQ (SubNoteReadout::noteName (c.hz), c.name) << c.hz;
    // NaN compares false with everything, so a plain "not above zero" test could miss it.
    EXPECT_EQ (SubNoteReadout::noteName (std::nanf ("")), "");
}

TEST (SubNoteReadout, ShowsTheFollowedNoteAndTheSubsFrequency)
{
    const struct
    {
        // The name comes from the first number and the hertz from the second, which need not be an
        // octave apart: 146.83 / 36.7075 is two octaves, and 41.2 over 28.0 is no whole octave at
        // all.
        EditorModel::SubNote note;
        juce::String text;
    } cases[]{
        { { 82.41f, 41.205f }, "E2 " + dot + " 41.2 Hz" },
        { { 146.83f, 36.7075f }, "D3 " + dot + " 36.7 Hz" },
        { { 41.2f, 28.0f }, "E1 " + dot + " 28.0 Hz" },
        { { 0.0f, 55.0f }, "FIXED " + dot + " 55.0 Hz" }, // Follow off
        { { 0.0f, 0.0f }, "" },                           // no pitch held
    };
    for (const auto& c : cases)
        EXPECT_EQ (SubNoteReadout::textFor (c.note), c.text) << c.note.followedPitchHz;
}

TEST (SubNoteReadout, RepaintsOnlyWhenWhatItShowsChanges)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ReadingOnly model;
    SubNoteReadout readout (model);
    // JUCE drops repaints of a hidden or empty component, so size and visibility come first. The
    // counter is attached after them and misses the repaints they cause.
    readout.setBounds (0, 0, 200, 16);
    readout.setVisible (true);
    auto* counter = new RepaintCounter();
    readout.setCachedComponentImage (counter); // owned by the readout
    EXPECT_EQ (readout.getText(), "");

    const struct
    {
        EditorModel::SubNote note;
        bool repaints;
    } steps[]{
        { { 0.0f, 0.0f }, false },      { { 82.41f, 41.205f }, true },
        { { 82.43f, 41.215f }, false }, // the same note and tenth of a hertz
        { { 82.6f, 41.3f }, true },     { { 87.31f, 43.65f }, true },
        { { 0.0f, 0.0f }, true },       { { 0.0f, 0.0f }, false },
    };
    for (const auto& step : steps)
    {
        model.note = step.note;
        // Only a rise is tested, so update() may ask for several repaints at one change. The first
        // step expects none because the readout starts out empty, as two zeros read.
        const int before = counter->count;
        readout.update();
        EXPECT_EQ (counter->count > before, step.repaints) << step.note.followedPitchHz;
        EXPECT_EQ (readout.getText(), SubNoteReadout::textFor (step.note));
    }
}

TEST (SubNoteReadout, TheProcessorReportsTheHeldNoteOncePerBlock)
{
    juce::ScopedJuceInitialiser_GUI framework;
    LowkraftAudioProcessor processor;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (processor.getSubNote().subFrequencyHz, 0.0f);

    // Plays one sine, or silence at 0 Hz, through both channels. The phase runs on the sample
    // index over all blocks, so block borders make no jump, and the buffer is refilled each time
    // because processBlock works in place.
    auto play = [&processor] (float frequencyHz, int blocks)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto phase = 2.0 * 3.141592653589793 * frequencyHz * (b * blockSize + i) / sampleRate;
                const auto x = frequencyHz > 0.0f ? static_cast<float> (0.5 * std::sin (phase)) : 0.0f;
                block.setSample (0, i, x);
                block.setSample (1, i, x);
            }
            processor.processBlock (block, midi);
        }
    };

    for (const auto tracking : { PitchTracking::precise, PitchTracking::classic })
    {
        SCOPED_TRACE (tracking == PitchTracking::precise ? "precise" : "classic");
        processor.setPitchTracking (tracking);
        // 100 blocks of 512 at 48 kHz are about 1.07 seconds. The 0.5 Hz tolerance stays well
        // inside E2. The silence that ends the first pass leaves the second mode no held pitch to
        // start from.
        play (82.41f, 100);
        EXPECT_NEAR (processor.getSubNote().followedPitchHz, 82.41f, 0.5f);
        EXPECT_NEAR (processor.getSubNote().subFrequencyHz, 41.2f, 0.25f);
        EXPECT_EQ (SubNoteReadout::noteName (processor.getSubNote().followedPitchHz), "E2");

        // Two seconds of silence let go of the pitch.
        play (0.0f, 200);
        EXPECT_EQ (processor.getSubNote().followedPitchHz, 0.0f);
        EXPECT_EQ (processor.getSubNote().subFrequencyHz, 0.0f);
    }

    // Follow off: the fixed sub, whatever plays.
    processor.apvts.getParameter ("follow")->setValueNotifyingHost (0.0f);
    play (82.41f, 20);
    EXPECT_EQ (processor.getSubNote().followedPitchHz, 0.0f);
    EXPECT_NEAR (processor.getSubNote().subFrequencyHz, 55.0f, 0.01f);
    EXPECT_EQ (SubNoteReadout::textFor (processor.getSubNote()), "FIXED " + dot + " 55.0 Hz");

    // Stopped by the host: nothing held.
    processor.releaseResources();
    // Even the fixed 55 Hz goes to 0 here, so the readout would be empty and not say FIXED.
    EXPECT_EQ (processor.getSubNote().subFrequencyHz, 0.0f);
}
