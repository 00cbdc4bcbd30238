#include "PresetFolderSearch.h"

#include "PresetFiles.h"
#include "PresetNames.h"

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#if !JUCE_WINDOWS
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace
{
struct Entry
{
    juce::String name;
    bool isFolder = false;
    bool isLink = false; // the entry itself is a link, to a folder or a file
    bool isHidden = false;
};

/** A folder's identity, the same for every path that leads to it. */
struct FolderId
{
    juce::uint64 device = 0, node = 0;

    bool operator<(const FolderId& other) const
    {
        return std::tie (device, node) < std::tie (other.device, other.node);
    }
};

/** Nothing for a path that is no folder (missing, a file, a broken link). */
std::optional<FolderId> identifyFolder (const juce::File& folder)
{
#if JUCE_WINDOWS
    if (!folder.isDirectory())
        return std::nullopt;
    // The framework's identifier leaves the volume out; a folder it cannot name is known by its path.
    const auto node = folder.getFileIdentifier();
    return node != 0 ? FolderId{ 0, node } : FolderId{ 1, (juce::uint64) folder.getFullPathName().hashCode64() };
#else
    // The framework's identifier is the node alone, which folders on two file systems can share.
    struct stat info;
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || !S_ISDIR (info.st_mode))
        return std::nullopt;
    return FolderId{ (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
#endif
}

/** Calls visit (entry) for each entry of the folder in the order in which the system lists them
    (the order of the framework's directory search), until it returns false. Names made only of
    dots are passed over, as the framework's search passes them over. */
template <typename Visit> void readFolder (const juce::File& folder, Visit&& visit)
{
#if JUCE_WINDOWS
    for (const auto& found : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        Entry entry{ found.getFile().getFileName(), found.isDirectory(), false, found.isHidden() };
        entry.isLink = entry.isFolder && found.getFile().isSymbolicLink();
        if (!visit (entry))
            return;
    }
#else
    // The framework's search asks the system for each entry's size, times and write access; the
    // listing needs only the kind, which the folder's own record mostly gives without a look-up.
    const std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folder.getFullPathName().toRawUTF8()), ::closedir);
    if (dir == nullptr)
        return;

    const auto folderPath = folder.getFullPathName() + "/";
    while (const auto* record = ::readdir (dir.get()))
    {
        const auto nameBytes = (int) std::strlen (record->d_name);
        // A name that is no UTF-8 names no preset, and the framework's text would read past it.
        if (!juce::CharPointer_UTF8::isValidString (record->d_name, nameBytes))
            continue;

        Entry entry;
        entry.name = juce::String::fromUTF8 (record->d_name, nameBytes);
        if (entry.name.containsOnly ("."))
            continue;
        entry.isHidden = entry.name.startsWithChar ('.');

        const auto kind = record->d_type;
        if (kind == DT_DIR)
            entry.isFolder = true;
        else if (kind == DT_LNK || kind == DT_UNKNOWN)
        {
            const auto path = folderPath + entry.name;
            struct stat info;
            entry.isFolder = ::stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
            entry.isLink = kind == DT_LNK || (::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode));
        }
        if (!visit (entry))
            return;
    }
#endif
}

class Search
{
public:
    explicit Search (const PresetFolderSearch::Limits& limitsToKeep)
        : limits (limitsToKeep)
    {
    }

    void searchFolder (const juce::File& folder, const juce::String& prefix, int depth, bool behindLink)
    {
        const auto id = identifyFolder (folder);
        if (!id || !searched.insert (*id).second)
            return;
        if (depth > 0)
            result.folders.push_back (folder);

        const auto folderPath = folder.getFullPathName() + juce::File::getSeparatorString();
        readFolder (
            folder,
            [&] (const Entry& entry)
            {
                if (entriesRead >= limits.entries ||
                    (behindLink && entriesReadBehindLinks >= limits.entriesBehindLinks))
                    return false;
                ++entriesRead;
                if (behindLink)
                    ++entriesReadBehindLinks;

                // Joined as text: a name starting with '~' is no one's home folder here. Made only
                // where needed: the framework's path parsing costs more than the rest of an entry.
                const auto fileOf = [&] { return juce::File (folderPath + entry.name); };
                if (entry.isFolder)
                {
                    if (entry.isHidden)
                        return true;
                    if (depth >= limits.folderDepth)
                        return true;
                    searchFolder (fileOf(), prefix + entry.name + "/", depth + 1, behindLink || entry.isLink);
                }
                else if (isPresetFileName (entry.name))
                    result.names.add (
                        (prefix + entry.name).replaceCharacter ('\\', '/').dropLastCharacters (extension.length()));
                else if (!behindLink && !entry.isLink && PresetFiles::isTemporaryFileName (entry.name))
                {
                    if (const auto file = fileOf(); PresetFiles::isAbandonedTemporaryFile (file))
                        file.deleteFile();
                }
                return true;
            });
    }

    PresetFolderSearch::Result result;

private:
    bool isPresetFileName (const juce::String& name) const
    {
        return ignoreCase ? name.endsWithIgnoreCase (extension) : name.endsWith (extension);
    }

    const PresetFolderSearch::Limits& limits;
    const juce::String extension{ PresetNames::fileExtension };
    const bool ignoreCase = !juce::File::areFileNamesCaseSensitive();
    std::set<FolderId> searched;
    int entriesRead = 0, entriesReadBehindLinks = 0;
};
} // namespace

namespace PresetFolderSearch
{
Result search (const juce::File& top, const Limits& limits)
{
    Search search (limits);
    search.result.folders.push_back (top);
    search.searchFolder (top, {}, 0, false);
    return std::move (search.result);
}
} // namespace PresetFolderSearch
