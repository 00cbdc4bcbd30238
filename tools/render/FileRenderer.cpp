/*
 * Renders one audio source through the processor into a WAV file, block by block, and sets the
 * processor up beforehand from a state file, a preset or single parameter values. The setup
 * methods change the processor passed in and render uses it as it stands, so they have to run
 * first. Within render, each block is read, measured, processed in place, measured again and
 * written; the output is committed only after the writer is gone. Failures come back as a text in
 * error together with a false or non-zero return value.
 */
#include "FileRenderer.h"

#include "RenderInput.h"
#include "RenderOutput.h"

#include "presets/StoredTree.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iomanip>
#include <ostream>

namespace
{
/** Peak and RMS per channel over a whole file. */
struct LevelTotals
{
    // Summed in double because a long file adds up millions of small squares, which a float total
    // would gradually round away.
    double squares[2] {};
    float peaks[2] {};
    juce::int64 numSamples = 0;

    // Called once per block, so the totals grow over the whole file. numChannels must not exceed
    // 2, the size of both arrays.
    void add (const juce::AudioBuffer<float>& buffer, int numChannels)
    {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                squares[channel] += static_cast<double> (samples[i]) * samples[i];
                peaks[channel] = std::max (peaks[channel], std::abs (samples[i]));
            }
        }
        // Counted per channel: a stereo block of 512 samples adds 512, not 1024, so rmsDb can
        // divide each channel's sum by it directly.
        numSamples += buffer.getNumSamples();
    }

    // Takes the root of the mean square: a channel holding a constant 0.5 has a mean of 0.25 and
    // an RMS of 0.5. An empty source gives -100 instead of dividing by zero.
    float rmsDb (int channel) const
    {
        return numSamples > 0 ? LowkraftAudioProcessor::toDb (static_cast<float> (std::sqrt (squares[channel] / (double) numSamples)))
                              : -100.0f;
    }
    float peakDb (int channel) const { return LowkraftAudioProcessor::toDb (peaks[channel]); }
};

// seconds is the time the rendering took, not the length of the audio. The source needs a non-zero
// sample rate and at most two channels, as there are only two channel names.
void printSummary (std::ostream& out, const RenderInput& source, const LevelTotals& input, const LevelTotals& output,
                   double seconds)
{
    const double duration = static_cast<double> (source.lengthInSamples) / source.sampleRate;
    const char* channelNames[] = { "left", "right" };

    out << std::fixed << std::setprecision (2);
    // Precision stays set on the stream, so it drops to 0 for the sample rate alone and returns to
    // 2 for the levels.
    out << "duration: " << duration << " s at " << std::setprecision (0) << source.sampleRate << " Hz, "
        << source.numChannels << (source.numChannels == 1 ? " channel" : " channels") << "\n"
        << std::setprecision (2);
    for (int channel = 0; channel < source.numChannels; ++channel)
    {
        const char* name = source.numChannels == 1 ? "mono" : channelNames[channel];
        out << name << ": input peak " << input.peakDb (channel) << " dB, rms " << input.rmsDb (channel)
            << " dB; output peak " << output.peakDb (channel) << " dB, rms " << output.rmsDb (channel) << " dB\n";
    }
    // An 8-second source rendered in 0.5 seconds prints 16.0x. A clock that shows no elapsed time
    // prints 0.0 instead of dividing by zero.
    out << std::setprecision (1) << "speed: " << (seconds > 0.0 ? duration / seconds : 0.0) << "x real time\n";
}
} // namespace

// Both checks come before the processor is touched, so a false return leaves its state as it was.
bool FileRenderer::restoreState (LowkraftAudioProcessor& processor, const juce::File& stateFile, juce::String& error)
{
    juce::MemoryBlock block;
    if (! stateFile.existsAsFile() || ! stateFile.loadFileAsData (block))
    {
        error = "cannot read the state file '" + stateFile.getFullPathName() + "'";
        return false;
    }

    // The processor ignores an unreadable block without a word; here that is an error.
    if (StoredTree::readWrappedXml (block.getData(), (int) block.getSize()) == nullptr)
    {
        error = "'" + stateFile.getFullPathName() + "' holds no Lowkraft state block";
        return false;
    }

    processor.setStateInformation (block.getData(), (int) block.getSize());
    return true;
}

// An unknown name counts as a usage error, an unreadable preset file as a failure. Neither reaches
// loadPreset.
int FileRenderer::applyPreset (LowkraftAudioProcessor& processor, const juce::String& name, juce::String& error)
{
    auto& presets = processor.presetManager;
    if (! presets.getPresetNames().contains (name))
    {
        error = "unknown preset '" + name + "' (see --list-presets)";
        return RenderExitCode::usage;
    }

    // A listed user file that cannot be read would silently fall back to a factory preset of the
    // same name, or change nothing at all.
    const bool isFactoryPreset = findFactoryPreset (name) != nullptr;
    if (! isFactoryPreset && StoredTree::readDocumentFile (PresetManager::getPresetFile (name)) == nullptr)
    {
        error = "cannot read the preset file '" + PresetManager::getPresetFile (name).getFullPathName() + "'";
        return RenderExitCode::failure;
    }

    presets.loadPreset (name);
    return RenderExitCode::success;
}

// Only looks and writes nothing, so it can run ahead of savePreset. The messages about a taken
// name show the checked form of the name, not the text as typed.
int FileRenderer::checkPresetToSave (const juce::String& name, bool overwrite, juce::String& error)
{
    const auto check = PresetNames::check (name);
    if (! check.isUsable())
    {
        error = "cannot save the preset '" + name + "': " + check.refusal;
        return RenderExitCode::usage;
    }
    if (! overwrite && check.file.exists())
    {
        error = "a preset named '" + check.name + "' exists already (add --overwrite to replace it)";
        return RenderExitCode::usage;
    }
    return RenderExitCode::success;
}

// Turns the preset manager's status into an exit code. A taken or refused name is handled here
// even after checkPresetToSave has passed, since the preset files can change between the two
// calls.
int FileRenderer::savePreset (LowkraftAudioProcessor& processor, const juce::String& name, bool overwrite,
                              juce::String& error)
{
    const auto result = processor.presetManager.savePresetAs (name, overwrite);
    switch (result.status)
    {
        case PresetManager::FileResult::Status::done:
            return RenderExitCode::success;
        case PresetManager::FileResult::Status::nameTaken:
            error = "a preset named '" + PresetNames::check (name).name
                    + "' exists already (add --overwrite to replace it)";
            return RenderExitCode::usage;
        case PresetManager::FileResult::Status::refused:
            error = "cannot save the preset '" + name + "': " + result.reason;
            return RenderExitCode::usage;
        // Leaves the switch for the shared failure ending below, which passes on the manager's
        // reason.
        case PresetManager::FileResult::Status::failed:
            break;
    }
    error = result.reason;
    return RenderExitCode::failure;
}

// Settings apply in list order, so the last value wins when an id appears twice. Values are in the
// parameter's own units, and ids without a matching parameter are passed over.
void FileRenderer::applySettings (LowkraftAudioProcessor& processor,
                                  const std::vector<RenderRequest::ParameterSetting>& settings, std::ostream& log)
{
    for (const auto& setting : settings)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.apvts.getParameter (setting.id));
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        // With a range of 0 to 10, a setting of 12 becomes 10 and is logged. A value inside the
        // range comes back unchanged, which makes the exact comparison below reliable.
        const float clamped = juce::jlimit (range.start, range.end, setting.value);
        if (clamped != setting.value)
            log << "note: " << setting.id << "=" << setting.value << " is outside " << range.start << " to "
                << range.end << "; using " << clamped << "\n";

        // The parameter expects a normalised value from 0 to 1, hence the conversion from its own
        // units.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (clamped));
    }
}

// request.blockSize must be positive, because the loop advances by it.
int FileRenderer::render (const RenderRequest& request, LowkraftAudioProcessor& processor, std::ostream& out,
                          std::ostream& log, juce::String& error)
{
    RenderInput source;
    if (! source.open (request, log, error))
        return 1;

    // Input and output share one layout, so a mono source gives a mono file.
    const auto channelSet = source.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor.setBusesLayout (layout))
    {
        error = "the processor refused a " + juce::String (source.numChannels) + "-channel layout";
        return 1;
    }

    RenderOutput output; // declared before the writer, which writes into it until it is gone
    if (! output.open (request.output, error))
        return 1;

    juce::WavAudioFormat wav;
    auto stream = output.createStream();
    // The writer takes over the stream only if creation succeeds, so the unique_ptr keeps it until
    // the null check has passed.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), source.sampleRate,
                                                                          static_cast<unsigned int> (source.numChannels),
                                                                          request.bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write a " + juce::String (request.bitsPerSample) + "-bit WAV file at "
                + juce::String (source.sampleRate) + " Hz";
        return 1;
    }
    stream.release(); // the writer owns it now
    // Size of the audio data in bytes: 384000 samples in stereo at 24 bits make 384000 * 2 * 3 =
    // 2304000. The factors are widened to 64 bits first so that long files do not overflow.
    output.startAudio (static_cast<juce::uint64> (source.lengthInSamples) * static_cast<juce::uint64> (source.numChannels)
                       * static_cast<juce::uint64> (request.bitsPerSample / 8));

    // Calling prepareToPlay directly does not update the rate and block size that the base class
    // reports, so they are set here.
    processor.setRateAndBufferSizeDetails (source.sampleRate, request.blockSize);
    processor.setListeningToAdded (request.addedOnly); // before prepareToPlay: no crossfade at the start
    processor.prepareToPlay (source.sampleRate, request.blockSize);

    juce::AudioBuffer<float> block (source.numChannels, request.blockSize);
    juce::MidiBuffer midi;
    LevelTotals inputLevels, outputLevels;

    const bool reportProgress = source.lengthInSamples > static_cast<juce::int64> (source.sampleRate * 60.0);
    int lastReportedTenth = 0;
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 position = 0; position < source.lengthInSamples; position += request.blockSize)
    {
        const auto numSamples = static_cast<int> (std::min<juce::int64> (request.blockSize, source.lengthInSamples - position));
        // Shrinks the last block without reallocating: 48000 samples in blocks of 512 end with one
        // of 384. Old contents need not survive, as read fills the block next.
        block.setSize (source.numChannels, numSamples, false, false, true);
        if (! source.read (block, position, numSamples))
        {
            error = "reading '" + request.input.getFullPathName() + "' failed after "
                    + juce::String (static_cast<double> (position) / source.sampleRate, 2) + " s";
            return 1;
        }

        // Has to come before processBlock, which overwrites the same buffer with the output.
        inputLevels.add (block, source.numChannels);
        processor.processBlock (block, midi);
        outputLevels.add (block, source.numChannels);

        if (! writer->writeFromAudioSampleBuffer (block, 0, numSamples))
        {
            writer.reset();
            output.commit (error); // fails, saying why the write did
            return 1;
        }

        if (reportProgress)
        {
            // Integer division gives the completed tenths: of 4800000 samples, 479744 give 0 and
            // 480256 give 1, logged as 10 %. The last block always reaches 10.
            const auto tenth = static_cast<int> ((position + numSamples) * 10 / source.lengthInSamples);
            if (tenth > lastReportedTenth)
            {
                lastReportedTenth = tenth;
                log << "rendering: " << tenth * 10 << " %\n" << std::flush;
            }
        }
    }

    processor.releaseResources();
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

    writer.reset(); // writes the header with the final length
    if (! output.commit (error))
        return 1;

    // When the WAV itself goes to standard output, the summary moves to the log so that no text
    // mixes with the audio data.
    printSummary (output.isStandardOutput() ? log : out, source, inputLevels, outputLevels, seconds);
    return 0;
}
