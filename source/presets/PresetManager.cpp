/*
 * Keeps the live parameter tree, the current preset's name and a clean snapshot in step with the
 * preset files and the built-in presets. Loads, restores and successful saves end in makeCurrent,
 * which records name and snapshot together; isModified later compares the live parameters and tree
 * with that snapshot. The name, the snapshot and the storedNowhere mark are shared between threads
 * and change under stateLock. Operations that the host should hear of release that lock first and
 * then call tellHostStateChanged. Whatever writes, moves or deletes a file also makes folderIndex
 * forget its listing, so that the next list of names is read afresh.
 */
#include "PresetManager.h"

#include "PresetFiles.h"
#include "StoredTree.h"

namespace
{
// Refused is for a request turned down by a rule or because its preset is not there; failed,
// below, is for work on the disk that was tried and did not succeed.
PresetManager::FileResult refusedBecause (const juce::String& reason)
{
    return { PresetManager::FileResult::Status::refused, reason };
}

PresetManager::FileResult failedBecause (const juce::String& reason)
{
    return { PresetManager::FileResult::Status::failed, reason };
}

PresetManager::FileResult missingFile (const juce::String& name)
{
    return refusedBecause ("The preset file of \"" + name + "\" no longer exists.");
}

PresetManager::FileResult cannotRemove (const juce::String& name)
{
    return failedBecause ("Cannot remove the preset file of \"" + name + "\".");
}

/** True if the two trees hold different properties, in any order. */
bool propertiesDiffer (const juce::ValueTree& a, const juce::ValueTree& b, const juce::Identifier& skipped = {})
{
    // With equal counts it is enough to look up the properties of one side: if nothing is skipped
    // and each of a's is in b, b has no room for an extra one. With "value" skipped, {id=gain,
    // value=0.5} and {value=0.7, id=gain} count as the same.
    if (a.getNumProperties() != b.getNumProperties())
        return true;
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        if (name != skipped && (!b.hasProperty (name) || a.getProperty (name) != b.getProperty (name)))
            return true;
    }
    return false;
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree)
    : parameters (parameterTree)
    , defaultState (parameterTree.copyState())
{
    // Only ranged parameters carry the ID under which the tree keeps a raw value. The pointers are
    // collected once, and their order ties parameterValues[i] to cleanValues[i] from here on.
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameterValues.push_back (parameters.getRawParameterValue (ranged->paramID));
    // Must come before markClean, which writes into cleanValues by index without growing it.
    cleanValues.resize (parameterValues.size());
    markClean();
    getUserPresetDirectory().createDirectory();
}

// Built-in names come first, then the user's. indexOfPreset relies on the same order, so the two
// must change together.
juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets)
        names.add (preset.name);
    names.addArray (folderIndex.getUserNames());
    return names;
}

int PresetManager::indexOfPreset (const juce::String& name) const
{
    for (size_t i = 0; i < factoryPresets.size(); ++i)
        if (name == factoryPresets[i].name)
            return static_cast<int> (i);

    const auto userIndex = folderIndex.indexOf (name);
    // User presets follow the built-in ones: with 10 built-in presets, the user name at place 2
    // gets index 12. Each call may list the folder again, so an index fits only the list as it
    // stood then.
    return userIndex < 0 ? -1 : static_cast<int> (factoryPresets.size()) + userIndex;
}

juce::String PresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock lock (stateLock);
    return currentPresetName;
}

// Renames what is loaded without touching a file or a parameter, and takes the present values as
// clean. An empty name becomes the default preset's.
void PresetManager::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    makeCurrent (name.isEmpty() ? juce::String (defaultPresetName) : name, parameters.copyState());
}

PresetManager::FileResult PresetManager::loadPreset (const juce::String& requestedName)
{
    // A name that nameInsideFolder gives no answer for is kept as requested, so that it can still
    // match a built-in preset or appear in the message.
    const auto name = PresetNames::nameInsideFolder (requestedName).value_or (requestedName);
    {
        const juce::ScopedLock lock (stateLock);
        const auto file = getPresetFile (name);
        // The file is tried first, so a saved version of a built-in preset wins over the built-in
        // values. Those are the fallback when the file is missing or cannot be read.
        if (auto document = StoredTree::readDocumentFile (file))
        {
            // Missing options are filled in before the snapshot below is taken; added afterwards,
            // they would make a freshly loaded preset look modified.
            StoredTree::install (parameters, withOptionsOfTreesWithoutThem (juce::ValueTree::fromXml (*document)));
            makeCurrent (name, parameters.copyState());
        }
        else if (!applyFactoryValues (name))
        {
            // Reached with parameters and name unchanged. The order tells three cases apart: a
            // file that is there but unreadable, a name that leads to no file path at all, and a
            // path whose file is gone.
            if (file.exists())
                return failedBecause ("Cannot read the preset file of \"" + name + "\".");
            if (file == juce::File())
                return refusedBecause ("There is no preset named \"" + name + "\".");
            return missingFile (name);
        }
    }
    tellHostStateChanged();
    return {};
}

// Goes straight to the built-in values, even when the user has saved a file under the same name;
// loadPreset would prefer that file.
bool PresetManager::loadFactoryPreset (const juce::String& name)
{
    {
        const juce::ScopedLock lock (stateLock);
        if (!applyFactoryValues (name))
            return false;
    }
    tellHostStateChanged();
    return true;
}

// Call under stateLock. An unknown name returns false before anything is changed. The default tree
// is installed as a copy because a ValueTree shares its data: later edits of the live tree would
// otherwise alter the defaults too.
bool PresetManager::applyFactoryValues (const juce::String& name)
{
    const auto* preset = findFactoryPreset (name);
    if (preset == nullptr)
        return false;

    // Starting from the default tree drops whatever a file or a restored state added to it.
    parameters.replaceState (defaultState.createCopy());
    applyFactoryPreset (parameters, *preset);
    makeCurrent (preset->name, parameters.copyState());
    return true;
}

void PresetManager::loadDefaultPreset()
{
    loadFactoryPreset (defaultPresetName);
}

// Call under stateLock with a name that passed its check. On failure the current name becomes the
// requested one and storedNowhere is set; savePresetAs undoes both, while saveCurrentPreset lets
// them stand.
PresetManager::FileResult PresetManager::writeCurrentValues (const PresetNames::Check& name)
{
    // Counted at the start so that the failing returns, which never reach makeCurrent, are counted
    // as well. A successful write counts twice.
    noteChange();
    PresetFiles::FoldersFor folders (name.file);
    if (folders.result().failed())
    {
        storedNowhere = true;
        currentPresetName = name.name;
        return failedBecause ("Cannot make the folder of \"" + name.name + "\": " + folders.result().getErrorMessage());
    }

    // One copy serves both the file and the clean snapshot, so the tree compared against later is
    // the one that was written.
    const auto snapshot = parameters.copyState();
    const auto document = snapshot.createXml();
    const bool written = document != nullptr && StoredTree::writeDocumentFile (*document, name.file);
    folderIndex.forget(); // after the write: a listing made meanwhile (the watch) missed it
    if (!written)
    {
        // The old clean snapshot stays: the parameters are still not stored anywhere.
        storedNowhere = true;
        currentPresetName = name.name;
        return failedBecause ("Cannot write the preset file of \"" + name.name + "\".");
    }

    // Only now may new folders stay: on an earlier return the destructor of FoldersFor takes the
    // empty ones away again.
    folders.keep();
    makeCurrent (name.name, snapshot);
    return {};
}

PresetManager::FileResult PresetManager::saveCurrentPreset()
{
    FileResult result;
    {
        const juce::ScopedLock lock (stateLock);
        // Factory names are allowed here: saving while a built-in preset is current writes a user
        // file that from then on takes its place in loadPreset.
        const auto name = PresetNames::check (currentPresetName, PresetNames::FactoryNames::overrideAllowed);
        if (!name.isUsable())
            return refusedBecause (name.refusal);
        result = writeCurrentValues (name);
    }
    // Sent after a failed write too, since that may have changed the modified mark.
    tellHostStateChanged();
    return result;
}

bool PresetManager::isModified() const
{
    const juce::ScopedLock lock (stateLock);
    return storedNowhere || differsFromCleanState();
}

// Call under stateLock. Values are compared exactly, so a parameter moved from 0.5 to 0.7 and back
// to 0.5 is no longer a difference. Without a valid clean tree nothing counts as changed.
bool PresetManager::differsFromCleanState() const
{
    if (!cleanState.isValid())
        return false;

    // Each parameter's value is read from the parameter itself: the live tree's PARAM values are
    // brought up to date only when the tree is copied.
    for (size_t i = 0; i < parameterValues.size(); ++i)
        if (parameterValues[i]->load() != cleanValues[i])
            return true;

    // Everything else in the tree (options, foreign elements, other attributes) is compared as it
    // stands, the value attributes of elements that carry a parameter's ID aside.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");
    const auto& live = parameters.state;
    // Children are compared place by place below, so equal counts are needed first, and the same
    // children in another order count as a change.
    if (live.getType() != cleanState.getType() || live.getNumChildren() != cleanState.getNumChildren() ||
        propertiesDiffer (live, cleanState))
        return true;

    for (int i = 0; i < live.getNumChildren(); ++i)
    {
        const auto liveChild = live.getChild (i);
        const auto cleanChild = cleanState.getChild (i);
        const bool carriesAParameter =
            parameters.getParameter (liveChild.getProperty (idProperty).toString()) != nullptr;
        // An element with children of its own is compared whole, its value included, even if it
        // has a parameter's ID. A plain parameter element skips "value", which the loop over
        // parameterValues has already covered.
        if (!carriesAParameter || liveChild.getNumChildren() > 0)
        {
            if (!liveChild.isEquivalentTo (cleanChild))
                return true;
        }
        else if (liveChild.getType() != cleanChild.getType() || cleanChild.getNumChildren() > 0 ||
                 propertiesDiffer (liveChild, cleanChild, valueProperty))
            return true;
    }
    return false;
}

// The snapshot must be a copy, never the live tree: assigning a ValueTree shares its data, and a
// shared tree would follow every edit and never differ.
void PresetManager::takeCleanSnapshot (const juce::ValueTree& snapshot)
{
    cleanState = snapshot;
    for (size_t i = 0; i < parameterValues.size(); ++i)
        cleanValues[i] = parameterValues[i]->load();
}

void PresetManager::markClean()
{
    const juce::ScopedLock lock (stateLock);
    takeCleanSnapshot (parameters.copyState());
    storedNowhere = false;
    noteChange();
}

// Tree and name are taken under one lock, so a load on another thread cannot pair the new values
// with the old name. The modified mark is not part of the result.
PresetManager::StoredState PresetManager::captureState() const
{
    const juce::ScopedLock lock (stateLock);
    return { parameters.copyState(), currentPresetName };
}

// The restored state becomes the clean one, whether or not it was modified when captured. Unlike
// the loads, this sends the host no notice.
void PresetManager::restoreState (const juce::ValueTree& tree, const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    StoredTree::install (parameters, withOptionsOfTreesWithoutThem (tree));
    makeCurrent (name.isEmpty() ? juce::String (defaultPresetName) : name, parameters.copyState());
}

// Call under stateLock. Clearing storedNowhere and renewing the snapshot belong together, because
// isModified reports true if either one says so.
void PresetManager::makeCurrent (const juce::String& name, const juce::ValueTree& snapshot)
{
    currentPresetName = name;
    storedNowhere = false;
    takeCleanSnapshot (snapshot);
    noteChange();
}

void PresetManager::noteChange()
{
    changeCount.fetch_add (1, std::memory_order_release);
}

// Call without stateLock: the processor's listeners run inside this call, and a host that answers
// by asking for the state from another thread would wait for that lock.
void PresetManager::tellHostStateChanged()
{
    parameters.processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

PresetManager::FileResult PresetManager::savePresetAs (const juce::String& name, bool replaceConfirmed)
{
    const auto check = PresetNames::check (name);
    if (!check.isUsable())
        return refusedBecause (check.refusal);

    FileResult result;
    {
        const juce::ScopedLock lock (stateLock);
        // Returns before anything is changed, so the caller can ask the user and call again with
        // replaceConfirmed set.
        if (check.file.exists() && !replaceConfirmed)
            return { FileResult::Status::nameTaken, PresetNames::existsAlready (check.name) };

        // A failed Save as leaves everything as it was, the current name included.
        const auto previousName = currentPresetName;
        const auto previouslyStoredNowhere = storedNowhere;
        result = writeCurrentValues (check);
        // The clean snapshot needs no restoring, as writeCurrentValues replaces it only after a
        // successful write.
        if (!result.wasDone())
        {
            currentPresetName = previousName;
            storedNowhere = previouslyStoredNowhere;
            return result;
        }
    }
    tellHostStateChanged();
    return result;
}

PresetManager::FileResult PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    {
        const juce::ScopedLock lock (stateLock);
        if (findFactoryPreset (oldName) != nullptr)
            return refusedBecause ("Built-in presets cannot be renamed; Save as makes a copy under a new name.");

        const auto source = getPresetFile (oldName);
        if (source == juce::File() || !source.existsAsFile())
            return missingFile (oldName);

        const auto check = PresetNames::check (newName);
        if (!check.isUsable())
            return refusedBecause (check.refusal);
        // Must come before the test for an existing file, which would find the preset's own file
        // and report the name as taken.
        if (check.name == oldName)
            return {};
        if (check.file.exists())
            return { FileResult::Status::nameTaken, PresetNames::existsAlready (check.name) };

        const auto moved = PresetFiles::move (source, check.file, getUserPresetDirectory());
        folderIndex.forget();
        if (moved.failed())
            return failedBecause ("Cannot move the preset file to \"" + check.name + "\": " + moved.getErrorMessage());

        // The file's contents did not change, so the clean snapshot and the modified mark still hold.
        if (currentPresetName != oldName)
            return {};
        currentPresetName = check.name;
        noteChange();
    }
    tellHostStateChanged();
    return {};
}

PresetManager::FileResult PresetManager::deletePreset (const juce::String& name)
{
    {
        const juce::ScopedLock lock (stateLock);
        if (findFactoryPreset (name) != nullptr)
            return refusedBecause ("Built-in presets cannot be deleted.");

        const auto file = getPresetFile (name);
        if (file == juce::File() || !file.existsAsFile())
            return missingFile (name);

        const bool removed = PresetFiles::remove (file, getUserPresetDirectory());
        folderIndex.forget();
        if (!removed)
            return cannotRemove (name);
        // Deleting another preset changes nothing in the plug-in's own state. For the current one,
        // values and name stay loaded, but no file holds them any more, so they count as modified.
        if (currentPresetName != name)
            return {};
        storedNowhere = true;
        noteChange();
    }
    tellHostStateChanged();
    return {};
}

PresetManager::FileResult PresetManager::restoreFactoryPreset (const juce::String& name)
{
    {
        const juce::ScopedLock lock (stateLock);
        if (findFactoryPreset (name) == nullptr)
            return refusedBecause ("\"" + name + "\" is not a built-in preset.");

        const auto file = getPresetFile (name);
        if (!file.existsAsFile())
            return refusedBecause ("\"" + getDisplayName (name) + "\" has no saved version to remove.");

        const bool removed = PresetFiles::remove (file, getUserPresetDirectory());
        folderIndex.forget();
        if (!removed)
            return cannotRemove (name);

        // Loads the built-in values whichever preset was current. The result can be ignored
        // because the name was found among the factory presets above.
        applyFactoryValues (name);
    }
    tellHostStateChanged();
    return {};
}

// Together with isShadowedFactoryPreset this splits the names that have a file: a built-in name is
// shadowed, any other is a user preset. Without a file both are false.
bool PresetManager::isUserPresetOnDisk (const juce::String& name)
{
    return findFactoryPreset (name) == nullptr && getPresetFile (name).existsAsFile();
}

bool PresetManager::isShadowedFactoryPreset (const juce::String& name)
{
    return findFactoryPreset (name) != nullptr && getPresetFile (name).existsAsFile();
}

// Only remembers the value for trees loaded or restored later; the live tree is left as it is.
void PresetManager::setOptionOfTreesWithoutIt (const juce::Identifier& name, const juce::String& value)
{
    const juce::ScopedLock lock (stateLock);
    optionsOfTreesWithoutThem.set (name, value);
}

juce::ValueTree PresetManager::withOptionsOfTreesWithoutThem (const juce::ValueTree& tree) const
{
    auto result = tree;
    for (const auto& option : optionsOfTreesWithoutThem)
        if (StoredTree::getOption (result, option.name).isEmpty())
        {
            // For ValueTree, == asks whether both refer to the same data, not whether their
            // contents match. So the copy is made at the first missing option and reused for the
            // rest, and the caller's tree is never written to.
            if (result == tree)
                result = tree.createCopy();
            StoredTree::setOption (result, option.name, option.value.toString());
        }
    return result;
}

juce::String PresetManager::getOption (const juce::Identifier& name) const
{
    const juce::ScopedLock lock (stateLock);
    return StoredTree::getOption (parameters.state, name);
}

void PresetManager::setOption (const juce::Identifier& name, const juce::String& value)
{
    {
        const juce::ScopedLock lock (stateLock);
        // A false return ends here without a count or a notice to the host. Otherwise the edit is
        // in the live tree but not in the clean one, which is how isModified comes to see it.
        if (!StoredTree::setOption (parameters.state, name, value))
            return;
        noteChange();
    }
    tellHostStateChanged();
}
