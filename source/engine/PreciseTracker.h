#pragma once

#include "Float4.h"
#include "PitchFollower.h"

#include <algorithm>
#include <array>
#include <cmath>

/** The precise pitch tracker: a periodicity estimate of the input below 600 Hz, taken at about 3 kHz.

    The classic follower counts zero crossings of the low band, which still carries the second and
    third harmonics of a real bass, so a period is often counted two or three times. This tracker
    looks for the period instead. Its parts, each with its rules, in source/engine/tracking:
    - NoteStart.cpp: what is analysed (the band, combed and high-passed after a note change) and
      when a new note begins (the onset check and the comb's lift);
    - PeriodEstimate.cpp: the difference function, the period at its first dip, and the share of a
      period's power in its fundamental;
    - NoteLogic.cpp: which period is accepted, held, taken for a new note or rejected;
    - SubOctaves.cpp: which octave of a pitch the sub takes;
    and below, the sub's gate (gateTheSub).

    The band is the input low-passed at 600 Hz, not the engine's 90 Hz low band: the harmonics up to
    there tell a note's period where an acoustic bass's body resonances would otherwise pass for
    one. The analysis runs on decimated samples (the mean of every 16 at 48 kHz, low-passed at
    600 Hz) in fixed arrays: no allocation, no lock. Nothing delays the audio: the estimate lags the
    source by its window, the sub follows it.

    It hands the sub stage what the classic follower does: a pitch in Hz per sample and channel,
    25 to 220 Hz, held for about 1.58 s after the last accepted period (confidence 1, decaying with
    0.45 s, threshold 0.03), 55 Hz otherwise, through a glide; the glide is 15 ms rather than the
    classic 35 ms, since whole periods need no smoothing and the longer glide would smear every
    note change. It adds a voicing amount, which the sub's level is multiplied by (see gateTheSub). */
struct PreciseTracker
{
    static constexpr float lowestHz = PitchFollower::lowestHz;
    static constexpr float highestHz = PitchFollower::highestHz;
    static constexpr float fallbackHz = PitchFollower::fallbackHz;
    static constexpr float confidenceThreshold = PitchFollower::confidenceThreshold;

    static constexpr float analysisRateHz = 3000.0f; // the decimated rate is this or up to twice it
    static constexpr float windowSeconds = 0.015f;
    static constexpr float bandHz = 600.0f;     // the analysed band's low-pass
    static constexpr float shareBandHz = 90.0f; // the fundamental check's one-pole low-pass, as the engine's low band
    static constexpr int shareSettlingSamples = 32;
    static constexpr float dipThreshold = 0.2f;
    static constexpr float relaxedDipThreshold = 0.3f; // after a note change, with more agreeing estimates
    static constexpr float changedThreshold = 0.35f;   // d' of the last period found: a new note
    static constexpr float heldPeriodFit = 0.1f;       // d' of the held period below which, and below
    static constexpr float heldPeriodShare = 0.5f;     // this share of a new dip, the held note goes on
    static constexpr float changeWindowSeconds = 0.004f;
    static constexpr float onsetShare = 1.0f / 3.0f;   // power of x[n] - x[n - T] over the band's: a new note,
    static constexpr float onsetReferenceDip = 0.12f;  // more in proportion for a note found at a shallower dip
    static constexpr float foldZoneCents = 35.0f;      // around the sub's fold edges, a note keeps its octave
    static constexpr float combedShare = 1.0f / 6.0f;  // of the band's power left after combing, or the comb is lifted
    static constexpr int octaveAboveSamples = 32;      // the newest band samples that tell a new note an octave up:
    static constexpr float octaveAboveFit = 0.3f;      // their differences at half the combed period, over their power,
    static constexpr float octaveAboveShare = 0.5f;    // and over their differences at the combed period itself
    static constexpr float octaveAboveKeepFit = 0.02f; // closer still: the new note is the octave above for sure
    static constexpr float octaveBelowFit = 0.1f;      // at twice the combed period, over their power: the octave below
    static constexpr float noteLeap = 1.06f;           // from one accepted period to the next: a new note
    static constexpr float glideSeconds = 0.015f;
    static constexpr float voicingRampSeconds = 0.005f; // of the voicing, from silence or into it
    static constexpr float silentVoicing = 1.0e-4f;     // below it the sub is silent: its phase waits at 0
    static constexpr int settlingEstimates = 25;        // after a new note's first period: its onsets keep the sub on
    static constexpr int longestUnsureEstimates = 30;   // then the held sub comes back: most often the note was
                                                        // struck again
    static constexpr float unsureRampSeconds = 0.0015f; // of the voicing while a pitch is held: a new note's
                                                        // start silences the old note's sub this quickly
    static constexpr float emphasisHz = 20.0f;          // the analysed band's slope is added at this weight
    static constexpr float combedHighPassHz = 70.0f; // while a note is combed out, what is analysed is high-passed here
    static constexpr int undecidedPeriods = 6; // a new note's first accepted periods all choose the fold octave afresh
    static constexpr float agreement = 0.03f;  // consecutive estimates within 3 %
    static constexpr int agreeingEstimates = 3;
    static constexpr int agreeingRelaxedEstimates = 5;
    static constexpr int refinedSamples = 32; // the newest samples whose differences refine a period of up to as many
    static constexpr float minimumMeanSquare = 1.0e-7f;         // -70 dBFS in the analysed band
    static constexpr float minimumFundamentalShare = 0.04f;     // of a new period
    static constexpr float weakFundamentalsAboveHz = 80.0f;     // a new period from here on needs only
    static constexpr float minimumHighFundamentalShare = 0.01f; // this share
    static constexpr float minimumConfirmingShare = 0.002f;     // of a period that confirms the held one
    static constexpr int decimatedSamplesPerEstimate = 9;
    static constexpr int decimatedSamplesPerUpdate = 3;
    static constexpr int estimatesPerShareCheck = 16;
    static constexpr int decimatedSamplesPerChangeCheck = 3;

    // Lags up to the 25 Hz period at the highest decimated rate (6 kHz), with room for the parabola.
    static constexpr int maxLags = 256;
    static constexpr int historyLength = 256;

    /** The state of one channel's analysis: the decimated history and the difference function. */
    struct ChannelAnalysis
    {
        // Newest sample at history[newest], older ones after it; each sample is written twice
        // (at i and i + historyLength) so that any run of historyLength samples is contiguous.
        // Both padded for the four-lag steps past the longest lag.
        alignas (16) std::array<float, 2 * historyLength + 4> history{}; // of the analysed signal
        std::array<float, 2 * historyLength + 4> band{};                 // of the band itself, alike
        alignas (16) std::array<float, 2 * historyLength + 4> plain{};   // of the analysed signal without its slope
        alignas (16) std::array<float, maxLags + 4> difference{};
        int newest = 0;
        float energy = 0.0f;
        float lastCandidateHz = 0.0f;
        int agreeing = 0;
        float shallowestAgreeingDip = 1.0f; // of the estimates that agree so far: a shallow one needs more of them
        float trackedHz = 0.0f;    // the last accepted period's frequency, as found in the signal, 0 after a new note
        float trackedLag = 0.0f;   // its period in decimated samples
        float changeEnergy = 0.0f; // of x[n] - x[n - trackedLag], over changeWindowSeconds
        float foldedHz = 0.0f;     // the last accepted pitch after the fold edge's choice of octave
        int undecided = 0;         // accepted periods left before the note keeps its fold octave
        float combLag = 0.0f;      // the period of an earlier note combed out of the analysed signal, or 0
        float combedSubHz = 0.0f;  // the sub's pitch for that note
        bool highPassed = false;   // what is analysed is high-passed: combing, or lifted until a period is found
        int unsettledChangeChecks = 0; // before e's sum spans its window, since the window started afresh
        float recentEnergy = 0.0f, recentBandEnergy = 0.0f; // of the analysed signal and the band, over 4 ms
        float combedEnergy = 0.0f, combedBandEnergy = 0.0f; // of the combed band and the band, over 15 ms

        /** The band's sample `lag` (fractional, interpolated) before the one `ago` samples back,
            or 0 for lag 0. */
        float combed (int ago, float lag) const noexcept
        {
            if (lag <= 0.0f)
                return 0.0f;
            const int whole = static_cast<int> (lag);
            const float fraction = lag - static_cast<float> (whole);
            const float* at = band.data() + newest + ago + whole;
            return at[0] + fraction * (at[1] - at[0]);
        }
        int sinceShareCheck = 0;
        bool confirmedTooLittle = false; // the last check of a confirming period found too little at its fundamental
        int filled = historyLength;      // decimated samples in the history: all but after a switch during a note
        float trackedDip = 0.0f;         // d' of the last accepted period
        bool unsure = false;     // a new note began over the held one: the sub is silent until a period is accepted
        int unsureEstimates = 0; // left before the sub may come back at the held pitch, found or not
        int estimatesSinceNewNote = 0; // a note just found that seems to end is most often still settling

        /** A new note begins over the held one: the sub falls silent, unless the held note was found
            a moment ago (it is still settling from its attack) */
        void aNoteBegins() noexcept
        {
            unsure = estimatesSinceNewNote >= settlingEstimates;
            unsureEstimates = longestUnsureEstimates;
        }

        /** At each estimate: the sub comes back at the held pitch once it has been silent for long
            enough without a new period (most often the note was struck again), unless another
            note sounds, whose period is still to be found (an attack that does not repeat yet,
            or one over the held note ringing on). */
        void countAnEstimate (bool anotherNoteSounds) noexcept
        {
            ++estimatesSinceNewNote;
            if (unsure && --unsureEstimates <= 0 && !anotherNoteSounds)
                unsure = false;
        }
    };

    /** Both channels' analyses, kept apart from the per-lane state: they are large, and the
        per-lane state is copied into registers for a block. */
    struct Analysis
    {
        std::array<ChannelAnalysis, 2> channels{};
        int step = 0; // decimated samples since the last estimate
    };

    /** Constants of one sample rate and block. */
    struct BlockConstants
    {
        lowkraft::Float4 glide, voicingRamp, unsureRamp, followMask;
        lowkraft::Float4 decay;              // of the confidence, per decimated sample
        lowkraft::Float4 meanOfSum;          // 1 / decimation
        lowkraft::Float4 b0, b1, b2, a1, a2; // bandHz Butterworth low-pass at the decimated rate
        float decimatedRate = analysisRateHz;
        float emphasis = 0.0f;       // rate / (2 pi emphasisHz): the weight of the slope added to the band
        float combedHighPass = 1.0f; // exp (-2 pi combedHighPassHz / rate): the one-pole high-pass while combing
        float shareLowPass = 1.0f;   // 1 - exp (-2 pi 90 Hz / rate): the low band's one-pole, for the fundamental check
        float window = 0.0f;         // a = exp (-1 / (rate windowSeconds)), per decimated sample
        float updateWindow = 0.0f;   // a^3: the difference functions take every third sample
        float changeWindow = 0.0f;   // of changeWindowSeconds, per change check
        float recentWindow = 0.0f;   // of changeWindowSeconds, per decimated sample
        float onsetScale = 0.0f;     // compares e's power with the band's without dividing
        int settlingChangeChecks = 0; // change checks over changeWindowSeconds
        int decimation = 1;
        int minLag = 2, maxLag = 3;
    };

    static BlockConstants makeBlockConstants (float fs, bool follow) noexcept
    {
        using lowkraft::Float4;
        BlockConstants k;
        k.glide = Float4::broadcast (1.0f - std::exp (-1.0f / (fs * glideSeconds)));
        k.voicingRamp = Float4::broadcast (1.0f - std::exp (-1.0f / (fs * voicingRampSeconds)));
        k.unsureRamp = Float4::broadcast (1.0f - std::exp (-1.0f / (fs * unsureRampSeconds)));
        k.followMask = lowkraft::maskFromBool (follow);

        k.decimation = std::max (1, static_cast<int> (fs / analysisRateHz));
        k.decimatedRate = fs / static_cast<float> (k.decimation);
        k.decay = Float4::broadcast (std::exp (-1.0f / (k.decimatedRate * 0.45f)));
        k.meanOfSum = Float4::broadcast (1.0f / static_cast<float> (k.decimation));
        k.emphasis = k.decimatedRate / (6.2831853f * emphasisHz);
        k.combedHighPass = std::exp (-6.2831853f * combedHighPassHz / k.decimatedRate);
        k.shareLowPass = 1.0f - std::exp (-6.2831853f * shareBandHz / k.decimatedRate);

        // Bilinear 2nd-order Butterworth low-pass: w = tan (pi fc / rate).
        const float w = std::tan (3.14159265f * std::min (bandHz, 0.4f * k.decimatedRate) / k.decimatedRate);
        const float norm = 1.0f / (1.0f + 1.41421356f * w + w * w);
        k.b0 = Float4::broadcast (w * w * norm);
        k.b1 = Float4::broadcast (2.0f * w * w * norm);
        k.b2 = k.b0;
        k.a1 = Float4::broadcast (2.0f * (w * w - 1.0f) * norm);
        k.a2 = Float4::broadcast ((1.0f - 1.41421356f * w + w * w) * norm);

        k.window = std::exp (-1.0f / (k.decimatedRate * windowSeconds));
        k.updateWindow = std::exp (-static_cast<float> (decimatedSamplesPerUpdate) / (k.decimatedRate * windowSeconds));
        k.changeWindow =
            std::exp (-static_cast<float> (decimatedSamplesPerChangeCheck) / (k.decimatedRate * changeWindowSeconds));
        k.recentWindow = std::exp (-1.0f / (k.decimatedRate * changeWindowSeconds));
        // Mean powers: e's is changeEnergy (1 - changeWindow), the band's energy (1 - window).
        k.onsetScale = onsetShare * (1.0f - k.window) / (1.0f - k.changeWindow);
        k.settlingChangeChecks = static_cast<int> (changeWindowSeconds * k.decimatedRate /
                                                   static_cast<float> (decimatedSamplesPerChangeCheck));
        k.maxLag = std::min (maxLags - 1, static_cast<int> (std::ceil (k.decimatedRate / lowestHz)) + 1);
        k.minLag = std::max (2, static_cast<int> (k.decimatedRate / highestHz) - 1);
        return k;
    }

    // Per-lane state (lane 0 left, lane 1 right), small enough to live in registers.
    lowkraft::Float4 inputSum = lowkraft::Float4::zero(); // of the samples since the last decimated one
    lowkraft::Float4 filterState1 = lowkraft::Float4::zero(), filterState2 = lowkraft::Float4::zero();
    lowkraft::Float4 rawPitch = lowkraft::Float4::broadcast (fallbackHz);
    lowkraft::Float4 confidence = lowkraft::Float4::zero();
    lowkraft::Float4 target = lowkraft::Float4::broadcast (fallbackHz); // of the glide
    lowkraft::Float4 gate = lowkraft::Float4::zero();                   // of the voicing
    lowkraft::Float4 glidedPitch = lowkraft::Float4::broadcast (fallbackHz);
    lowkraft::Float4 voicing = lowkraft::Float4::zero();
    lowkraft::Float4 voicingRamp = lowkraft::Float4::zero(); // the block's voicing ramp or its unsure ramp
    int untilDecimated = 0;

    /** Starts the analysis from rest, holding the pitch that another tracker's sub was on with
        that tracker's confidence and the sub ungated: until the window finds the note's period,
        the sub stays where it was. A channel that holds a pitch takes no period of its own until
        its history is full of the note (about 85 ms). */
    void restartFrom (lowkraft::Float4 pitchHz, lowkraft::Float4 heldConfidence, Analysis& analysis) noexcept
    {
        analysis = Analysis();
        for (int c = 0; c < 2; ++c)
            if (heldConfidence.lane (c) >= confidenceThreshold)
                analysis.channels[(size_t) c].filled = 0;
        *this = PreciseTracker();
        rawPitch = pitchHz;
        target = pitchHz;
        glidedPitch = pitchHz;
        confidence = heldConfidence;
        voicing = lowkraft::Float4::broadcast (1.0f);
        gate = voicing;
    }

    struct Output
    {
        lowkraft::Float4 pitchHz, voicing;
    };

    /** One sample: takes the input, returns the glided pitch in Hz and the voicing amount.
        Per sample only the decimator's sum, the glide and the voicing ramp run; everything else
        runs on the decimated samples. */
    Output process (lowkraft::Float4 input, const BlockConstants& k, Analysis& analysis) noexcept
    {
        inputSum = inputSum + input;
        if (--untilDecimated < 0)
            decimatedStep (k, analysis);
        glideAndRamp (k);
        return { glidedPitch, voicing };
    }

    /** One sample of the glide towards the target and of the voicing's ramp towards the gate. */
    void glideAndRamp (const BlockConstants& k) noexcept
    {
        glidedPitch = glidedPitch + (target - glidedPitch) * k.glide;
        voicing = voicing + (gate - voicing) * voicingRamp;
    }

    /** The samples of a block, as process takes them one by one: frames of [left, right] input
        in, the glided pitch and the voicing out, frame by frame. The frames between two
        decimated samples run without a test each. */
    void processFrames (const float* inputs, float* pitches, float* voicings, int frames, const BlockConstants& k,
                        Analysis& analysis) noexcept
    {
        auto step = [&] (int frame)
        {
            glideAndRamp (k);
            lowkraft::storeFrame (pitches + 2 * frame, glidedPitch);
            lowkraft::storeFrame (voicings + 2 * frame, voicing);
        };
        int frame = 0;
        while (frame < frames)
        {
            const int undecimated = std::min (untilDecimated, frames - frame);
            for (const int end = frame + undecimated; frame < end; ++frame)
            {
                inputSum = inputSum + lowkraft::loadFrame (inputs + 2 * frame);
                step (frame);
            }
            untilDecimated -= undecimated;
            if (frame == frames)
                break;
            inputSum = inputSum + lowkraft::loadFrame (inputs + 2 * frame);
            decimatedStep (k, analysis);
            step (frame++);
        }
    }

    /** One decimated sample: the mean of the samples since the last one (which keeps what would
        fold into the analysed band out of it), low-passed, analysed; the confidence, the glide's
        target and the voicing's gate follow. */
    void decimatedStep (const BlockConstants& k, Analysis& analysis) noexcept
    {
        using namespace lowkraft;
        untilDecimated = k.decimation - 1;
        const auto mean = inputSum * k.meanOfSum;
        inputSum = Float4::zero();
        // Transposed direct form II: y = b0 x + s1, s1 = b1 x - a1 y + s2, s2 = b2 x - a2 y.
        const auto filtered = k.b0 * mean + filterState1;
        filterState1 = k.b1 * mean - k.a1 * filtered + filterState2;
        filterState2 = k.b2 * mean - k.a2 * filtered;

        confidence = confidence * k.decay;
        const auto hits = analyse (filtered, k, analysis, rawPitch, confidence, glidedPitch);
        if (laneBits (bitOr (hits.found, hits.rejected)) != 0)
        {
            rawPitch = select (hits.found, hits.pitchHz, rawPitch);
            confidence = select (hits.found, Float4::broadcast (1.0f), confidence);
            confidence = select (hits.rejected, Float4::zero(), confidence);
            // A new note's first period: the sub goes there at once.
            glidedPitch = select (bitAnd (hits.newNote, k.followMask), hits.pitchHz, glidedPitch);
        }

        gateTheSub (k, analysis);
    }

    /** The confidence's threshold sets the glide's target and the sub's gate. The voicing is 1
        while a pitch is held (or when following is off), else 0, with a 5 ms ramp, so that noise
        and hum without a pitch give no sub tone. A new note's start (its onset, or the held period
        no longer fitting) silences the held note's sub within a few milliseconds (1.5 ms ramp):
        until the new period is found, the old pitch would be a wrong note, at the attack's full
        level. The first accepted period brings it back at the new pitch as quickly; so does the
        comb's lift for little left (the note struck again), an octave jump that keeps the sub's
        pitch once the new note repeats at twice or half the old period, and, 90 ms on, the held
        pitch without a period (a note struck again whose attack does not repeat yet) unless
        combing the held note out leaves more than the band (another note sounds). A note found less than
        75 ms ago is still settling from its attack: its onsets leave the sub on. While silent, the
        sub's phase waits at 0 (in the engine), so it comes back from the start of a cycle. */
    void gateTheSub (const BlockConstants& k, const Analysis& analysis) noexcept
    {
        using namespace lowkraft;
        const auto confident = greaterEqual (confidence, Float4::broadcast (confidenceThreshold));
        target = select (bitAnd (k.followMask, confident), rawPitch, Float4::broadcast (fallbackHz));
        // Following off: the sub is the fixed tone it always is, so it is not gated.
        const auto one = Float4::broadcast (1.0f);
        alignas (16) float sureLanes[4]{ analysis.channels[0].unsure ? 0.0f : 1.0f,
                                         analysis.channels[1].unsure ? 0.0f : 1.0f, 1.0f, 1.0f };
        const auto sure = Float4{ _mm_load_ps (sureLanes) };
        gate = select (k.followMask, keepWhere (confident, sure), one);
        voicingRamp = select (confident, k.unsureRamp, k.voicingRamp);
    }

    struct Hits
    {
        lowkraft::Float4 found, pitchHz, rejected, newNote;
    };

    /** One decimated sample per channel: updates the difference functions and, every few samples,
        estimates the period. Out of line: it runs on one sample in sixteen. The pitch held so far
        spares the fundamental check of a period that only confirms it. */
    static Hits analyse (lowkraft::Float4 filtered, const BlockConstants& k, Analysis& analysis,
                         lowkraft::Float4 heldPitchHz, lowkraft::Float4 heldConfidence,
                         lowkraft::Float4 glidedPitchHz) noexcept;

    /** The sub oscillator's frequency for a followed pitch: half of it, folded below 55.01 Hz (at
        most twice), within 28 to 55 Hz. */
    static float subFrequency (float pitchHz) noexcept;

    /** Of the octaves of a pitch within 25 to 220 Hz that give the sub the same frequency, the one
        nearest the glided pitch: a line that jumps by octaves keeps its sub still instead of
        gliding it through an octave and folding it back. */
    static float nearestEquivalentPitch (float pitchHz, float glidedHz) noexcept;

    /** Whether a pitch lies within 35 cents of a pitch where the sub's octave changes (110.02 and
        220.04 Hz). Another octave of a note is never taken there: a small move of the pitch would
        flip its sub by an octave. */
    static bool nearAFoldEdge (float pitchHz) noexcept;

    /** Within 35 cents of a pitch where the sub's octave changes (110.02 and 220.04 Hz), the pitch
        on the side of the edge that the note's last pitch (heldHz, after this choice) was on; a new
        note (heldHz 0) counts as the note below the edge, as an A2 played sharp does. Below the
        edge that is at most 110 or 220 Hz, above it at least the edge. Elsewhere the pitch. */
    static float keepTheFoldOctave (float pitchHz, float heldHz) noexcept;

    struct Candidate
    {
        float hz = 0.0f;  // 0 when there is none
        float dip = 1.0f; // d' at its lag
    };

    /** The newest decimated sample of the band into the histories: returns what is analysed of it. */
    static float takeSample (ChannelAnalysis& channel, const BlockConstants& k, float x) noexcept;

    /** Starts the window afresh, combing out the given period (0: none) and high-passing what is
        analysed or not. */
    static void startAfresh (ChannelAnalysis& channel, const BlockConstants& k, float combLag,
                             bool highPassed) noexcept;

    /** The onset check (on change-check steps) and the comb's lift (at estimates). */
    static void checkForANewNote (ChannelAnalysis& channel, const BlockConstants& k, float y, bool changeCheckNow,
                                  bool estimateNow) noexcept;

    /** The analysed history again from the band, as if combed (and high-passed) so all along. */
    static void analyseHistoryAfresh (ChannelAnalysis& channel, const BlockConstants& k) noexcept;

    /** One sample of the difference functions (every third decimated sample). */
    static void updateDifferences (ChannelAnalysis& channel, const BlockConstants& k, float y) noexcept;

    struct HeldFit
    {
        float fit = 1.0f; // d' at the held period
        int lag = 0;      // the held period in whole lags, 0 when there is none
        float sum = 0.0f; // sum_{j <= lag} d (j)
    };

    /** How well the tracked period still fits the window. */
    static HeldFit fitAtTheHeldPeriod (const ChannelAnalysis& channel, const BlockConstants& k) noexcept;

    /** The period estimate of one channel: the first dip of d' below the threshold, or where a
        shallower dip will do and there is none, the first below the relaxed threshold. */
    template <bool shallowerWillDo>
    static Candidate estimate (const ChannelAnalysis& channel, const BlockConstants& k) noexcept;

    /** The period at the bottom of the dip of d' that holds a lag (sum: of d up to that lag),
        refined by a parabola through the newest samples' differences around it. */
    static Candidate bottomOfDip (const ChannelAnalysis& channel, const BlockConstants& k, int lag, float sum) noexcept;

    /** How closely the newest band samples, uncombed, repeat at half the combed period (their
        differences over their power), or 1 where they do not closely (below octaveAboveFit) and far
        better than at the combed period: below that, a new note an octave above the one combed out. */
    static float fitAnOctaveAboveTheComb (const ChannelAnalysis& channel) noexcept;

    /** Whether the newest band samples, uncombed, repeat at twice the combed period, closely and
        far better than at the combed period and at two thirds of twice it: a new note an octave
        below the one combed out. */
    static bool repeatsAnOctaveBelowTheComb (const ChannelAnalysis& channel) noexcept;

    /** Whether a new note's pitch, within 25 to 220 Hz, gives the sub the held one's pitch, within 3 %. */
    static bool givesTheSameSub (float pitchHz, float heldSubHz) noexcept;

    /** The share (0 to 1) of the last period's power that lies in its fundamental; while an
        earlier note is combed out, as the share would be without the comb's gain at the
        fundamental against its average gain. */
    static float fundamentalShare (const ChannelAnalysis& channel, const BlockConstants& k,
                                   float periodSamples) noexcept;
};
