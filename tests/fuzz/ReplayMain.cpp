// Replays the kept corpus through every fuzz target: corpus/<target>/<input>. Any broken invariant
// aborts the run.
#include "FuzzTargets.h"

#include <juce_core/juce_core.h>

#include <iostream>

// Returns 2 for wrong usage, 1 for an unreadable input or an empty corpus, and 0 when all inputs
// passed.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: lowkraft-fuzz-replay CORPUS_FOLDER\n";
        return 2;
    }

    const juce::File corpus (juce::String::fromUTF8 (argv[1]));
    int replayed = 0;
    for (const auto& target : FuzzTargets::all())
    {
        const auto folder = corpus.getChildFile (target.name);
        auto inputs = folder.findChildFiles (juce::File::findFiles, false);
        // Targets share one processor, so a fixed order keeps a failure that depends on earlier
        // inputs repeatable.
        inputs.sort();
        for (const auto& input : inputs)
        {
            juce::MemoryBlock bytes;
            if (! input.loadFileAsData (bytes))
                return 1;
            target.function (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
            ++replayed;
        }
        std::cout << target.name << ": " << inputs.size() << " inputs\n";
    }

    // Without this a mistyped folder would count as success. The total decides: one target with no
    // inputs only prints 0.
    if (replayed == 0)
    {
        std::cerr << "no corpus inputs under " << corpus.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
