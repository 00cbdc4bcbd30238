#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

/** Whether an element of a document's text names an attribute twice, read from the characters
    themselves rather than through any parsed element, so that it can judge the code that checks
    the parsed document. It reads the text as a lenient reader does: the first element and what
    it encloses (what follows the first element's end is no part of the document), comments,
    CDATA sections, processing instructions and declarations passed over, and an attribute whose
    value is not quoted ending the element there. */
namespace RepeatedAttributeScan
{
inline bool isNameCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

inline bool repeatsAnAttribute (const juce::String& document)
{
    // One character per element: the framework's strings walk UTF-8 from the start on every index.
    std::vector<juce::juce_wchar> text;
    text.reserve (document.getNumBytesAsUTF8());
    for (auto p = document.getCharPointer(); !p.isEmpty();)
        text.push_back (p.getAndAdvance());
    const int length = (int) text.size();
    auto at = [&] (int index) { return index < length ? text[(size_t) index] : juce::juce_wchar (0); };
    auto startsAt = [&] (int index, const char* s)
    {
        for (int k = 0; s[k] != 0; ++k)
            if (at (index + k) != (juce::juce_wchar) s[k])
                return false;
        return true;
    };

    int i = 0, depth = 0;
    bool insideDocument = false;

    auto skipPast = [&] (const char* terminator)
    {
        while (i < length && !startsAt (i, terminator))
            ++i;
        i = std::min (length, i + (int) std::strlen (terminator));
    };
    auto skipSpace = [&]
    {
        while (i < length && juce::CharacterFunctions::isWhitespace (at (i)))
            ++i;
    };

    while (i < length)
    {
        if (at (i) != '<')
        {
            ++i;
            continue;
        }

        if (startsAt (i, "<!--"))
            skipPast ("-->");
        else if (startsAt (i, "<![CDATA["))
            skipPast ("]]>");
        else if (at (i + 1) == '?')
            skipPast ("?>");
        else if (at (i + 1) == '!')
            skipPast (">");
        else if (at (i + 1) == '/')
        {
            skipPast (">");
            if (insideDocument && --depth <= 0)
                return false;
        }
        else
        {
            ++i;
            skipSpace();
            while (i < length && isNameCharacter (at (i)))
                ++i;

            std::set<std::vector<juce::juce_wchar>> names;
            bool closesItself = false;
            for (;;)
            {
                skipSpace();
                if (i >= length)
                    break;
                if (at (i) == '/' && at (i + 1) == '>')
                {
                    closesItself = true;
                    i += 2;
                    break;
                }
                if (at (i) == '>')
                {
                    ++i;
                    break;
                }

                const int nameStart = i;
                while (i < length && isNameCharacter (at (i)))
                    ++i;
                if (i == nameStart)
                    break;
                if (!names.insert ({ text.begin() + nameStart, text.begin() + i }).second)
                    return true;

                skipSpace();
                if (at (i) != '=')
                    break;
                ++i;
                skipSpace();
                const auto quote = at (i);
                if (quote != '"' && quote != '\'')
                {
                    // The lenient reader ends the element here, with no content of its own.
                    closesItself = true;
                    break;
                }
                ++i;
                while (i < length && at (i) != quote)
                    ++i;
                i = std::min (length, i + 1);
            }

            insideDocument = true;
            if (!closesItself)
                ++depth;
            else if (depth == 0)
                return false;
        }
    }
    return false;
}
} // namespace RepeatedAttributeScan
