#include "PresetDialog.h"

#include "EditorDesign.h"
#include "displays/Palette.h"

namespace
{
// The panel on the 1280 x 720 design; everything inside is placed from its top-left corner.
constexpr float panelWidth = 500.0f;
constexpr float panelHeight = 190.0f;
constexpr float margin = 26.0f;
constexpr float contentWidth = panelWidth - 2.0f * margin;
constexpr float fieldHeight = 36.0f;
constexpr float buttonWidth = 100.0f;
constexpr float buttonHeight = 36.0f;
constexpr float buttonGap = 10.0f;
constexpr float panelCorner = 8.0f;

/** The veil over the editor: dark enough that the dialog is clearly the only thing to answer. */
const juce::Colour veilColour = juce::Colours::black.withAlpha ((juce::uint8) 150);

/** "SAVE PRESET AS" as the panel engraves it: "S A V E   P R E S E T   A S". */
juce::String engraved (const juce::String& title)
{
    juce::String spaced;
    for (const auto character : title.toUpperCase())
    {
        if (spaced.isNotEmpty())
            spaced << ' ';
        spaced << juce::String::charToString (character);
    }
    return spaced;
}
} // namespace

PresetDialog::PresetDialog()
{
    setWantsKeyboardFocus (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    field.setMultiLine (false);
    field.setFont (juce::Font (15.0f, juce::Font::bold));
    field.setIndents (10, 0);
    field.setJustification (juce::Justification::centredLeft);
    // The colours of the knobs' value entry.
    field.setColour (juce::TextEditor::textColourId, Palette::activeText);
    field.setColour (juce::TextEditor::backgroundColourId, Palette::fieldBackground);
    field.setColour (juce::TextEditor::outlineColourId, Palette::fieldOutline);
    field.setColour (juce::TextEditor::focusedOutlineColourId, Palette::fieldFocusedOutline);
    field.setColour (juce::TextEditor::highlightColourId, Palette::accentAmber.withAlpha ((juce::uint8) 110));
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    field.setColour (juce::CaretComponent::caretColourId, Palette::accentAmber);
    field.onReturnKey = [this] { confirm(); };
    field.onEscapeKey = [this] { cancel(); };
    field.onTextChange = [this]
    {
        // Whatever was said about the old text no longer applies to the new one.
        if (kind == Kind::name && (message.isNotEmpty() || replacePending))
        {
            replacePending = false;
            confirmButton.setButtonText (plainConfirmText);
            setMessage ({}, false);
        }
    };
    addChildComponent (field);

    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible (confirmButton);
    addAndMakeVisible (cancelButton);

    setVisible (false);
}

PresetDialog::~PresetDialog()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void PresetDialog::askForName (const juce::String& newTitle, const juce::String& initialName)
{
    open (Kind::name, newTitle, {}, "OK", true);
    field.setReadOnly (false);
    field.setText (initialName, false);
    field.setVisible (true);
    takeFocus (field);
    field.selectAll();
}

void PresetDialog::askToConfirm (const juce::String& newTitle, const juce::String& question,
                                 const juce::String& confirmText)
{
    open (Kind::question, newTitle, question, confirmText, true);
    takeFocus (*this);
}

void PresetDialog::showMessage (const juce::String& newTitle, const juce::String& text,
                                const juce::String& copyableText)
{
    open (Kind::message, newTitle, text, "OK", false);
    field.setReadOnly (true);
    field.setText (copyableText, false);
    field.setVisible (copyableText.isNotEmpty());
    takeFocus (*this);
}

void PresetDialog::open (Kind newKind, const juce::String& newTitle, const juce::String& newMessage,
                         const juce::String& confirmText, bool withCancel)
{
    // The opener sets the callback of the new question; the last one's must not answer it.
    onConfirm = nullptr;
    kind = newKind;
    title = newTitle;
    replacePending = false;
    plainConfirmText = confirmText;
    confirmButton.setButtonText (confirmText);
    cancelButton.setVisible (withCancel);
    field.setVisible (false);
    setMessage (newMessage, false);

    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    setVisible (true);
    toFront (false);
    resized();
}

void PresetDialog::takeFocus (juce::Component& target)
{
    // Focus exists only on screen (not in a headless snapshot, say).
    if (target.isShowing())
        target.grabKeyboardFocus();
}

void PresetDialog::globalFocusChanged (juce::Component* focused)
{
    // A dialog opened from the preset menu opens while the menu's window closes; the editor's
    // window gets the keyboard back a moment later and hands it to what had it before (the "..."
    // button, under the veil). Focus behind the veil belongs to the dialog.
    auto* editor = getParentComponent();
    if (!isVisible() || focused == nullptr || editor == nullptr || focused == this || isParentOf (focused))
        return;
    if (focused == editor || editor->isParentOf (focused))
        takeFocus (kind == Kind::name ? static_cast<juce::Component&> (field) : *this);
}

void PresetDialog::showRefusal (const juce::String& reason)
{
    replacePending = false;
    confirmButton.setButtonText (plainConfirmText);
    setMessage (reason, true);
}

void PresetDialog::askToReplace (const juce::String& question, const juce::String& replaceText)
{
    replacePending = true;
    confirmButton.setButtonText (replaceText);
    setMessage (question, true);
}

void PresetDialog::close()
{
    onConfirm = nullptr;
    replacePending = false;
    setVisible (false);
}

void PresetDialog::setMessage (const juce::String& text, bool warning)
{
    message = text;
    messageIsWarning = warning;
    repaint();
}

void PresetDialog::confirm()
{
    if (!isVisible())
        return;

    // A copy: the callback may close this dialog or open the next one, which replaces onConfirm.
    if (auto callback = onConfirm)
        callback (kind == Kind::name ? field.getText() : juce::String(), replacePending);
    else
        close();
}

void PresetDialog::cancel()
{
    close();
}

bool PresetDialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    return false;
}

float PresetDialog::scale() const
{
    return static_cast<float> (getWidth()) / static_cast<float> (EditorDesign::designWidth);
}

juce::Rectangle<int> PresetDialog::getPanelBounds() const
{
    const float s = scale();
    const int width = juce::roundToInt (panelWidth * s);
    const int height = juce::roundToInt (panelHeight * s);
    return { (getWidth() - width) / 2, (getHeight() - height) / 2, width, height };
}

juce::Rectangle<int> PresetDialog::getMessageBounds() const
{
    const float s = scale();
    auto r = [s] (float designUnits) { return juce::roundToInt (designUnits * s); };
    const auto panel = getPanelBounds();

    // Under the name field; above the copyable field; or alone, with room for two lines.
    if (kind == Kind::name)
        return { panel.getX() + r (margin), panel.getY() + r (100.0f), r (contentWidth), r (22.0f) };
    if (field.isVisible())
        return { panel.getX() + r (margin), panel.getY() + r (52.0f), r (contentWidth), r (22.0f) };
    return { panel.getX() + r (margin), panel.getY() + r (54.0f), r (contentWidth), r (56.0f) };
}

void PresetDialog::resized()
{
    const float s = scale();
    auto r = [s] (float designUnits) { return juce::roundToInt (designUnits * s); };
    const auto panel = getPanelBounds();

    const float fieldTop = kind == Kind::name ? 56.0f : 80.0f;
    field.setBounds (panel.getX() + r (margin), panel.getY() + r (fieldTop), r (contentWidth), r (fieldHeight));
    const juce::Font fieldFont (15.0f * s, juce::Font::bold);
    field.setFont (fieldFont);
    field.applyFontToAllText (fieldFont);

    const int buttonsTop = panel.getBottom() - r (22.0f + buttonHeight);
    const int confirmLeft = panel.getRight() - r (margin + buttonWidth);
    confirmButton.setBounds (confirmLeft, buttonsTop, r (buttonWidth), r (buttonHeight));
    cancelButton.setBounds (confirmLeft - r (buttonGap + buttonWidth), buttonsTop, r (buttonWidth), r (buttonHeight));
}

void PresetDialog::paint (juce::Graphics& g)
{
    const float s = scale();
    g.fillAll (veilColour);

    const auto panel = getPanelBounds().toFloat();

    // A soft shadow below the panel, then the panel in the colours of the editor's own.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.fillRoundedRectangle (panel.translated (0.0f, 5.0f * s).expanded (2.0f * s), panelCorner * s);

    g.setGradientFill (juce::ColourGradient (Palette::panelTop, panel.getCentreX(), panel.getY(), Palette::panelBottom,
                                             panel.getCentreX(), panel.getBottom(), false));
    g.fillRoundedRectangle (panel, panelCorner * s);
    g.setColour (Palette::panelRim);
    g.drawRoundedRectangle (panel, panelCorner * s, 1.3f);
    g.setColour (Palette::panelInnerEdge);
    g.drawRoundedRectangle (panel.reduced (4.0f * s), (panelCorner - 3.0f) * s, 2.0f);

    // Title: engraved tan capitals over a short rule, as the editor's subtitle.
    const auto left = panel.getX() + margin * s;
    g.setColour (Palette::labelTan.withAlpha ((juce::uint8) 250));
    g.setFont (juce::Font (11.0f * s, juce::Font::bold));
    g.drawText (engraved (title),
                juce::Rectangle<float> (left, panel.getY() + 18.0f * s, contentWidth * s, 16.0f * s).toNearestInt(),
                juce::Justification::left, true);
    g.setColour (Palette::labelTan.withAlpha ((juce::uint8) 230));
    g.drawLine (left, panel.getY() + 40.0f * s, left + 123.0f * s, panel.getY() + 40.0f * s, 1.2f * s);

    // Under an untouched name field, how folders are named; otherwise the message or the reason.
    const bool showHint = kind == Kind::name && message.isEmpty();
    if (message.isNotEmpty() || showHint)
    {
        g.setColour (showHint           ? Palette::labelTan.withAlpha ((juce::uint8) 170)
                     : messageIsWarning ? Palette::accentAmber
                                        : Palette::textPale);
        g.setFont (juce::Font (13.5f * s, juce::Font::plain));
        const int maxLines = kind == Kind::name || field.isVisible() ? 1 : 2;
        g.drawFittedText (showHint ? juce::String ("Use / for folders, as in Live/Club.") : message, getMessageBounds(),
                          juce::Justification::centredLeft, maxLines, 0.85f);
    }
}
