/*
 * Builds a processor and its editor for each test and gives short ways to reach controls,
 * parameters and the value entry. Controls are looked up in the editor's children at each call;
 * parameters are read and set in their own units, with the 0 to 1 form kept inside. Mouse and key
 * helpers call the components' handlers directly, so they need neither a window nor focus.
 */
#pragma once

#include "EditorTestSupport.h"
#include "presets/PresetTestSupport.h"
#include "editor/LowkraftAudioProcessorEditor.h"
#include "presets/PresetManager.h"
#include "processor/LowkraftAudioProcessor.h"

/** A processor in its own temporary user folder and an editor on it at the design size. The
    editor's children are found the way a user finds them: by their caption. */
class EditorFixture : public GuiTest
{
protected:
    /* The folder comes first, so that it is in place when the processor is built; the editor comes
       last, since it is built on the processor. */
    void SetUp() override
    {
        userFolder = std::make_unique<TemporaryUserFolder>();
        processor = std::make_unique<LowkraftAudioProcessor>();
        editor = std::make_unique<LowkraftAudioProcessorEditor> (*processor);
    }

    /* Takes things down in reverse: the editor uses the processor, so it has to go first. */
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        userFolder.reset();
    }

    /* Returns the first child of the type with this caption. Buttons are matched by their text and
       others by component name; the choice is made at compile time because getButtonText exists
       only on buttons. With no match it records a failure and throws, as a reference cannot be
       null. */
    template <typename ComponentType> ComponentType& child (const juce::String& caption)
    {
        for (auto* c : editor->getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (c))
            {
                if constexpr (std::is_base_of_v<juce::Button, ComponentType>)
                {
                    if (typed->getButtonText() == caption)
                        return *typed;
                }
                else if (typed->getName() == caption)
                {
                    return *typed;
                }
            }
        ADD_FAILURE() << "no child " << caption;
        throw std::runtime_error ("missing child");
    }

    LowkraftKnobSlider& knob (const juce::String& caption) { return child<LowkraftKnobSlider> (caption); }
    juce::TextButton& button (const juce::String& text) { return child<juce::TextButton> (text); }
    juce::ToggleButton& toggle (const juce::String& text) { return child<juce::ToggleButton> (text); }
    juce::TextEditor& valueEntry() { return child<juce::TextEditor> ({}); }

    PresetManager& presets() { return processor->presetManager; }

    /* The id must name an existing parameter, as the pointer is used unchecked. getValue() is in 0
       to 1 and is converted to the parameter's own range. */
    float parameterValue (const char* id)
    {
        auto* parameter = processor->apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    void setParameter (const char* id, float value)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /* Plays the whole gesture in JUCE's order: two presses and releases, then the double click
       after the second release. */
    void doubleClick (LowkraftKnobSlider& k)
    {
        k.mouseDown (makeMouseEvent (k));
        k.mouseUp (makeMouseEvent (k));
        k.mouseDown (makeMouseEvent (k, {}, 2));
        k.mouseUp (makeMouseEvent (k, {}, 2));
        k.mouseDoubleClick (makeMouseEvent (k, {}, 2));
    }

    /** Replaces the entry's text the way typing does, through its input filter. */
    void type (const juce::String& text)
    {
        valueEntry().selectAll();
        valueEntry().insertTextAtCaret (text);
    }

    /* Runs the message queue after the key, so that what Return sets off is finished when this
       returns. */
    void pressReturn()
    {
        valueEntry().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        dispatchPendingMessages();
    }

    void pressEscape()
    {
        valueEntry().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        dispatchPendingMessages();
    }

    /* Draws the editor with its children into a cleared software image, whose pixels a test can
       read without a window. */
    juce::Image paintEditor()
    {
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        return image;
    }

    /* Declared in the order of creation, so plain member destruction would also run editor,
       processor, folder. */
    std::unique_ptr<TemporaryUserFolder> userFolder;
    std::unique_ptr<LowkraftAudioProcessor> processor;
    std::unique_ptr<LowkraftAudioProcessorEditor> editor;
};
