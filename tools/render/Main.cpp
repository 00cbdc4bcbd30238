#include "FileRenderer.h"
#include "RenderCommandLine.h"

#include <iostream>

namespace
{
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    juce::String error;
    const auto request = parseRenderCommandLine (arguments, error);
    if (! request)
    {
        std::cerr << "lowkraft-render: " << error << " (see --help)\n";
        return exitUsage;
    }
    if (request->showHelp)
    {
        std::cout << getRenderUsage();
        return 0;
    }

    // The processor uses the framework's messaging classes (parameter notifications).
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<LowkraftAudioProcessor>();

    FileRenderer::applySettings (*processor, request->settings, std::cerr);

    if (FileRenderer::render (*request, *processor, std::cout, std::cerr, error) != 0)
    {
        std::cerr << "lowkraft-render: " << error << "\n";
        return exitFailure;
    }
    return 0;
}
