#include "presets/StoredTree.h"

#include <gtest/gtest.h>

// Found by fuzzing: the framework's parser never returns from a processing instruction inside
// element content that is followed by text. Such a document must be refused, not parsed.
TEST (StoredTree, RefusesProcessingInstructionsInsideTheDocument)
{
    const char* refused[] = {
        "<?xml version=\"1.0\"?>\n<Lowkraft>\n  <?x ?>\n e<PARAM id=\"sub\" value=\"0.5\"/>\n</Lowkraft>",
        "<Lowkraft><PARAM id=\"sub\" value=\"0.5\"/><?pi data?>text</Lowkraft>",
    };
    for (const auto* text : refused)
        EXPECT_EQ (StoredTree::parseDocument (text), nullptr) << text;

    const auto accepted = StoredTree::parseDocument ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- note -->\n"
                                                     "<Lowkraft><PARAM id=\"sub\" value=\"0.5\"/></Lowkraft>");
    ASSERT_NE (accepted, nullptr);
    EXPECT_TRUE (accepted->hasTagName ("Lowkraft"));
}

// A repeated attribute is not well-formed XML. The framework would keep both: the live value would
// come from one and the next save would write the other, so the state would not restore to itself.
TEST (StoredTree, RefusesAnAttributeTwiceOnOneElement)
{
    const char* refused[] = {
        "<Lowkraft><PARAM id=\"sub\" value=\"0.7\" value=\"0.3\"/></Lowkraft>",
        "<Lowkraft currentPreset=\"A\" currentPreset=\"B\"><PARAM id=\"sub\" value=\"0.7\"/></Lowkraft>",
        "<Lowkraft><Notes><Deep a=\"1\" b=\"2\" a=\"1\"/></Notes></Lowkraft>",
    };
    for (const auto* text : refused)
        EXPECT_EQ (StoredTree::parseDocument (text), nullptr) << text;

    // The same name on different elements, and names that differ only in case, are fine.
    const auto accepted = StoredTree::parseDocument ("<Lowkraft value=\"1\"><PARAM id=\"sub\" value=\"0.7\"/><PARAM "
                                                     "id=\"body\" value=\"0.3\" Value=\"x\"/></Lowkraft>");
    ASSERT_NE (accepted, nullptr);
    EXPECT_EQ (accepted->getNumChildElements(), 2);
}
