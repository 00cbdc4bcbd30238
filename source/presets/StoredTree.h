#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** Reading parameter trees that come from outside the program (user preset files, host state
    blocks) and installing them, so that damaged or hostile input cannot harm the plug-in. */
namespace StoredTree
{
/** Preset files are a few kilobytes; anything far larger is not one of ours, and reading it whole
    could exhaust memory. */
inline constexpr juce::int64 maxPresetFileBytes = 16 * 1024 * 1024;

/** The document element of an XML file, or nothing for a missing, oversized, unreadable or
    malformed file. The text is parsed on its own, so a document cannot pull in other files
    through external entities. */
std::unique_ptr<juce::XmlElement> readDocumentFile (const juce::File& file);

/** The document element of XML text, or nothing if it is not well-formed or nests deeper than a
    parameter tree ever does (the framework's parser and tree builder recurse once per level, so an
    absurd depth would overflow the stack). */
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text);

/** The element of a host state block in the framework's wrapped-XML form, read by the same rules
    as the framework's getXmlFromBinary: more than 8 bytes, the magic number 0x21324356
    (little-endian), a length field that is positive as a signed 32-bit number, and UTF-8 text of
    min (length, size - 8) bytes that parses. The text goes through parseDocument, which the
    framework's reader would not do. Nothing for anything else, a null pointer included. */
std::unique_ptr<juce::XmlElement> readWrappedXml (const void* data, int sizeInBytes);

/** Writes the document in the framework's default text format (declaration, two-space indent,
    CR LF) whole or not at all (PresetFiles::writeWhole). */
bool writeDocumentFile (const juce::XmlElement& document, const juce::File& file);

/** Settings that are not host parameters live in one element beside the PARAM children,
    `<Options name="value" .../>`, so that the state block and user preset files carry them and
    readers that know only parameters keep them as foreign data. A factory preset has none:
    every option then reads as empty. */
inline const juce::Identifier optionsType{ "Options" };

/** The option's text in a tree (a live parameter tree, a state or a preset document made into a
    tree); empty when the tree has none. */
juce::String getOption (const juce::ValueTree& tree, const juce::Identifier& name);

/** Stores the option's text; the empty text removes it, and the element goes with its last
    option, so that a tree without options is written exactly as before. False when the tree
    held that text already. */
bool setOption (juce::ValueTree& tree, const juce::Identifier& name, const juce::String& value);

/** Makes the tree the parameter tree's new state. Every parameter that the tree gives no usable
    value (no child with its ID, no value, or NaN) keeps its current value; everything else,
    foreign parts included, is installed unchanged. */
void install (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree);
} // namespace StoredTree
