#pragma once

#include <juce_core/juce_core.h>

#include <set>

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

inline bool repeatsAnAttribute (const juce::String& text)
{
    const int length = text.length();
    int i = 0, depth = 0;
    bool insideDocument = false;

    auto skipPast = [&] (const char* terminator)
    {
        const auto end = text.indexOf (i, terminator);
        i = end < 0 ? length : end + (int) std::strlen (terminator);
    };
    auto skipSpace = [&]
    {
        while (i < length && juce::CharacterFunctions::isWhitespace (text[i]))
            ++i;
    };

    while (i < length)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (text.substring (i, i + 4) == "<!--")
            skipPast ("-->");
        else if (text.substring (i, i + 9) == "<![CDATA[")
            skipPast ("]]>");
        else if (text[i + 1] == '?')
            skipPast ("?>");
        else if (text[i + 1] == '!')
            skipPast (">");
        else if (text[i + 1] == '/')
        {
            skipPast (">");
            if (insideDocument && --depth <= 0)
                return false;
        }
        else
        {
            ++i;
            skipSpace();
            while (i < length && isNameCharacter (text[i]))
                ++i;

            std::set<juce::String> names;
            bool closesItself = false;
            for (;;)
            {
                skipSpace();
                if (i >= length)
                    break;
                if (text[i] == '/' && text[i + 1] == '>')
                {
                    closesItself = true;
                    i += 2;
                    break;
                }
                if (text[i] == '>')
                {
                    ++i;
                    break;
                }

                const int nameStart = i;
                while (i < length && isNameCharacter (text[i]))
                    ++i;
                if (i == nameStart)
                    break;
                if (!names.insert (text.substring (nameStart, i)).second)
                    return true;

                skipSpace();
                if (text[i] != '=')
                    break;
                ++i;
                skipSpace();
                const auto quote = text[i];
                if (quote != '"' && quote != '\'')
                {
                    // The lenient reader ends the element here, with no content of its own.
                    closesItself = true;
                    break;
                }
                const auto end = text.indexOfChar (i + 1, quote);
                i = end < 0 ? length : end + 1;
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
