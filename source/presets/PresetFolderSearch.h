#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One reading of the user preset folder from the disk: the preset files below it and the folders
    searched. Links are followed (a user may link a shared folder in), but each real folder is
    searched once however many ways lead to it, and the search stops at its limits, so that a
    link to a large tree (the system's /usr) costs a bounded time. Temporary files that a crashed
    save left behind are removed on the way, only where the preset folder holds them itself: never
    behind a link, which leads to folders that are not ours. */
namespace PresetFolderSearch
{
struct Limits
{
    /** Folders below the user folder, a linked folder counting as one. */
    int folderDepth = 12;
    /** Entries read from folders reached through a link, all of them together. */
    int entriesBehindLinks = 10000;
    /** Entries read in all, the user folder's own included. */
    int entries = 100000;
};

struct Result
{
    /** Each "*.xml" file's path from the top folder without ".xml", '/' between folders, in the
        order in which the system lists each folder's entries, depth first. */
    juce::StringArray names;
    /** Every folder searched, the top folder first (even when it is missing). */
    std::vector<juce::File> folders;
};

/** Searches the folder and its subfolders, hidden folders left out (".git", a sync tool's store:
    no presets of the user's). */
Result search (const juce::File& top, const Limits& limits);
} // namespace PresetFolderSearch
