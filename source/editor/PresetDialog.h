#pragma once

#include "LowkraftTextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small panel that the preset commands open over the editor: a name to type (Save as,
    Rename), a question to answer (Delete, Restore factory preset) or a message to read (the preset
    folder's path). While it is open it covers the whole editor with a dark veil, so the controls
    below cannot be used. Return confirms and Escape cancels, in the name field as anywhere in the
    panel. Lives inside the editor (no window of its own, which plug-in hosts handle badly) and is
    laid out on the editor's 1280-wide design, scaled with it.

    To a screen reader it is a dialog named by its title and described by its message; Tab goes
    round its field and buttons only. */
class PresetDialog : public juce::Component, private juce::FocusChangeListener
{
public:
    PresetDialog();
    ~PresetDialog() override;

    /** A name field holding `initialName`, all of it selected, with OK and CANCEL. */
    void askForName (const juce::String& title, const juce::String& initialName);

    /** A question with a button that does it (`confirmText`) and CANCEL. */
    void askToConfirm (const juce::String& title, const juce::String& question, const juce::String& confirmText);

    /** A message with OK alone; `copyableText` (a path, say) is shown in a read-only field from
        which it can be selected and copied. */
    void showMessage (const juce::String& title, const juce::String& message, const juce::String& copyableText = {});

    /** Shows, in amber under the name field, why the typed name was not taken; the dialog stays
        open. Typing takes the text away. */
    void showRefusal (const juce::String& reason);

    /** The typed name exists: shows the question in amber and turns OK into `replaceText`. Pressing
        it again confirms the replacement; typing anything takes the question back. */
    void askToReplace (const juce::String& question, const juce::String& replaceText);

    /** Hides the dialog and forgets its callbacks. */
    void close();

    /** Called with the field's text (empty without a field) and whether a replacement was
        confirmed. The dialog stays open: the caller closes it or shows a refusal. */
    std::function<void (const juce::String& text, bool replaceConfirmed)> onConfirm;

    // What the dialog shows, for the editor's tests and snapshot.
    juce::String getTitle() const { return title; }
    juce::String getMessage() const { return message; }
    bool isAskingToReplace() const { return replacePending; }
    juce::TextEditor& getField() { return field; }
    LowkraftTextButton& getConfirmButton() { return confirmButton; }
    LowkraftTextButton& getCancelButton() { return cancelButton; }
    /** The panel within the veil, in this component's coordinates. */
    juce::Rectangle<int> getPanelBounds() const;

    void confirm();
    void cancel();

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    enum class Kind
    {
        name,
        question,
        message
    };

    void open (Kind, const juce::String& newTitle, const juce::String& newMessage, const juce::String& confirmText,
               bool withCancel);
    void setMessage (const juce::String& text, bool warning);
    void takeFocus (juce::Component& target);
    void globalFocusChanged (juce::Component* focusedComponent) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void setConfirmText (const juce::String& text);
    float scale() const;
    juce::Rectangle<int> getMessageBounds() const;

    Kind kind = Kind::message;
    juce::String title, message;
    bool messageIsWarning = false;
    bool replacePending = false;
    juce::String plainConfirmText;

    juce::TextEditor field;
    LowkraftTextButton confirmButton{ "OK" }, cancelButton{ "CANCEL" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDialog)
};
