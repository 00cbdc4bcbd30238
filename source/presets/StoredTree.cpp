#include "StoredTree.h"

#include "PresetFiles.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace
{
/** A parameter tree is two levels deep; documents from elsewhere are rarely more than a few dozen.
    The framework's parser, the tree builder and every later copy or comparison recurse once per
    level, and a host may call us on a thread with a small stack. */
constexpr int maxElementDepth = 256;

/** The deepest element nesting of the text, found by a light scan that skips comments, CDATA,
    processing instructions, declarations and quoted attribute values. It never under-counts the
    depth of a well-formed document, which is all the check needs. */
int findElementDepth (const juce::String& text)
{
    auto p = text.getCharPointer();
    int depth = 0, deepest = 0;

    auto skipPast = [&p] (const char* terminator)
    {
        const int length = (int) std::strlen (terminator);
        while (!p.isEmpty() && p.compareUpTo (juce::CharPointer_ASCII (terminator), length) != 0)
            ++p;
        if (!p.isEmpty())
            p += length;
    };

    while (!p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
            skipPast ("-->");
        else if (p.compareUpTo (juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
            skipPast ("]]>");
        else if (p[1] == '?' || p[1] == '!')
            skipPast (">");
        else if (p[1] == '/')
        {
            depth = std::max (0, depth - 1);
            skipPast (">");
        }
        else
        {
            ++depth;
            deepest = std::max (deepest, depth);
            ++p;

            // Walk to the end of the start tag, over quoted attribute values that may hold '>'.
            juce::juce_wchar previous = 0;
            while (!p.isEmpty() && *p != '>')
            {
                if (*p == '"' || *p == '\'')
                {
                    const auto quote = *p;
                    ++p;
                    while (!p.isEmpty() && *p != quote)
                        ++p;
                }
                if (!p.isEmpty())
                    previous = p.getAndAdvance();
            }
            if (previous == '/')
                --depth;
            if (!p.isEmpty())
                ++p;
        }
    }
    return deepest;
}
/** True if a processing instruction ("<?") comes after the start of the first element. The
    framework's parser loops forever on one inside element content that is followed by text (it
    skips it as white space, then rolls back to before it to read the text). Our documents carry
    only the leading XML declaration, so such a document is refused. */
bool hasProcessingInstructionAfterRoot (const juce::String& text)
{
    for (int start = text.indexOfChar ('<'); start >= 0; start = text.indexOfChar (start + 1, '<'))
    {
        const auto next = text[start + 1];
        if (next != '?' && next != '!')
            return text.indexOf (start, "<?") >= 0;
    }
    return false;
}

/** True if some element carries an attribute name twice. Such a document is not well-formed XML,
    and the framework would read the first of the two while the next save wrote the last, so the
    state would not restore to itself. */
bool hasRepeatedAttribute (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending{ &root };
    std::set<juce::String> names;
    while (!pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        names.clear();
        for (int i = 0; i < element->getNumAttributes(); ++i)
            if (!names.insert (element->getAttributeName (i)).second)
                return true;

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return false;
}

/** Stored bytes as text, or nothing if they are not valid UTF-8. The framework steps through
    UTF-8 by lead bytes, so a sequence cut short at the end would make it read past the text;
    such bytes are no document of ours and count as unreadable. */
std::optional<juce::String> textFromUtf8 (const char* bytes, size_t numBytes)
{
    const auto length = static_cast<int> (numBytes);
    if (! juce::CharPointer_UTF8::isValidString (bytes, length))
        return std::nullopt;
    return juce::String::fromUTF8 (bytes, length);
}
} // namespace

namespace StoredTree
{
std::unique_ptr<juce::XmlElement> parseDocument (const juce::String& text)
{
    if (findElementDepth (text) > maxElementDepth || hasProcessingInstructionAfterRoot (text))
        return nullptr;

    auto document = juce::parseXML (text);
    if (document == nullptr || hasRepeatedAttribute (*document))
        return nullptr;
    return document;
}

std::unique_ptr<juce::XmlElement> readDocumentFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return nullptr;

    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return nullptr;

    // Read at most one byte past the limit, in case the file grew since its size was taken.
    juce::MemoryBlock data;
    if (stream.readIntoMemoryBlock (data, maxPresetFileBytes + 1) > (size_t) maxPresetFileBytes ||
        stream.getStatus().failed())
        return nullptr;

    const auto text = textFromUtf8 (static_cast<const char*> (data.getData()), data.getSize());
    return text ? parseDocument (*text) : nullptr;
}

std::unique_ptr<juce::XmlElement> readWrappedXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicNumber = 0x21324356;
    constexpr int headerBytes = 8;
    constexpr int lengthOffset = 4;

    if (data == nullptr || sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (data) != magicNumber)
        return nullptr;

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, lengthOffset));
    if (textLength <= 0)
        return nullptr;

    const auto* text = static_cast<const char*> (data) + headerBytes;
    const auto document = textFromUtf8 (text, (size_t) std::min (sizeInBytes - headerBytes, textLength));
    return document ? parseDocument (*document) : nullptr;
}

bool writeDocumentFile (const juce::XmlElement& document, const juce::File& file)
{
    juce::MemoryBlock text;
    {
        juce::MemoryOutputStream out (text, false);
        document.writeTo (out, {});
    }
    return PresetFiles::writeWhole (text, file);
}

juce::String getOption (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return tree.getChildWithName (optionsType).getProperty (name).toString();
}

bool setOption (juce::ValueTree& tree, const juce::Identifier& name, const juce::String& value)
{
    if (getOption (tree, name) == value)
        return false;

    auto options = tree.getChildWithName (optionsType);
    if (value.isEmpty())
    {
        options.removeProperty (name, nullptr);
        if (options.getNumProperties() == 0 && options.getNumChildren() == 0)
            tree.removeChild (options, nullptr);
        return true;
    }

    if (!options.isValid())
    {
        options = juce::ValueTree (optionsType);
        tree.appendChild (options, nullptr);
    }
    options.setProperty (name, value, nullptr);
    return true;
}

void install (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree tree)
{
    const juce::Identifier idProperty ("id"), valueProperty ("value"), parameterType ("PARAM");

    struct Parameter
    {
        float currentValue;
        bool found;
    };
    std::map<juce::String, Parameter> byId;
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            byId[ranged->paramID] = { parameters.getRawParameterValue (ranged->paramID)->load(), false };

    // Only PARAM children drive parameters. The framework connects a parameter to any child that
    // carries its ID, whatever the element, so other elements with a parameter's ID are taken out
    // while the tree is installed and put back at their places afterwards, untouched.
    std::vector<std::pair<int, juce::ValueTree>> foreignWithIds;
    for (int index = 0; index < tree.getNumChildren(); ++index)
    {
        auto child = tree.getChild (index);
        const auto parameter = byId.find (child.getProperty (idProperty).toString());
        if (parameter == byId.end())
            continue;

        if (!child.hasType (parameterType))
        {
            foreignWithIds.emplace_back (index, child);
            continue;
        }

        // The framework sets a parameter without a stored value (no value attribute, or NaN, which
        // would silence the engine) to its default; such a parameter keeps its current value.
        parameter->second.found = true;
        if (!child.hasProperty (valueProperty) || std::isnan ((float) child.getProperty (valueProperty)))
            child.setProperty (valueProperty, parameter->second.currentValue, nullptr);
    }

    // Missing children are appended in the framework's own order, sorted by ID.
    for (const auto& [id, parameter] : byId)
        if (!parameter.found)
            tree.appendChild (
                juce::ValueTree (parameterType, { { idProperty, id }, { valueProperty, parameter.currentValue } }),
                nullptr);

    for (auto foreign = foreignWithIds.rbegin(); foreign != foreignWithIds.rend(); ++foreign)
        tree.removeChild (foreign->first, nullptr);

    parameters.replaceState (tree);

    // Put back once installed: a child added later is connected only if it is a PARAM element.
    for (const auto& [index, child] : foreignWithIds)
        parameters.state.addChild (child, index, nullptr);
}
} // namespace StoredTree
