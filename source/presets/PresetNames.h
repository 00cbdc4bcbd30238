#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What a preset name may be and where its file lies: pure functions of the name (and of the user
    folder that the framework reports), no file is read or written here.

    Names: a factory preset by its full name ("Factory/02 Bass Glue"); a user preset by its file's
    path relative to the user preset folder without ".xml", folders joined by '/' ("Live/Club"). A
    backslash in a name separates folders as well, on every platform, and empty or "." components
    name no folder: a load makes the name current as the list shows it ("AC\DC" and "AC//./DC" are
    "AC/DC"). */
namespace PresetNames
{
inline constexpr const char* fileExtension = ".xml";

/** A name as the preset list shows it: its folders joined by single '/'. Nothing for a name that
    leads outside the folder (an absolute path, a drive, a ".." component), before or after this,
    or into a folder named only with dots, which no directory search lists. */
std::optional<juce::String> nameInsideFolder (const juce::String& name);

/** The user's application-data folder + "Lowkraft/Presets". */
juce::File userPresetFolder();

/** The user file of a name, or the empty file for a name that would lie outside the user folder. */
juce::File fileOf (const juce::String& name);

/** The editor's text for a name: without "Factory/" and without a leading "NN " number. */
juce::String displayName (const juce::String& name);

/** A name that a preset can be stored under, or why it cannot. */
struct Check
{
    juce::String name;    // trimmed of white space at both ends, '/' in place of '\'
    juce::File file;      // its user file; the empty file when refused
    juce::String refusal; // empty when the name is usable

    bool isUsable() const { return refusal.isEmpty(); }
};

/** Whether a name under "Factory/" may be stored: only SAVE of a factory preset's exact name writes
    the user file that takes that preset's place. */
enum class FactoryNames
{
    refused,
    overrideAllowed
};

/** The one rule for the name of a stored preset file: not blank after trimming, not under
    "Factory/" (in any letter case, since Windows folders ignore it) unless allowed as an override,
    inside the user folder, and a path that every platform's file system keeps as typed and the
    preset list can show (no empty folder names, none of : * ? " < > | or control characters, no
    name ending in a dot or a space, no Windows device name, no hidden folder), and whose every
    folder and file, the save's temporary file included, has a name that Linux and Windows keep
    (255 bytes of UTF-8, 255 units of UTF-16). */
Check check (const juce::String& name, FactoryNames factoryNames = FactoryNames::refused);

/** The nearest name that check accepts (factory names refused): separators made single, folders
    outside or hidden dropped, forbidden characters replaced by '-', trailing dots and spaces cut,
    names too long cut short, device names prefixed with '_'. Empty when nothing usable is left. */
juce::String tidy (const juce::String& name);

/** The same refusal for every operation that finds a name taken. */
juce::String existsAlready (const juce::String& name);
} // namespace PresetNames
