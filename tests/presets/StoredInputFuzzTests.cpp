#include "PresetTestSupport.h"

#include "presets/FactoryPresets.h"
#include "support/RepeatedAttributeScan.h"

#include <cmath>

namespace
{
/** Damages valid documents the way disks, hosts and careless hands do. */
class Mutator
{
public:
    explicit Mutator (juce::int64 seed)
        : random (seed)
    {
    }

    juce::MemoryBlock mutate (const juce::Array<juce::MemoryBlock>& originals)
    {
        auto data = originals[random.nextInt (originals.size())];
        constexpr int kindsOfDamage = 6;
        switch (random.nextInt (kindsOfDamage))
        {
            case 0:
                flipBits (data);
                break;
            case 1:
                data.setSize ((size_t) random.nextInt ((int) data.getSize() + 1));
                break;
            case 2:
                data = splice (data, originals[random.nextInt (originals.size())]);
                break;
            case 3:
                overwriteRun (data);
                break;
            case 4:
                flipBits (data);
                data = splice (data, originals[random.nextInt (originals.size())]);
                break;
            default:
                data = repeatRun (data);
                break;
        }
        return data;
    }

private:
    void flipBits (juce::MemoryBlock& data)
    {
        constexpr int mostFlips = 8;
        for (int flips = 1 + random.nextInt (mostFlips); data.getSize() > 0 && flips > 0; --flips)
        {
            const auto index = (size_t) random.nextInt ((int) data.getSize());
            data[index] = (char) (data[index] ^ (1 << random.nextInt (8)));
        }
    }

    /** The start of one document joined to the end of another (or of itself). */
    juce::MemoryBlock splice (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
    {
        const auto cut = (size_t) random.nextInt ((int) first.getSize() + 1);
        const auto from = (size_t) random.nextInt ((int) second.getSize() + 1);
        juce::MemoryBlock joined (first.getData(), cut);
        joined.append (static_cast<const char*> (second.getData()) + from, second.getSize() - from);
        return joined;
    }

    void overwriteRun (juce::MemoryBlock& data)
    {
        if (data.getSize() == 0)
            return;
        constexpr int longestRun = 32;
        const auto start = (size_t) random.nextInt ((int) data.getSize());
        const auto length = std::min ((size_t) (1 + random.nextInt (longestRun)), data.getSize() - start);
        // Byte by byte: the framework's block fill stores whole ints, which is undefined behaviour
        // at an odd address.
        auto* bytes = static_cast<unsigned char*> (data.getData()) + start;
        for (size_t i = 0; i < length; ++i)
            bytes[i] = static_cast<unsigned char> (random.nextInt (256));
    }

    /** A run of the document repeated many times in place: large and oddly nested. */
    juce::MemoryBlock repeatRun (const juce::MemoryBlock& data)
    {
        const auto start = (size_t) random.nextInt ((int) data.getSize() + 1);
        const auto length = (size_t) random.nextInt ((int) (data.getSize() - start) + 1);
        constexpr int mostRepeats = 2000;
        const auto repeats = (size_t) random.nextInt (mostRepeats);
        const auto* run = static_cast<const char*> (data.getData()) + start;
        const auto tailLength = data.getSize() - start;

        // Sized once: appending run by run copies the whole block each time, which is slow under
        // the sanitizers.
        juce::MemoryBlock grown (start + repeats * length + tailLength);
        grown.copyFrom (data.getData(), 0, start);
        for (size_t repeat = 0; repeat < repeats; ++repeat)
            grown.copyFrom (run, (int) (start + repeat * length), length);
        grown.copyFrom (run, (int) (start + repeats * length), tailLength);
        return grown;
    }

    juce::Random random;
};

class StoredInputFuzzTest : public PresetFixture
{
protected:
    struct Snapshot
    {
        std::map<juce::String, float> values;
        juce::String name;
        bool modified;
        juce::ValueTree tree;
    };

    Snapshot snapshot() const
    {
        return { allValues(), presets.getCurrentPresetName(), presets.isModified(), processor->apvts.copyState() };
    }

    void expectUnchanged (const Snapshot& before, int round) const
    {
        EXPECT_EQ (allValues(), before.values) << "round " << round;
        EXPECT_EQ (presets.getCurrentPresetName(), before.name) << "round " << round;
        EXPECT_EQ (presets.isModified(), before.modified) << "round " << round;
        EXPECT_TRUE (processor->apvts.copyState().isEquivalentTo (before.tree)) << "round " << round;
    }

    /** Every parameter finite and inside its range, the live tree free of the state's name. */
    void expectSound (int round) const
    {
        for (const auto* id : ParameterIds::all)
        {
            const auto& range = processor->apvts.getParameter (id)->getNormalisableRange();
            const float current = value (id);
            EXPECT_TRUE (std::isfinite (current) && current >= range.start && current <= range.end)
                << "round " << round << " " << id << " = " << current;
        }
        EXPECT_FALSE (processor->apvts.copyState().hasProperty ("currentPreset")) << "round " << round;
        EXPECT_FALSE (presets.isModified()) << "round " << round;
    }

    /** Valid documents to start from: every factory preset, a user name and a foreign document. */
    juce::Array<juce::MemoryBlock> validStateBlocks()
    {
        juce::Array<juce::MemoryBlock> blocks;
        for (const auto& preset : factoryPresets)
        {
            presets.loadFactoryPreset (preset.name);
            blocks.add (saveState());
        }
        presets.setCurrentPresetName ("Live/Club \"quoted\" & <odd>");
        blocks.add (saveState());
        blocks.add (wrapAsStateBlock (
            "<Other a=\"1\"><PARAM id=\"mix\" value=\"0.5\"/><PARAM id=\"x\"/><!-- note --></Other>"));
        return blocks;
    }

    static constexpr int rounds = 2500;
    static constexpr juce::int64 seed = 0x4c6f776b;
};
} // namespace

namespace
{
/** Documents nested deeper than this are refused (the parser and every later copy recurse per level). */
constexpr int maxReadableDepth = 256;

int elementDepth (const juce::XmlElement& element)
{
    int deepestChild = 0;
    for (const auto* child : element.getChildIterator())
        deepestChild = std::max (deepestChild, elementDepth (*child));
    return 1 + deepestChild;
}

/** The text inside a wrapped-XML state block, as the framework's reader takes it. */
juce::String stateText (const juce::MemoryBlock& block)
{
    const auto size = (int) block.getSize();
    if (size <= 8)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    if (length <= 0)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, std::min (length, size - 8));
}

/** Whether the text inside a wrapped-XML state block is valid UTF-8 (true when there is no text). */
bool stateTextIsValidUtf8 (const juce::MemoryBlock& block)
{
    const auto size = (int) block.getSize();
    if (size <= 8)
        return true;
    const auto length = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    if (length <= 0)
        return true;
    return juce::CharPointer_UTF8::isValidString (static_cast<const char*> (block.getData()) + 8, std::min (length, size - 8));
}
} // namespace

TEST_F (StoredInputFuzzTest, DamagedStateBlocksAreRestoredSoundlyOrIgnored)
{
    const auto originals = validStateBlocks();
    Mutator mutator (seed);
    int accepted = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto block = mutator.mutate (originals);
        const auto before = snapshot();
        restoreState (block);

        // The framework's own reader says which blocks are readable, once the text is valid UTF-8
        // (the plug-in refuses cut sequences, which the framework would read past) and no element
        // repeats an attribute.
        const auto reference = stateTextIsValidUtf8 (block)
                                   ? juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())
                                   : nullptr;
        if (reference == nullptr || elementDepth (*reference) > maxReadableDepth ||
            RepeatedAttributeScan::repeatsAnAttribute (stateText (block)))
        {
            expectUnchanged (before, round);
            continue;
        }

        ++accepted;
        expectSound (round);
        const auto storedName = reference->getStringAttribute ("currentPreset");
        EXPECT_EQ (presets.getCurrentPresetName(), storedName.isEmpty() ? juce::String (defaultPresetName) : storedName)
            << "round " << round;
    }

    // Both paths must have been taken often enough to mean something.
    EXPECT_GT (accepted, rounds / 10);
    EXPECT_LT (accepted, rounds - rounds / 10);
}

TEST_F (StoredInputFuzzTest, DamagedPresetFilesAreLoadedSoundlyOrIgnored)
{
    juce::Array<juce::MemoryBlock> originals;
    for (const auto& preset : factoryPresets)
    {
        presets.loadFactoryPreset (preset.name);
        presets.savePresetAs ("Original", true);
        juce::MemoryBlock text;
        ASSERT_TRUE (presetFolder.getChildFile ("Original.xml").loadFileAsData (text));
        originals.add (text);
    }

    Mutator mutator (seed + 1);
    const auto file = presetFolder.getChildFile ("Fuzz.xml");
    int accepted = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto text = mutator.mutate (originals);
        ASSERT_TRUE (file.replaceWithData (text.getData(), text.getSize()));

        presets.setCurrentPresetName ("Before");
        set (ParameterIds::bite, (float) (round % 2)); // keep a change pending: a load must clear it
        const auto before = snapshot();
        presets.loadPreset ("Fuzz");

        const bool validText = juce::CharPointer_UTF8::isValidString (static_cast<const char*> (text.getData()),
                                                                      (int) text.getSize());
        const auto reference = validText ? juce::parseXML (text.toString()) : nullptr;
        if (reference == nullptr || elementDepth (*reference) > maxReadableDepth ||
            RepeatedAttributeScan::repeatsAnAttribute (text.toString()))
        {
            expectUnchanged (before, round);
            continue;
        }

        // The nesting limit is checked on the text before parsing and counts the elements that the
        // parser, recovering from errors, may fold away; only a text with that many tags may be
        // refused here.
        const bool mayLookTooDeep = text.toString().retainCharacters ("<").length() > maxReadableDepth;
        if (mayLookTooDeep && presets.getCurrentPresetName() != "Fuzz")
        {
            expectUnchanged (before, round);
            continue;
        }

        ++accepted;
        expectSound (round);
        EXPECT_EQ (presets.getCurrentPresetName(), "Fuzz") << "round " << round;
    }

    EXPECT_GT (accepted, rounds / 10);
    EXPECT_LT (accepted, rounds - rounds / 10);
}

TEST_F (StoredInputFuzzTest, PlugInStillProcessesAfterwards)
{
    const auto originals = validStateBlocks();
    Mutator mutator (seed + 2);
    constexpr int someRounds = 300;
    for (int round = 0; round < someRounds; ++round)
        restoreState (mutator.mutate (originals));

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr float toneHz = 55.0f;
    processor->prepareToPlay (sampleRate, blockSize);
    presets.loadPreset ("Factory/02 Bass Glue");

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    constexpr int blocks = 40;
    for (int block = 0; block < blocks; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i,
                                  0.5f * std::sin (juce::MathConstants<float>::twoPi * toneHz *
                                                   (float) (block * blockSize + i) / (float) sampleRate));
        processor->processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
                peak = std::max (peak, std::abs (buffer.getSample (channel, i)));
            }
    }
    EXPECT_GT (peak, 0.1f);
}
