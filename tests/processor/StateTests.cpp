/*
 * Checks how the processor saves its state to a binary block and restores it, down to the bytes of
 * the block. Most tests bring the processor to known values, restore a block made from XML text,
 * then compare the parameter values, the current preset name and at times the modified mark. Other
 * tests read the saved text back, or restore a saved block and expect the same bytes again.
 * Starting values are chosen to differ from those in the restored document, so that a kept value
 * and a restored one cannot be confused. The last tests cover switch parameters and what a
 * listening host is told.
 */
#include "presets/PresetTestSupport.h"

#include "presets/FactoryPresets.h"

#include <cmath>
#include <map>
#include <tuple>

namespace
{
using StateTest = PresetFixture;

// Stored little-endian, so the bytes in memory are 56 43 32 21 in hex, which read as "VC2!" in
// ASCII.
constexpr juce::uint32 stateMagicNumber = 0x21324356;
// Four bytes of magic number and four of text length. One zero byte follows the text, so a block
// is 9 bytes longer than its text.
constexpr size_t stateHeaderBytes = 8;

// The caller must make sure that four bytes exist from offset on; nothing is checked here.
juce::uint32 readLittleEndian (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

/** Text wrapped as the framework wraps a state block, byte for byte as given: the framework's own
    XML classes would tidy a document that is not well-formed. */
juce::MemoryBlock wrapTextAsStateBlock (const juce::String& text)
{
    // The length field counts UTF-8 bytes, not characters, and leaves out the final zero. The ten
    // bytes of "<Lowkraft>" thus give a length of 10 and a block of 19 bytes.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) stateMagicNumber);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return block;
}

/** Counts what a host would be told of each parameter change. */
struct HostListener : juce::AudioProcessorListener
{
    // Holds the latest value for each parameter index, so an index without an entry was never
    // reported. Ask with count() before using [], which would insert a zero.
    std::map<int, float> lastValues;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        lastValues[index] = newValue;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// The on/off parameters, which the switch tests below run through one by one.
const char* const switchIds[] = { ParameterIds::monoLows, ParameterIds::follow, ParameterIds::drive,
                                  ParameterIds::killTrench };

// Takes the text's length from the block's size, not from its length field. The block must hold at
// least 9 bytes, because the subtraction is unsigned and would wrap round.
juce::String stateText (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + stateHeaderBytes,
                                   (int) (block.getSize() - stateHeaderBytes - 1));
}
} // namespace

TEST_F (StateTest, BlockIsWrappedSingleLineXmlWithTheCurrentPreset)
{
    presets.loadFactoryPreset ("Factory/03 Small Speaker");
    const auto block = saveState();

    // An assertion that ends the test on failure, since the reads below need the whole header and
    // the final byte to exist.
    ASSERT_GT (block.getSize(), stateHeaderBytes + 1);
    EXPECT_EQ (readLittleEndian (block, 0), stateMagicNumber);
    // Looks at the raw bytes, so it does not depend on the byte order conversion used in the check
    // above.
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (readLittleEndian (block, 4), block.getSize() - 9);
    EXPECT_EQ (block[block.getSize() - 1], 0);

    const auto text = stateText (block);
    EXPECT_TRUE (text.startsWith (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Lowkraft currentPreset=\"Factory/03 Small Speaker\">"))
        << text;
    EXPECT_TRUE (text.endsWith ("</Lowkraft>")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n\t"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"output\" value=\"-2.5\"/>")) << text;
    // Characters on the left, bytes on the right: they agree only while the text is pure ASCII, as
    // it is for this preset.
    EXPECT_EQ (text.length(), (int) (block.getSize() - 9));
}

TEST_F (StateTest, RoundTripRestoresValuesAndNameClean)
{
    presets.loadFactoryPreset ("Factory/04 Wreck the Trawl");
    // Moves one value away from the preset's own 0.60, so the block has to carry the values
    // themselves and not just the name.
    set (ParameterIds::movement, 0.33f);
    const auto expected = allValues();
    const auto block = saveState();

    auto other = std::make_unique<LowkraftAudioProcessor>();
    // A second processor starts without the first one's changes, so whatever matches afterwards
    // came through the block.
    other->setStateInformation (block.getData(), (int) block.getSize());
    for (const auto* id : ParameterIds::all)
        EXPECT_EQ (other->apvts.getRawParameterValue (id)->load(), expected.at (id)) << id;
    EXPECT_EQ (other->presetManager.getCurrentPresetName(), "Factory/04 Wreck the Trawl");
    // Restored values count as the clean state, even though movement is 0.33 here and 0.60 in the
    // named preset.
    EXPECT_FALSE (other->presetManager.isModified());

    // The name travels only in the block: never in the live tree, never twice.
    for (int i = 0; i < 3; ++i)
    {
        juce::MemoryBlock again;
        other->getStateInformation (again);
        other->setStateInformation (again.getData(), (int) again.getSize());
    }
    EXPECT_FALSE (other->apvts.copyState().hasProperty ("currentPreset"));
    juce::MemoryBlock last;
    other->getStateInformation (last);
    const auto text = stateText (last);
    // First and last position are the same when the name occurs once. They would also match at -1
    // if it were absent, which the byte comparison below rules out.
    EXPECT_EQ (text.indexOf ("currentPreset"), text.lastIndexOf ("currentPreset"));
    // After four restores in all, the saved bytes are still those of the first block, so nothing
    // accumulates or drifts in the text.
    EXPECT_EQ (last, block);
}

TEST_F (StateTest, MissingOrEmptyNameFallsBackToTheDefault)
{
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    for (const auto* document : { "<Lowkraft><PARAM id=\"sub\" value=\"0.7\"/></Lowkraft>",
                                  "<Lowkraft currentPreset=\"\"><PARAM id=\"sub\" value=\"0.7\"/></Lowkraft>" })
    {
        // Loaded anew for each document, because the restore before has replaced the name and set
        // sub to 0.7. The preset gives sub 0.28 and body 0.48.
        presets.loadFactoryPreset ("Factory/02 Bass Glue");
        restoreState (wrapAsStateBlock (document));
        EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.7f) << document;
        EXPECT_FLOAT_EQ (value (ParameterIds::body), 0.48f) << document; // no child: kept
        EXPECT_EQ (presets.getCurrentPresetName(), defaultPresetName) << document;
        EXPECT_FALSE (presets.isModified()) << document;
    }
}

TEST_F (StateTest, UnknownPresetNameBecomesCurrentButValuesComeFromTheBlock)
{
    restoreState (
        wrapAsStateBlock ("<Lowkraft currentPreset=\"Gone/Away\"><PARAM id=\"mix\" value=\"0.25\"/></Lowkraft>"));
    EXPECT_EQ (presets.getCurrentPresetName(), "Gone/Away");
    EXPECT_FLOAT_EQ (value (ParameterIds::mix), 0.25f);
    // Without a child in the block, sub keeps its starting 0.45. The unknown name neither fails
    // the restore nor resets anything.
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.45f);
}

TEST_F (StateTest, UnreadableBlocksChangeNothing)
{
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    // Makes the state differ from the preset, so that the modified mark is on. A block that got
    // through would show up as bite 0.1, another name or a cleared mark.
    set (ParameterIds::bite, 0.77f);
    const auto values = allValues();
    const auto tree = processor->apvts.copyState();

    const auto valid =
        wrapAsStateBlock ("<Lowkraft currentPreset=\"Other\"><PARAM id=\"bite\" value=\"0.1\"/></Lowkraft>");
    auto withLength = [&valid] (juce::uint32 length)
    {
        auto block = valid;
        // The second 32-bit word is the length field, bytes 4 to 7. The swap keeps it
        // little-endian on any machine.
        static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return block;
    };
    // Shortens the block but leaves the length field as it was, so the field then promises more
    // text than there is.
    auto cutTo = [&valid] (size_t bytes) { return juce::MemoryBlock (valid.getData(), bytes); };
    auto withByte = [&valid] (size_t index, char byte)
    {
        auto block = valid;
        block[index] = byte;
        return block;
    };

    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (20240611);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    // Each entry is broken in one way. The top-bit length, 0x80000000, turns negative when read as
    // a signed 32-bit integer. The plain XML is 11 bytes, longer than a header, so its size alone
    // does not rule it out. The two documents with a repeated attribute must be wrapped as raw
    // text to keep the repetition.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "header only", cutTo (stateHeaderBytes) },
        { "random bytes", noise },
        { "wrong magic", withByte (0, 'W') },
        { "length zero", withLength (0) },
        { "length with top bit", withLength (0x80000000u) },
        { "text cut before its end", cutTo (valid.getSize() / 2) },
        { "plain XML without header", juce::MemoryBlock ("<Lowkraft/>", 11) },
        { "not XML", wrapAsStateBlock ("<Lowkraft>") },
        { "an attribute twice on a parameter",
          wrapTextAsStateBlock ("<Lowkraft><PARAM id=\"bite\" value=\"0.1\" value=\"0.3\"/></Lowkraft>") },
        { "the preset name twice", wrapTextAsStateBlock ("<Lowkraft currentPreset=\"Other\" currentPreset=\"Else\">"
                                                         "<PARAM id=\"bite\" value=\"0.1\"/></Lowkraft>") },
    };
    // The state is not reset between cases, so one that slips through also makes the cases after
    // it fail.
    for (const auto& [what, block] : cases)
    {
        restoreState (block);
        EXPECT_EQ (allValues(), values) << what;
        EXPECT_EQ (presets.getCurrentPresetName(), "Factory/02 Bass Glue") << what;
        EXPECT_TRUE (presets.isModified()) << what;
        // Compares the whole tree, which also catches a stray property or child that no parameter
        // value would reveal.
        EXPECT_TRUE (processor->apvts.copyState().isEquivalentTo (tree)) << what;
    }

    processor->setStateInformation (nullptr, 100);
    EXPECT_EQ (allValues(), values);

    // A length field larger than the data only cuts the text at the data's end.
    restoreState (withLength (1000000));
    // Also proves that the document itself can be restored, so the refusals above come from the
    // damage done to the block.
    EXPECT_FLOAT_EQ (value (ParameterIds::bite), 0.1f);
    EXPECT_EQ (presets.getCurrentPresetName(), "Other");
}

TEST_F (StateTest, ForeignDocumentsAreInstalledAndSavedAgain)
{
    // Neither the root's name nor its extra attribute has to be known: the PARAM child still sets
    // its parameter, and the rest must survive until the next save.
    restoreState (
        wrapAsStateBlock ("<Elsewhere version=\"3\" currentPreset=\"Live/Club\"><PARAM id=\"sub\" value=\"0.8\"/>"
                          "<PARAM id=\"unknown\" value=\"5\"/><Notes text=\"keep\"/></Elsewhere>"));
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.8f);
    EXPECT_EQ (presets.getCurrentPresetName(), "Live/Club");

    const auto text = stateText (saveState());
    EXPECT_TRUE (text.contains ("<Elsewhere version=\"3\"")) << text;
    EXPECT_TRUE (text.contains ("currentPreset=\"Live/Club\"")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"unknown\" value=\"5\"/><Notes text=\"keep\"/>")) << text;
    // The document's order first, then the parameters it lacked.
    EXPECT_LT (text.indexOf ("id=\"sub\""), text.indexOf ("id=\"body\""));
    // Notes is the last child of the document, so body, which the document lacks, must have been
    // appended after all of its children.
    EXPECT_LT (text.indexOf ("Notes"), text.indexOf ("id=\"body\""));
}

TEST_F (StateTest, NotANumberOrDeepNestingCannotHarmThePlugIn)
{
    // These three differ from the starting values 1.0, 0.20 and 0.35, so a value reset to its
    // start is told apart from one that is kept.
    set (ParameterIds::mix, 0.6f);
    set (ParameterIds::bite, 0.7f);
    set (ParameterIds::body, 0.8f);
    restoreState (wrapAsStateBlock ("<Lowkraft><PARAM id=\"mix\" value=\"NaN\"/><PARAM id=\"sub\" value=\"1e999\"/>"
                                    "<PARAM id=\"bite\"/><PARAM id=\"body\" value=\"0.1\"/><PARAM id=\"body\" value=\" nan\"/>"
                                    "</Lowkraft>"));
    EXPECT_FLOAT_EQ (value (ParameterIds::mix), 0.6f);
    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 1.0f); // infinity is clamped by the range
    EXPECT_FLOAT_EQ (value (ParameterIds::bite), 0.7f); // no value: kept, as with no child
    // Of two PARAM twins the framework takes the last; a NaN one keeps the current value.
    EXPECT_FLOAT_EQ (value (ParameterIds::body), 0.8f);

    // A million nested elements would overflow the stack of the framework's recursive parser.
    constexpr int absurdDepth = 1000000;
    // Well-formed text of about 7 MB, so only its depth can be the reason to refuse it. The sub
    // child stands outside the nesting and must be ignored with the rest.
    const auto deep = "<Lowkraft currentPreset=\"Deep\">" + juce::String::repeatedString ("<a>", absurdDepth) +
                      juce::String::repeatedString ("</a>", absurdDepth) +
                      "<PARAM id=\"sub\" value=\"0.2\"/></Lowkraft>";
    const auto values = allValues();
    const auto name = presets.getCurrentPresetName();
    // Wrapped as raw text, which copies the document without parsing it.
    restoreState (wrapTextAsStateBlock (deep));
    EXPECT_EQ (allValues(), values);
    EXPECT_EQ (presets.getCurrentPresetName(), name);
}

TEST_F (StateTest, HostSeesOneUnnamedProgram)
{
    presets.loadFactoryPreset ("Factory/02 Bass Glue");
    const auto values = allValues();

    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), juce::String());
    // Index 3 is out of range with a single program. Neither this call nor the renaming may reach
    // the presets or the values.
    processor->setCurrentProgram (3);
    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), juce::String());
    EXPECT_EQ (allValues(), values);
    EXPECT_EQ (presets.getCurrentPresetName(), "Factory/02 Bass Glue");
}

TEST_F (StateTest, OnlyParamChildrenDriveParametersAndOthersAreSavedUntouched)
{
    set (ParameterIds::sub, 0.3f);
    set (ParameterIds::drive, 1.0f);
    // The decoys carry the id of a real parameter under another element name, before and after the
    // true sub child. Matching by id alone would give sub 0.9 or 0.1, drive 0 and mix 0.2.
    restoreState (wrapAsStateBlock ("<Lowkraft><Notes id=\"sub\" value=\"0.9\"/><PARAM id=\"sub\" value=\"0.6\"/>"
                                    "<Notes id=\"sub\" value=\"0.1\"/><PERAM id=\"drive\" value=\"0.0\"/>"
                                    "<Options id=\"mix\" value=\"0.2\" colour=\"teal\"/></Lowkraft>"));

    EXPECT_FLOAT_EQ (value (ParameterIds::sub), 0.6f);   // from its PARAM child, wherever the others are
    EXPECT_FLOAT_EQ (value (ParameterIds::drive), 1.0f); // no PARAM child: kept
    EXPECT_FLOAT_EQ (value (ParameterIds::mix), 1.0f);

    // Moving the parameters writes only to their PARAM children.
    set (ParameterIds::sub, 0.25f);
    set (ParameterIds::mix, 0.5f);
    const auto text = stateText (saveState());
    // One unbroken run of text, so it checks the order of the children as well as their content.
    // The name is the default one, as the document gave none.
    EXPECT_TRUE (
        text.contains ("<Lowkraft currentPreset=\"Factory/01 Deep Foundation\"><Notes id=\"sub\" value=\"0.9\"/>"
                       "<PARAM id=\"sub\" value=\"0.25\"/><Notes id=\"sub\" value=\"0.1\"/>"
                       "<PERAM id=\"drive\" value=\"0.0\"/>"
                       // The options element is the program's: it names the tracking that the state meant.
                       "<Options id=\"mix\" value=\"0.2\" colour=\"teal\" tracking=\"classic\"/>"))
        << text;
    // The program adds a PARAM of its own for drive, while the PERAM element next to it still says
    // 0.0.
    EXPECT_TRUE (text.contains ("<PARAM id=\"drive\" value=\"1.0\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"mix\" value=\"0.5\"/>")) << text;

    // And the saved block restores to itself.
    const auto values = allValues();
    const auto block = saveState();
    restoreState (block);
    EXPECT_EQ (allValues(), values);
    // Byte for byte the same, so a second restore and save adds nothing to what the first one
    // completed.
    EXPECT_EQ (saveState(), block);
}

TEST_F (StateTest, SwitchesHoldExactlyZeroOrOne)
{
    // A host may set a switch to any normalised value; it reads back, and is stored, as 0 or 1.
    // Exactly half way counts as on, as the framework's own range rounds it.
    const std::pair<float, float> settings[] = { { 0.0f, 0.0f }, { 0.141f, 0.0f }, { 0.468f, 0.0f }, { 0.4999f, 0.0f },
                                                 { 0.5f, 1.0f }, { 0.7f, 1.0f },   { 0.999f, 1.0f }, { 1.0f, 1.0f } };
    for (const auto* id : switchIds)
    {
        auto* parameter = processor->apvts.getParameter (id);
        for (const auto& [setTo, expected] : settings)
        {
            parameter->setValueNotifyingHost (setTo);
            // Compared exactly, not within a tolerance: a value merely close to 0 or 1 would fail.
            EXPECT_EQ (parameter->getValue(), expected) << id << " set to " << setTo;
            EXPECT_EQ (value (id), expected) << id << " set to " << setTo;
        }

        // The host's view after a restore is the restored state's, not an in-between leftover
        // that has the same on/off meaning.
        for (const auto& [stored, later, expected] :
             { std::tuple{ 0.468f, 0.141f, 0.0f }, std::tuple{ 0.7f, 0.93f, 1.0f } })
        {
            // For example 0.468 is saved as 0, then 0.141 also means off. The restore therefore
            // changes no on/off meaning, yet the host must still read exactly 0 and not 0.141.
            parameter->setValueNotifyingHost (stored);
            const auto block = saveState();
            parameter->setValueNotifyingHost (later);
            restoreState (block);
            EXPECT_EQ (parameter->getValue(), expected) << id << " stored at " << stored << ", then " << later;
        }
    }
}

TEST_F (StateTest, InBetweenSwitchValuesInOlderBlocksStillRead)
{
    // A block written by hand or elsewhere may hold a switch between 0 and 1: on from half way up
    // (the framework snaps a stored value to the switch's range), and the host hears 0 or 1.
    const std::pair<const char*, float> stored[] = {
        { "0.3", 0.0f }, { "0.5", 1.0f }, { "0.7", 1.0f }, { "2", 1.0f }, { "-1", 0.0f }
    };
    for (const auto* id : switchIds)
    {
        auto* parameter = processor->apvts.getParameter (id);
        for (const auto& [text, expected] : stored)
        {
            parameter->setValueNotifyingHost (expected > 0.5f ? 0.0f : 1.0f); // so that the restore moves it
            // A new listener for each case, added after the parameter was moved, so it hears the
            // restore alone and holds nothing from the case before.
            HostListener host;
            processor->addListener (&host);
            restoreState (wrapAsStateBlock (juce::String ("<Lowkraft><PARAM id=\"") + id + "\" value=\"" + text +
                                            "\"/></Lowkraft>"));
            // Removed before the assertion below, which can leave the test early and would
            // otherwise leave the processor with a pointer to a destroyed listener. The host must
            // therefore be told before restoreState returns.
            processor->removeListener (&host);

            EXPECT_EQ (parameter->getValue(), expected) << id << " stored as " << text;
            // Without this check, reading a missing entry below would insert 0 and pass wherever 0
            // is expected.
            ASSERT_EQ (host.lastValues.count (parameter->getParameterIndex()), 1u) << id << " stored as " << text;
            EXPECT_EQ (host.lastValues[parameter->getParameterIndex()], expected) << id << " stored as " << text;
        }
    }
}
