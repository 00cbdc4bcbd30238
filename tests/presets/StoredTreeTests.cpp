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
