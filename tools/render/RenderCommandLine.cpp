/*
 * Turns the tool's arguments into a RenderRequest, or into a one-line error and no request. A
 * single pass over the arguments checks each option's value as it is met and sets the loose file
 * names aside. Rules that involve several options are applied after that pass, so options may come
 * in any order. Nothing here opens a file or touches the processor: paths are only resolved, and
 * whether a preset exists or a value is in range is left to the later steps that use the request.
 */
#include "RenderCommandLine.h"

#include <algorithm>
#include <limits>

#include "processor/ParameterIds.h"

namespace
{
// The comparison is exact and case-sensitive, so "Mix" is refused where "mix" is known.
bool isKnownParameter (const juce::String& id)
{
    for (const auto* known : ParameterIds::all)
        if (id == known)
            return true;
    return false;
}

/** A plain decimal number (sign, digits, point, exponent) and nothing else. */
std::optional<float> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The character filter keeps out forms that strtod would accept, such as "inf", "nan" and
    // hexadecimal "0x10". The digit test drops leftovers like "-" or "e".
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-.0123456789eE") || ! trimmed.containsAnyOf ("0123456789"))
        return std::nullopt;

    // This copy has to outlive the check below, because end points into it.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // Text that passes the filter can still be malformed: for "1-2" strtod stops at the "-", so
    // end is not at the terminator. "1e999" overflows to infinity and is refused too.
    if (end == nullptr || *end != '\0' || ! std::isfinite (value))
        return std::nullopt;
    // Beyond the float range it is simply far out of every parameter's range (and then clamped).
    constexpr double largest = std::numeric_limits<float>::max();
    // Clamping comes before the cast because converting a double outside float's range is
    // undefined. "1e50" therefore becomes the largest float, not an error.
    return static_cast<float> (std::clamp (value, -largest, largest));
}

// The words work for every parameter, since the ID is not known here: "mix=on" gives 1.0 just as
// "killTrench=on" does. Case and surrounding spaces don't matter.
std::optional<float> parseSwitchOrNumber (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();
    if (lower == "on" || lower == "true")
        return 1.0f;
    if (lower == "off" || lower == "false")
        return 0.0f;
    return parseNumber (text);
}

std::optional<int> parseWholeNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Nine digits at most keep the value within an int (999999999 against 2147483647). Signs are
    // not in the allowed set, so "-5" and "+5" are both refused.
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return std::nullopt;
    return trimmed.getIntValue();
}
} // namespace

// The parameter IDs and the defaults (512 samples, 32 bits) are typed out by hand, so a change to
// the parameter table, to RenderRequest or to the parser has to be repeated here.
juce::String getRenderUsage()
{
    return "usage: lowkraft-render [options] INPUT OUTPUT.wav\n"
           "       lowkraft-render [options] --demo OUTPUT.wav\n"
           "       lowkraft-render [options] --save-preset NAME\n"
           "\n"
           "Runs an audio file (WAV, AIFF, FLAC or Ogg; mono or stereo) through Lowkraft and writes a WAV file\n"
           "at the input's sample rate. OUTPUT may also be a character device or a FIFO (/dev/null,\n"
           "/dev/stdout into a pipe), written as it is.\n"
           "\n"
           "options:\n"
           "  --state FILE     restore a saved state block first (as the standalone's \"Save current state...\"\n"
           "                   writes it)\n"
           "  --preset NAME    then apply a preset: a factory name such as \"Factory/03 Small Speaker\" or a\n"
           "                   user preset's name (see --list-presets)\n"
           "  --set ID=VALUE   then set a parameter (repeatable); IDs: sub body bite movement monoLows follow\n"
           "                   drive killTrench mix output; switches take 0/1 or on/off; output is in dB\n"
           "  --tracking classic|precise\n"
           "                   how the sub follows the pitch (default: what the state or preset says, else\n"
           "                   precise)\n"
           "  --block N        block size in samples (default 512)\n"
           "  --bits 16|24|32  output sample format (default 32, floating point)\n"
           "  --demo           use the built-in 8-second bass riff instead of an input file\n"
           "  --added-only     write only what Lowkraft adds: the output minus the input at the output\n"
           "                   trim's gain\n"
           "  --save-preset NAME  then store the resulting settings as a user preset (\"Live/Club\"); with\n"
           "                   no audio files it renders nothing\n"
           "  --overwrite      let --save-preset replace an existing preset of that name\n"
           "  --list-presets   print every preset name, one per line, and render nothing\n"
           "  --help           show this text\n";
}

// When an option that holds one value is repeated, the last one wins; --set adds an entry each
// time.
std::optional<RenderRequest> parseRenderCommandLine (const juce::StringArray& arguments, juce::String& error)
{
    RenderRequest request;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Takes the next argument whatever it looks like, so "--preset --demo" asks for a preset
        // named "--demo". Moving i on keeps the loop from reading the value again as an option or
        // file name.
        auto takeValue = [&] (juce::String& value) -> bool
        {
            if (i + 1 >= arguments.size())
            {
                error = argument + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };

        if (argument == "--help" || argument == "-h")
        {
            // Returns at once, so later arguments are not checked and the rules after the loop
            // don't apply; a mistake before --help is still reported.
            request.showHelp = true;
            return request;
        }

        if (argument == "--demo")
        {
            request.useDemo = true;
        }
        else if (argument == "--added-only")
        {
            request.addedOnly = true;
        }
        else if (argument == "--list-presets")
        {
            request.listPresets = true;
        }
        else if (argument == "--preset")
        {
            juce::String name;
            if (! takeValue (name))
                return std::nullopt;
            request.presetName = name;
        }
        else if (argument == "--save-preset")
        {
            juce::String name;
            if (! takeValue (name))
                return std::nullopt;
            request.savePresetName = name;
        }
        else if (argument == "--overwrite")
        {
            request.overwritePreset = true;
        }
        else if (argument == "--state")
        {
            juce::String path;
            if (! takeValue (path))
                return std::nullopt;
            // An empty path would resolve to the working directory itself.
            if (path.isEmpty())
            {
                error = "--state needs a file name";
                return std::nullopt;
            }
            // A relative path is taken from the working directory; an absolute one is kept as it
            // is.
            request.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }
        else if (argument == "--set")
        {
            juce::String assignment;
            if (! takeValue (assignment))
                return std::nullopt;

            // Splits at the first "=". Without one this returns the whole text, which is why the
            // next test looks for the "=" separately. For "drive = on" the ID is "drive" and the
            // value " on", which the number parser trims.
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! assignment.containsChar ('=') || id.isEmpty())
            {
                error = "--set expects ID=VALUE, got '" + assignment + "'";
                return std::nullopt;
            }
            if (! isKnownParameter (id))
            {
                error = "unknown parameter ID '" + id + "'";
                return std::nullopt;
            }

            const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false);
            const auto value = parseSwitchOrNumber (valueText);
            if (! value)
            {
                error = "the value of " + id + " is not a number: '" + valueText + "'";
                return std::nullopt;
            }
            request.settings.push_back ({ id, *value });
        }
        else if (argument == "--tracking")
        {
            juce::String tracking;
            if (!takeValue (tracking))
                return std::nullopt;
            if (tracking != "classic" && tracking != "precise")
            {
                error = "--tracking expects classic or precise, got '" + tracking + "'";
                return std::nullopt;
            }
            request.pitchTracking = tracking;
        }
        else if (argument == "--block")
        {
            juce::String text;
            if (! takeValue (text))
                return std::nullopt;
            const auto blockSize = parseWholeNumber (text);
            // The empty result is tested first, since the comparisons dereference it.
            if (! blockSize || *blockSize < 1 || *blockSize > 65536)
            {
                error = "--block expects a whole number from 1 to 65536, got '" + text + "'";
                return std::nullopt;
            }
            request.blockSize = *blockSize;
        }
        else if (argument == "--bits")
        {
            juce::String text;
            if (! takeValue (text))
                return std::nullopt;
            const auto bits = parseWholeNumber (text);
            if (! bits || (*bits != 16 && *bits != 24 && *bits != 32))
            {
                error = "--bits expects 16, 24 or 32, got '" + text + "'";
                return std::nullopt;
            }
            request.bitsPerSample = *bits;
        }
        else if (argument.startsWith ("-") && argument != "-")
        {
            // A lone "-" counts as a file name. A file whose name begins with a dash has to be
            // given as "./-take.wav".
            error = "unknown option '" + argument + "'";
            return std::nullopt;
        }
        else
        {
            // Input or output is decided only after the loop, because --demo may still follow.
            positional.add (argument);
        }
    }

    if (request.overwritePreset && ! request.savePresetName)
    {
        error = "--overwrite goes with --save-preset";
        return std::nullopt;
    }

    // Other options given along with --list-presets are accepted but have no effect, as main
    // returns after printing the names.
    if (request.listPresets)
    {
        if (! positional.isEmpty())
        {
            error = "--list-presets takes no file names";
            return std::nullopt;
        }
        if (request.savePresetName)
        {
            error = "--list-presets cannot be combined with --save-preset";
            return std::nullopt;
        }
        return request;
    }

    // Making a preset needs no audio at all.
    if (request.savePresetName && positional.isEmpty() && ! request.useDemo)
    {
        // input and output stay unset, so main must not call render for this request.
        request.rendersAudio = false;
        return request;
    }

    const int expected = request.useDemo ? 1 : 2;
    if (positional.size() != expected)
    {
        error = request.useDemo ? "--demo takes one file name, the output"
                                : "expected an input and an output file";
        return std::nullopt;
    }

    auto toFile = [] (const juce::String& path)
    { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };

    if (! request.useDemo)
        request.input = toFile (positional[0]);
    // The output is the last name: index 0 with --demo, index 1 after an input.
    request.output = toFile (positional[expected - 1]);
    return request;
}
