// lowkraft-pitch-accuracy: runs sampled bass lines through the engine with only the sub on and
// counts the periods of the added sub tone that lie within 30 cents of the note's expected sub
// (the note's pitch halved and folded into 28 to 55 Hz as the sub oscillator folds it), from
// 80 ms after each note-on to its end (a period reaching over either end by its part inside),
// against the number of the expected sub's periods in that span; per instrument and overall,
// for both pitch trackers.
// It also measures how long the sub takes to reach a new note (from its onset to the first sub
// period within 30 cents, and from when its sample sounds to the first of three such periods in a
// row), listing the new notes the precise tracker took more than 80 ms to reach from when their
// sample sounds; which share of the sub's energy lies in periods more than 50 cents from the
// sounding note's sub, from each note's sound to its end with no grace (a wrong note heard, not a
// late one); what noise at -30 dBFS and silence add, and which pitch two-note chords get.
//
//     tools/pitch-accuracy/make-bass-lines.py /tmp/bass-lines
//     build/tools/pitch-accuracy/lowkraft-pitch-accuracy /tmp/bass-lines/manifest.txt
//
// With --require-precise OVERALL LINE it fails (exit code 1) when the precise tracker is in tune
// on less than OVERALL percent of all periods or LINE percent of any line's. With --reference
// FIGURES (written by tools/pitch-accuracy/reference-yinfft) it prints a reference detector's
// share of in-tune frames beside its own figures.

#include "engine/ImpactEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double settleSeconds = 0.08;
constexpr double toleranceCents = 30.0;
constexpr float audiblePeak = 1.0e-4f; // a period quieter than -80 dBFS is not a sub tone
constexpr double wrongNoteCents = 50.0;
constexpr int inTuneRun = 3; // periods in a row within the tolerance: the sub has reached the note

struct Note
{
    double startSeconds, endSeconds;
    double midiNote;                   // with a fraction where the playback is detuned
    double soundingDelaySeconds = 0.0; // from note-on until the note's sample sounds, where known
};

/** The sub the oscillator makes for a detected pitch: an octave down, folded below 55.01 Hz (at
    most twice), within 28 to 55 Hz. A detuned note folds as its nominal note does: an A2 played
    sharp still gets A2's sub, slightly sharp. */
double expectedSubHz (double midiNote)
{
    const double nominal = std::round (midiNote);
    double frequency = 440.0 * std::pow (2.0, (nominal - 69) / 12.0) * 0.5;
    for (int fold = 0; fold < 2 && frequency >= 55.01; ++fold)
        frequency *= 0.5;
    return std::clamp (frequency * std::pow (2.0, (midiNote - nominal) / 12.0), 28.0, 55.0);
}

EngineSettings subOnly (PitchTracking tracking)
{
    EngineSettings settings;
    settings.sub = 0.45f;
    settings.body = 0.0f;
    settings.bite = 0.0f;
    settings.movement = 0.0f; // no vibrato: every period is the tracked pitch's
    settings.monoLows = false;
    settings.follow = true;
    settings.drive = false;
    settings.killTrench = false;
    settings.mix = 1.0f;
    settings.outputDb = 0.0f;
    settings.pitchTracking = tracking;
    return settings;
}

/** The signal the engine adds to the left channel: output minus input. */
std::vector<float> addedSignal (const juce::AudioBuffer<float>& source, PitchTracking tracking)
{
    ImpactEngine engine;
    engine.prepare (sampleRate);
    const auto settings = subOnly (tracking);
    auto buffer = source;
    const int numSamples = buffer.getNumSamples();
    for (int start = 0; start < numSamples; start += blockSize)
    {
        float* const channels[]{ buffer.getWritePointer (0) + start, buffer.getWritePointer (1) + start };
        engine.process (channels, 2, std::min (blockSize, numSamples - start), settings);
    }

    std::vector<float> added ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        added[(size_t) i] = buffer.getSample (0, i) - source.getSample (0, i);
    return added;
}

struct Period
{
    double startSeconds, endSeconds, frequencyHz;
};

/** Periods between upward zero crossings (placed by linear interpolation) that reach audiblePeak. */
std::vector<Period> findPeriods (const std::vector<float>& signal)
{
    std::vector<Period> periods;
    double lastCrossing = -1.0;
    float peak = 0.0f;
    for (size_t i = 1; i < signal.size(); ++i)
    {
        peak = std::max (peak, std::abs (signal[i]));
        if (signal[i - 1] <= 0.0f && signal[i] > 0.0f)
        {
            const double crossing = (double) (i - 1) + signal[i - 1] / (double) (signal[i - 1] - signal[i]);
            if (lastCrossing >= 0.0 && peak >= audiblePeak)
                periods.push_back (
                    { lastCrossing / sampleRate, crossing / sampleRate, sampleRate / (crossing - lastCrossing) });
            lastCrossing = crossing;
            peak = 0.0f;
        }
    }
    return periods;
}

double centsBetween (double a, double b)
{
    return std::abs (1200.0 * std::log2 (a / b));
}

struct Tally
{
    double inTune = 0, measured = 0, expected = 0;

    void add (const Tally& other)
    {
        inTune += other.inTune;
        measured += other.measured;
        expected += other.expected;
    }
    /** In-tune periods over the larger of the measured and the expected number, so that a sub that
        falls silent during a note counts as missing, not as nothing. */
    double share() const { return inTune / std::max ({ measured, expected, 1.0 }); }
    double shareOfMeasured() const { return inTune / std::max (measured, 1.0); }
};

struct TimesToInTune
{
    std::vector<double> fromNoteOn, fromSounding;
    std::vector<double> runFromSounding; // to the first of inTuneRun periods in a row within the tolerance
    std::vector<bool> runNeverReached;   // no such run before the note ends (its time is then the note's length)
    std::vector<size_t> notes;           // the index of each one's note
};

/** A new note that the sub took longer than slowSeconds to reach, from when its sample sounds. */
struct SlowNote
{
    std::string line;
    double startSeconds, previousNote, note, fromNoteOn, fromSounding;
};
constexpr double slowSeconds = 0.08;

/** Seconds from the note-on of each note whose sub differs from the one before until the first sub
    period within the tolerance that starts after it (the note's length when there is none); and
    the same from when the note's sample starts to sound (some samples have a lead-in). */
TimesToInTune timesToInTune (const std::vector<Period>& periods, const std::vector<Note>& notes)
{
    TimesToInTune times;
    for (size_t n = 1; n < notes.size(); ++n)
    {
        const double expectedHz = expectedSubHz (notes[n].midiNote);
        if (centsBetween (expectedSubHz (notes[n - 1].midiNote), expectedHz) <= toleranceCents)
            continue;
        double time = notes[n].endSeconds - notes[n].startSeconds;
        for (const auto& period : periods)
            if (period.startSeconds >= notes[n].startSeconds && period.startSeconds < notes[n].endSeconds &&
                centsBetween (period.frequencyHz, expectedHz) <= toleranceCents)
            {
                time = period.startSeconds - notes[n].startSeconds;
                break;
            }
        times.fromNoteOn.push_back (time);
        times.fromSounding.push_back (std::max (0.0, time - notes[n].soundingDelaySeconds));
        times.notes.push_back (n);

        // The first of inTuneRun periods in a row (each starting where the one before ends: a quiet
        // period between them breaks the run) within the tolerance, starting within the note.
        double runTime = notes[n].endSeconds - notes[n].startSeconds;
        bool reached = false;
        int inRow = 0;
        for (size_t p = 0; p < periods.size() && !reached; ++p)
        {
            const auto& period = periods[p];
            if (period.startSeconds < notes[n].startSeconds)
                continue;
            if (period.startSeconds >= notes[n].endSeconds)
                break;
            const bool follows = inRow > 0 && std::abs (period.startSeconds - periods[p - 1].endSeconds) < 1.0e-9;
            if (centsBetween (period.frequencyHz, expectedHz) > toleranceCents)
                inRow = 0;
            else
                inRow = follows ? inRow + 1 : 1;
            if (inRow == inTuneRun)
            {
                runTime = periods[p + 1 - inTuneRun].startSeconds - notes[n].startSeconds;
                reached = true;
            }
        }
        times.runFromSounding.push_back (std::max (0.0, runTime - notes[n].soundingDelaySeconds));
        times.runNeverReached.push_back (!reached);
    }
    return times;
}

/** The sub's energy in periods, from each note's sound to its end, and the part of it in periods
    more than wrongNoteCents from the note's sub. */
struct Energies
{
    double wrong = 0, total = 0;

    void add (const Energies& other)
    {
        wrong += other.wrong;
        total += other.total;
    }
    double share() const { return total > 0.0 ? wrong / total : 0.0; }
};

Energies wrongNoteEnergy (const std::vector<float>& signal, const std::vector<Period>& periods,
                          const std::vector<Note>& notes)
{
    // The energy up to each sample, for the energy of any stretch.
    std::vector<double> summed (signal.size() + 1, 0.0);
    for (size_t i = 0; i < signal.size(); ++i)
        summed[i + 1] = summed[i] + (double) signal[i] * signal[i];
    auto energyUntil = [&summed] (double seconds)
    { return summed[std::clamp<size_t> ((size_t) std::max (0.0, seconds * sampleRate), 0, summed.size() - 1)]; };

    Energies energies;
    for (const auto& note : notes)
    {
        const double from = note.startSeconds + note.soundingDelaySeconds;
        if (note.endSeconds <= from)
            continue;
        const double expectedHz = expectedSubHz (note.midiNote);
        for (const auto& period : periods)
        {
            const double start = std::max (period.startSeconds, from),
                         end = std::min (period.endSeconds, note.endSeconds);
            if (end <= start)
                continue;
            const double energy = energyUntil (end) - energyUntil (start);
            energies.total += energy;
            if (centsBetween (period.frequencyHz, expectedHz) > wrongNoteCents)
                energies.wrong += energy;
        }
    }
    return energies;
}

/** The value below which the given share of the values lies (nearest rank). */
double percentile (std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto rank = static_cast<size_t> (std::ceil (share * (double) values.size()));
    return values[std::clamp<size_t> (rank, 1, values.size()) - 1];
}

/** With detail, every note's sub periods are printed (LOWKRAFT_ACCURACY_DETAIL set to a file's name), and
    after them how long each new note took to get its sub. */
Tally measureNotes (const std::vector<Period>& periods, const std::vector<Note>& notes, bool detail)
{
    Tally tally;
    for (const auto& note : notes)
    {
        const double from = note.startSeconds + settleSeconds;
        if (note.endSeconds <= from)
            continue;
        const double expectedHz = expectedSubHz (note.midiNote);
        tally.expected += (note.endSeconds - from) * expectedHz;
        if (detail)
            std::printf ("    note %.2f at %.3f s, sub %.1f Hz:", note.midiNote, note.startSeconds, expectedHz);
        // A period that reaches over either end of the measured span counts by the part of it
        // inside: a sub that sounds throughout in tune then counts as many periods as expected.
        for (const auto& period : periods)
        {
            const double inside = std::min (period.endSeconds, note.endSeconds) - std::max (period.startSeconds, from);
            if (inside <= 0.0)
                continue;
            const double share = inside / (period.endSeconds - period.startSeconds);
            tally.measured += share;
            if (centsBetween (period.frequencyHz, expectedHz) <= toleranceCents)
                tally.inTune += share;
            if (detail)
                std::printf (share < 1.0 ? " (%.1f)" : " %.1f", period.frequencyHz);
        }
        if (detail)
            std::printf ("\n");
    }
    return tally;
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& buffer)
{
    auto stream = file.createInputStream(); // none for a missing file, which the reader would not check
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return false;
    buffer.setSize (2, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return true;
}

std::vector<Note> readNotes (const juce::File& file)
{
    std::vector<Note> notes;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line, " ", "");
        fields.removeEmptyStrings();
        if (fields.size() == 3 || fields.size() == 4)
            notes.push_back ({ fields[0].getDoubleValue(), fields[1].getDoubleValue(), fields[2].getDoubleValue(),
                               fields.size() == 4 ? fields[3].getDoubleValue() : 0.0 });
    }
    return notes;
}

/** A reference detector's figures: for each line's audio file, its frames in tune and measured. */
std::map<juce::String, Tally> readReference (const juce::File& file)
{
    std::map<juce::String, Tally> figures;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line, " ", "");
        fields.removeEmptyStrings();
        if (fields.size() == 3 && !line.startsWith ("#"))
        {
            const double frames = fields[2].getDoubleValue();
            figures[fields[0]] = { fields[1].getDoubleValue(), frames, frames };
        }
    }
    return figures;
}

double rmsDb (const std::vector<float>& signal)
{
    double sum = 0.0;
    for (auto x : signal)
        sum += (double) x * x;
    const double rms = std::sqrt (sum / std::max<size_t> (signal.size(), 1));
    return rms > 0.0 ? 20.0 * std::log10 (rms) : -400.0;
}

const char* trackerName (PitchTracking tracking)
{
    return tracking == PitchTracking::precise ? "precise" : "classic";
}

/** Two-note chords: which share of the sub's periods follows neither note. */
void measureChords (const juce::AudioBuffer<float>& audio, const std::vector<Note>& notes, const std::string& label)
{
    for (auto tracking : { PitchTracking::classic, PitchTracking::precise })
    {
        const auto periods = findPeriods (addedSignal (audio, tracking));
        int followsNote = 0, thirdPitch = 0, silentChords = 0;
        for (size_t n = 0; n + 1 < notes.size(); n += 2)
        {
            const double from = notes[n].startSeconds + settleSeconds;
            const double to = notes[n].endSeconds;
            const double lowerHz = expectedSubHz (notes[n].midiNote), upperHz = expectedSubHz (notes[n + 1].midiNote);
            int inChord = 0, thirdInChord = 0;
            for (const auto& period : periods)
                if (period.startSeconds >= from && period.endSeconds <= to)
                {
                    ++inChord;
                    if (centsBetween (period.frequencyHz, lowerHz) <= toleranceCents ||
                        centsBetween (period.frequencyHz, upperHz) <= toleranceCents)
                        ++followsNote;
                    else
                        ++thirdPitch, ++thirdInChord;
                }
            if (inChord == 0)
                ++silentChords;
            std::printf ("  chord %s %.0f+%.0f %s: %d periods, %d on neither note\n", label.c_str(), notes[n].midiNote,
                         notes[n + 1].midiNote, trackerName (tracking), inChord, thirdInChord);
        }
        std::printf ("chords %-8s %-8s periods on a note %5d, on a third pitch %5d, chords without sub %d\n",
                     label.c_str(), trackerName (tracking), followsNote, thirdPitch, silentChords);
    }
}
} // namespace

int main (int argc, char* argv[])
{
    bool requirePrecise = false, usage = argc < 2;
    double requiredOverall = 0.0, requiredPerLine = 0.0;
    const char* referencePath = nullptr;
    for (int i = 2; i < argc && !usage; ++i)
    {
        const std::string option (argv[i]);
        if (option == "--require-precise" && i + 2 < argc)
        {
            requirePrecise = true;
            requiredOverall = std::atof (argv[++i]);
            requiredPerLine = std::atof (argv[++i]);
        }
        else if (option == "--reference" && i + 1 < argc)
            referencePath = argv[++i];
        else
            usage = true;
    }
    if (usage)
    {
        std::fprintf (stderr, "usage: lowkraft-pitch-accuracy MANIFEST [--require-precise OVERALL_PERCENT "
                              "LINE_PERCENT] [--reference FIGURES]\n(MANIFEST from "
                              "tools/pitch-accuracy/make-bass-lines.py, FIGURES from "
                              "tools/pitch-accuracy/reference-yinfft)\n");
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto reference =
        referencePath != nullptr ? readReference (cwd.getChildFile (referencePath)) : std::map<juce::String, Tally>{};
    if (referencePath != nullptr && reference.empty())
    {
        std::fprintf (stderr, "cannot read %s\n", referencePath);
        return 1;
    }
    const juce::File manifest (cwd.getChildFile (argv[1]));
    juce::StringArray lines;
    manifest.readLines (lines);
    if (lines.isEmpty())
    {
        std::fprintf (stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    // Classic, precise and the reference detector.
    std::map<std::string, Tally> byInstrument[3], bySet[3], byStyle[3];
    std::map<std::string, std::vector<double>> onsetTimes[2]; // by style
    std::map<std::string, std::vector<double>> soundingTimes; // by style, precise only
    std::vector<SlowNote> slowNotes;                          // precise only
    std::map<std::string, std::vector<double>> runTimes;      // by style, precise only, to inTuneRun periods
    std::map<std::string, long> neverReached;                 // by style, precise only
    std::map<std::string, Energies> wrongEnergyByStyle[2];    // classic and precise
    Energies wrongEnergyOverall[2];
    Tally overall[3];
    double worstPreciseLine = 100.0, worstReferenceLine = 100.0;
    for (const auto& line : lines)
    {
        auto fields = juce::StringArray::fromTokens (line, " ", "");
        fields.removeEmptyStrings();
        if (fields.size() != 4)
            continue;
        const auto set = fields[0].toStdString(), instrument = fields[1].toStdString();
        juce::AudioBuffer<float> audio;
        if (!readWav (manifest.getSiblingFile (fields[2]), audio))
        {
            std::fprintf (stderr, "cannot read %s\n", fields[2].toRawUTF8());
            return 1;
        }
        const auto notes = readNotes (manifest.getSiblingFile (fields[3]));
        if (instrument == "chords")
        {
            if (!requirePrecise)
                measureChords (audio, notes, set);
            continue;
        }

        // The style is what follows the set and instrument in the file's name: "held", "overlap",
        // "roots-sharp" ...
        const auto stem = fields[2].upToLastOccurrenceOf (".", false, false);
        const auto style = stem.fromFirstOccurrenceOf ("-" + fields[1] + "-", false, false).toStdString();

        std::printf ("%-34s", fields[2].toRawUTF8());
        for (auto tracking : { PitchTracking::classic, PitchTracking::precise })
        {
            const int t = tracking == PitchTracking::precise ? 1 : 0;
            const auto* detailFile = std::getenv ("LOWKRAFT_ACCURACY_DETAIL");
            const bool detail = detailFile != nullptr && fields[2] == detailFile;
            if (detail)
                std::printf ("\n  %s:\n", trackerName (tracking));
            const auto added = addedSignal (audio, tracking);
            const auto periods = findPeriods (added);
            const auto tally = measureNotes (periods, notes, detail);
            const auto energies = wrongNoteEnergy (added, periods, notes);
            wrongEnergyByStyle[t][style].add (energies);
            wrongEnergyOverall[t].add (energies);
            byInstrument[t][instrument].add (tally);
            bySet[t][set].add (tally);
            byStyle[t][style].add (tally);
            overall[t].add (tally);
            const auto times = timesToInTune (periods, notes);
            if (detail)
            {
                std::printf ("    note-on (the sample's sound) to in tune, ms:");
                for (size_t n = 0; n < times.fromNoteOn.size(); ++n)
                    std::printf (" %.0f (%.0f)", 1000.0 * times.fromNoteOn[n], 1000.0 * times.fromSounding[n]);
                std::printf ("\n");
            }
            auto append = [] (std::vector<double>& into, const std::vector<double>& from)
            { into.insert (into.end(), from.begin(), from.end()); };
            append (onsetTimes[t][style], times.fromNoteOn);
            if (tracking == PitchTracking::precise)
            {
                append (soundingTimes[style], times.fromSounding);
                append (runTimes[style], times.runFromSounding);
                neverReached[style] += std::count (times.runNeverReached.begin(), times.runNeverReached.end(), true);
                for (size_t n = 0; n < times.notes.size(); ++n)
                    if (times.fromSounding[n] > slowSeconds)
                    {
                        const auto& note = notes[times.notes[n]];
                        slowNotes.push_back ({ fields[2].toStdString(), note.startSeconds,
                                               notes[times.notes[n] - 1].midiNote, note.midiNote, times.fromNoteOn[n],
                                               times.fromSounding[n] });
                    }
            }
            std::printf ("  %s %5.1f %%", trackerName (tracking), 100.0 * tally.share());
            if (tracking == PitchTracking::precise)
                worstPreciseLine = std::min (worstPreciseLine, 100.0 * tally.share());
        }
        if (const auto found = reference.find (fields[2]); found != reference.end())
        {
            for (auto* groups : { byInstrument, bySet, byStyle })
                groups[2][groups == byInstrument ? instrument : groups == bySet ? set : style].add (found->second);
            overall[2].add (found->second);
            worstReferenceLine = std::min (worstReferenceLine, 100.0 * found->second.share());
            std::printf ("  yinfft %5.1f %%", 100.0 * found->second.share());
        }
        std::printf ("\n");
    }

    auto printRow = [] (const std::string& name, const Tally (&tallies)[3])
    {
        std::printf (
            "%-14s classic %5.1f %% (%5.1f %% of %6.0f measured)   precise %5.1f %% (%5.1f %% of %6.0f measured)"
            "   expected %6.0f",
            name.c_str(), 100.0 * tallies[0].share(), 100.0 * tallies[0].shareOfMeasured(), tallies[0].measured,
            100.0 * tallies[1].share(), 100.0 * tallies[1].shareOfMeasured(), tallies[1].measured, tallies[1].expected);
        if (tallies[2].measured > 0)
            std::printf ("   yinfft %5.1f %% of %6.0f frames", 100.0 * tallies[2].share(), tallies[2].measured);
        std::printf ("\n");
    };
    std::printf ("\nSub periods within %.0f cents, from %.0f ms after note-on to note-off:\n", toleranceCents,
                 settleSeconds * 1000.0);
    for (const auto* groups : { byInstrument, bySet, byStyle })
        for (const auto& [name, tally] : groups[0])
        {
            const auto referenceTally = groups[2].find (name);
            const Tally row[3]{ tally, groups[1].at (name),
                                referenceTally != groups[2].end() ? referenceTally->second : Tally{} };
            printRow ((groups == bySet ? "set " : "") + name, row);
        }
    printRow ("overall", overall);
    std::printf ("worst line: precise %.1f %%", worstPreciseLine);
    if (overall[2].measured > 0)
        std::printf (", yinfft %.1f %%", worstReferenceLine);
    std::printf ("\n");

    std::printf ("\nFrom a new note's note-on (and from when its sample sounds) to the first sub period within "
                 "%.0f cents, ms (median, 95th percentile):\n",
                 toleranceCents);
    std::vector<double> allTimes[2], allSoundingTimes;
    auto printTimes = [] (const char* name, const std::vector<double> (&times)[2], const std::vector<double>& sounding)
    {
        auto figures = [] (const std::vector<double>& values) {
            return std::pair{ 1000.0 * percentile (values, 0.5), 1000.0 * percentile (values, 0.95) };
        };
        const auto [classicMedian, classic95] = figures (times[0]);
        const auto [preciseMedian, precise95] = figures (times[1]);
        const auto [soundingMedian, sounding95] = figures (sounding);
        std::printf ("%-14s classic %5.0f %5.0f   precise %5.0f %5.0f   from the sound %5.0f %5.0f   (%zu notes)\n",
                     name, classicMedian, classic95, preciseMedian, precise95, soundingMedian, sounding95,
                     times[0].size());
    };
    for (const auto& [style, times] : onsetTimes[0])
    {
        const std::vector<double> styleTimes[2]{ times, onsetTimes[1].at (style) };
        const auto& styleSounding = soundingTimes.at (style);
        printTimes (style.c_str(), styleTimes, styleSounding);
        for (int t = 0; t < 2; ++t)
            allTimes[t].insert (allTimes[t].end(), styleTimes[t].begin(), styleTimes[t].end());
        allSoundingTimes.insert (allSoundingTimes.end(), styleSounding.begin(), styleSounding.end());
    }
    printTimes ("all", allTimes, allSoundingTimes);
    // The notes behind a 95th percentile: slowest first, with the note before each.
    std::sort (slowNotes.begin(), slowNotes.end(),
               [] (const SlowNote& a, const SlowNote& b) { return a.fromSounding > b.fromSounding; });
    std::printf ("precise, new notes more than %.0f ms from the sound to in tune: %zu\n", slowSeconds * 1000.0,
                 slowNotes.size());
    for (const auto& slow : slowNotes)
        std::printf ("  %-34s at %6.3f s  note %5.1f after %5.1f   %4.0f ms (%4.0f from the sound)\n",
                     slow.line.c_str(), slow.startSeconds, slow.note, slow.previousNote, 1000.0 * slow.fromNoteOn,
                     1000.0 * slow.fromSounding);

    std::printf ("\nShare of the sub's energy more than %.0f cents from the note's sub, from each note's sound to "
                 "its end; from a new note's sound to the first of %d sub periods in a row within %.0f cents, ms "
                 "(median, 95th percentile), and the new notes never reached so within the note:\n",
                 wrongNoteCents, inTuneRun, toleranceCents);
    std::vector<double> allRunTimes;
    long allNeverReached = 0;
    auto printRunRow =
        [] (const char* name, const Energies (&energies)[2], const std::vector<double>& times, long never)
    {
        std::printf ("%-14s wrong-note energy classic %5.1f %%  precise %5.1f %%   precise to %d in tune %5.0f %5.0f   "
                     "never %ld of %zu (%.1f %%)\n",
                     name, 100.0 * energies[0].share(), 100.0 * energies[1].share(), inTuneRun,
                     1000.0 * percentile (times, 0.5), 1000.0 * percentile (times, 0.95), never, times.size(),
                     100.0 * (double) never / (double) std::max<size_t> (times.size(), 1));
    };
    for (const auto& [style, times] : runTimes)
    {
        const Energies styleEnergies[2]{ wrongEnergyByStyle[0].at (style), wrongEnergyByStyle[1].at (style) };
        printRunRow (style.c_str(), styleEnergies, times, neverReached.at (style));
        allRunTimes.insert (allRunTimes.end(), times.begin(), times.end());
        allNeverReached += neverReached.at (style);
    }
    printRunRow ("all", wrongEnergyOverall, allRunTimes, allNeverReached);

    if (requirePrecise)
    {
        const double overallShare = 100.0 * overall[1].share();
        const bool enough = overallShare >= requiredOverall && worstPreciseLine >= requiredPerLine;
        std::printf ("%s: precise %.1f %% overall (at least %.1f required), worst line %.1f %% (at least %.1f)\n",
                     enough ? "PASS" : "FAIL", overallShare, requiredOverall, worstPreciseLine, requiredPerLine);
        return enough ? 0 : 1;
    }

    // What noise and silence add: ten seconds each, per tracker.
    const int robustSamples = (int) (10.0 * sampleRate);
    juce::AudioBuffer<float> noise (2, robustSamples), silence (2, robustSamples);
    silence.clear();
    std::mt19937 random (7);
    const float amplitude = 0.031622777f * std::sqrt (3.0f); // uniform white noise of RMS -30 dBFS
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < robustSamples; ++i)
            noise.setSample (channel, i, uniform (random));
    for (auto tracking : { PitchTracking::classic, PitchTracking::precise })
        std::printf ("added RMS %s: noise at -30 dBFS %7.1f dBFS, silence %7.1f dBFS\n", trackerName (tracking),
                     rmsDb (addedSignal (noise, tracking)), rmsDb (addedSignal (silence, tracking)));
    return 0;
}
