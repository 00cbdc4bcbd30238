// The render tool's command line: any argument list, one argument per line of the input.
#include "FuzzTargets.h"

#include "RenderCommandLine.h"

namespace
{
int fuzzRenderArguments (const std::uint8_t* data, std::size_t size)
{
    if (size > 8192)
        return 0;

    // Text reaches these only as valid UTF-8 (typed, parsed from a checked document, or checked
    // on the command line).
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), static_cast<int> (size)))
        return 0;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));
    juce::StringArray arguments;
    arguments.addTokens (text, "\n", {});

    juce::String error;
    const auto request = parseRenderCommandLine (arguments, error);
    FuzzTargets::check (request.has_value() || error.isNotEmpty(), "a refused command line has no message");
    if (request && ! request->showHelp)
    {
        FuzzTargets::check (request->blockSize >= 1 && request->blockSize <= 65536, "block size out of range");
        FuzzTargets::check (request->bitsPerSample == 16 || request->bitsPerSample == 24 || request->bitsPerSample == 32,
                            "unsupported sample format accepted");
        for (const auto& setting : request->settings)
            FuzzTargets::check (std::isfinite (setting.value), "a non-finite parameter value was accepted");
    }
    return 0;
}

const FuzzTargets::Registration registration { "renderArguments", fuzzRenderArguments };
} // namespace
