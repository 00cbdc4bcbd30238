#include "FileRenderer.h"
#include "RenderCommandLine.h"
#include "RenderOutput.h"

#include <csignal>
#include <cstring>
#include <iostream>

int main (int argc, char* argv[])
{
    RenderOutput::removeTemporaryFileOnSignals();
#ifdef SIGXFSZ
    // Beyond the file size limit a write then fails (and is reported) instead of killing the tool.
    std::signal (SIGXFSZ, SIG_IGN);
#endif

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        // The framework reads past the end of text that is cut short in the middle of a UTF-8 sequence.
        if (! juce::CharPointer_UTF8::isValidString (argv[i], static_cast<int> (std::strlen (argv[i]))))
        {
            std::cerr << "lowkraft-render: argument " << i << " is not valid UTF-8 (see --help)\n";
            return RenderExitCode::usage;
        }
        arguments.add (juce::String::fromUTF8 (argv[i]));
    }

    juce::String error;
    const auto request = parseRenderCommandLine (arguments, error);
    if (! request)
    {
        std::cerr << "lowkraft-render: " << error << " (see --help)\n";
        return RenderExitCode::usage;
    }
    if (request->showHelp)
    {
        std::cout << getRenderUsage();
        return 0;
    }

    // The processor uses the framework's messaging classes (parameter notifications).
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<LowkraftAudioProcessor>();

    if (request->listPresets)
    {
        for (const auto& name : processor->presetManager.getPresetNames())
            std::cout << name << "\n";
        return RenderExitCode::success;
    }

    // A refused preset name is known before anything is rendered.
    if (request->savePresetName)
    {
        if (const int result =
                FileRenderer::checkPresetToSave (*request->savePresetName, request->overwritePreset, error);
            result != RenderExitCode::success)
        {
            std::cerr << "lowkraft-render: " << error << "\n";
            return result;
        }
    }

    // The state first, then the preset, then single parameters: each later one refines the last.
    if (request->stateFile && ! FileRenderer::restoreState (*processor, *request->stateFile, error))
    {
        std::cerr << "lowkraft-render: " << error << "\n";
        return RenderExitCode::failure;
    }
    if (request->presetName)
    {
        if (const int result = FileRenderer::applyPreset (*processor, *request->presetName, error);
            result != RenderExitCode::success)
        {
            std::cerr << "lowkraft-render: " << error << "\n";
            return result;
        }
    }

    if (request->pitchTracking)
        processor->setPitchTracking (LowkraftAudioProcessor::pitchTrackingFromText (*request->pitchTracking));

    FileRenderer::applySettings (*processor, request->settings, std::cerr);

    if (request->rendersAudio && FileRenderer::render (*request, *processor, std::cout, std::cerr, error) != 0)
    {
        std::cerr << "lowkraft-render: " << error << "\n";
        return RenderExitCode::failure;
    }

    // Saved last, so that a failed render leaves no preset behind either.
    if (request->savePresetName)
    {
        if (const int result =
                FileRenderer::savePreset (*processor, *request->savePresetName, request->overwritePreset, error);
            result != RenderExitCode::success)
        {
            std::cerr << "lowkraft-render: " << error << "\n";
            return result;
        }
        const auto savedName = processor->presetManager.getCurrentPresetName();
        std::cout << "saved preset " << savedName << ": " << PresetManager::getPresetFile (savedName).getFullPathName()
                  << "\n";
    }
    return 0;
}
