#include "PresetNames.h"

#include "FactoryPresets.h"
#include "PresetFiles.h"

namespace
{
/** True for a name whose file would not lie inside the user folder: an absolute or network path,
    a drive ("C:"), or a ".." component between either kind of slash. */
bool leadsOutsideFolder (const juce::String& name)
{
    if (name.startsWithChar ('/') || name.startsWithChar ('\\'))
        return true;
    if (name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':')
        return true;

    juce::StringArray components;
    components.addTokens (name, "/\\", {});
    return components.contains ("..");
}

bool isDigit (juce::juce_wchar character)
{
    return character >= '0' && character <= '9';
}

bool isControlCharacter (juce::juce_wchar character)
{
    return character < ' ' || character == 0x7f;
}

const juce::String forbiddenCharacters (":*?\"<>|");

/** The name part before the first dot, as Windows matches it against its device names. */
bool isDeviceName (const juce::String& component)
{
    static const juce::StringArray deviceNames{ "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                                "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                                "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
    return deviceNames.contains (component.upToFirstOccurrenceOf (".", false, false).trimEnd(), true);
}

/** The longest name of one folder or file: Linux keeps 255 bytes of UTF-8, Windows 255 units of
    UTF-16. No character takes more units of UTF-16 than bytes of UTF-8, so the bytes decide. */
constexpr size_t longestFileNameBytes = 255;

/** The longest name on disk that a preset file of this name brings: its temporary file's. */
size_t bytesOnDisk (const juce::String& presetFileName)
{
    return PresetFiles::temporaryFileName (presetFileName + PresetNames::fileExtension, 0).getNumBytesAsUTF8();
}

bool isTooLong (const juce::String& component, bool isFolder)
{
    return (isFolder ? component.getNumBytesAsUTF8() : bytesOnDisk (component)) > longestFileNameBytes;
}

/** Why a folder or file name cannot be kept as typed on every platform or found by the listing:
    Windows drops a trailing dot or space and reserves the device names whatever extension
    follows; the listing skips hidden folders; no file system keeps a name past its longest. */
juce::String whyComponentIsUnusable (const juce::String& component, bool isFolder)
{
    if (component.isEmpty())
        return "A folder or preset name between two \"/\" is empty.";
    if (component.endsWithChar ('.') || component.endsWithChar (' '))
        return "A folder or preset name cannot end in a dot or a space.";
    if (isDeviceName (component))
        return "\"" + component.upToFirstOccurrenceOf (".", false, false).trimEnd() +
               "\" is a reserved device name on Windows.";
    if (isFolder && component.startsWithChar ('.'))
        return "A folder name cannot start with a dot: the folder would be hidden.";
    if (isTooLong (component, isFolder))
    {
        const auto longest = isFolder ? longestFileNameBytes : longestFileNameBytes - bytesOnDisk ({});
        return juce::String (isFolder ? "A folder name" : "The preset name") + " is too long: at most " +
               juce::String (longest) + " letters, fewer when they are accented.";
    }
    return {};
}
} // namespace

namespace PresetNames
{
std::optional<juce::String> nameInsideFolder (const juce::String& name)
{
    if (leadsOutsideFolder (name))
        return std::nullopt;

    juce::StringArray components;
    components.addTokens (name, "/\\", {});
    components.removeEmptyStrings (false);
    components.removeString (".");

    // The framework's directory search never lists a folder named only with dots, so a preset
    // inside one could be saved but never found again.
    for (int i = 0; i + 1 < components.size(); ++i)
        if (components[i].containsOnly ("."))
            return std::nullopt;

    const auto joined = components.joinIntoString ("/");
    if (leadsOutsideFolder (joined))
        return std::nullopt;
    return joined;
}

juce::File userPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Lowkraft")
        .getChildFile ("Presets");
}

juce::File fileOf (const juce::String& name)
{
    const auto relativePath = nameInsideFolder (name);
    if (!relativePath)
        return {};

    // Joined as text rather than through getChildFile, which would read a leading '~' as someone's
    // home folder. The last check catches anything the rules above did not foresee.
    const auto folder = userPresetFolder();
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + *relativePath +
                           fileExtension);
    return file.isAChildOf (folder) ? file : juce::File();
}

juce::String displayName (const juce::String& name)
{
    auto title = name.contains (factoryPrefix) ? name.fromFirstOccurrenceOf (factoryPrefix, false, false) : name;

    // "NN Title" loses its two-digit number and the space.
    constexpr int numberAndSpaceLength = 3;
    if (title.length() >= numberAndSpaceLength + 1 && isDigit (title[0]) && isDigit (title[1]) && title[2] == ' ')
        title = title.substring (numberAndSpaceLength);
    return title;
}

Check check (const juce::String& name, FactoryNames factoryNames)
{
    Check result;
    // A backslash separates folders as '/' does: Windows cannot keep one in a file name.
    result.name = name.trim().replaceCharacter ('\\', '/');
    auto refuse = [&result] (const juce::String& reason)
    {
        result.refusal = reason;
        return result;
    };

    if (result.name.isEmpty())
        return refuse ("Type a name for the preset.");
    const bool isFactoryOverride =
        factoryNames == FactoryNames::overrideAllowed && findFactoryPreset (result.name) != nullptr;
    if (result.name.startsWithIgnoreCase (factoryPrefix) && !isFactoryOverride)
        return refuse ("Names starting with \"Factory/\" belong to the built-in presets.");

    const auto file = fileOf (result.name);
    if (file == juce::File())
        return refuse ("The name must stay inside the preset folder: no \"..\", no leading \"/\", no drive.");

    for (const auto character : result.name)
        if (isControlCharacter (character))
            return refuse ("A preset name cannot contain control characters.");
    if (result.name.containsAnyOf (forbiddenCharacters))
        return refuse ("A preset name cannot contain : * ? \" < > |");

    juce::StringArray components;
    components.addTokens (result.name, "/", {});
    for (int i = 0; i < components.size(); ++i)
        if (const auto reason = whyComponentIsUnusable (components[i], i + 1 < components.size()); reason.isNotEmpty())
            return refuse (reason);

    result.file = file;
    return result;
}

juce::String tidy (const juce::String& name)
{
    juce::StringArray components;
    components.addTokens (name.replaceCharacter ('\\', '/'), "/", {});

    juce::StringArray kept;
    for (int i = 0; i < components.size(); ++i)
    {
        juce::String component;
        for (const auto character : components[i])
            component << (isControlCharacter (character) || forbiddenCharacters.containsChar (character)
                              ? juce::juce_wchar ('-')
                              : character);
        component = component.trim().trimCharactersAtEnd (". ");

        const bool isFolder = i + 1 < components.size();
        while (isTooLong (component, isFolder))
            component = component.dropLastCharacters (1).trimEnd().trimCharactersAtEnd (". ");
        if (component.isEmpty() || component == ".." || (isFolder && component.startsWithChar ('.')))
            continue;
        if (kept.isEmpty() && component.equalsIgnoreCase ("Factory") && isFolder)
            continue;
        if (isDeviceName (component))
            component = "_" + component;
        kept.add (component);
    }

    const auto tidied = kept.joinIntoString ("/");
    return check (tidied).isUsable() ? tidied : juce::String();
}

juce::String existsAlready (const juce::String& name)
{
    return "A preset named \"" + name + "\" exists already.";
}
} // namespace PresetNames
