/*
 * Builds the settings panel's labels and choosers, picks the theme from config.kt at construction,
 * and turns chooser changes into action messages for its listener. A theme choice writes the file
 * first and is then announced. A quality choice is only announced, and the listener reads the
 * boxes itself.
 */
#include "editor/OptionsPanel.h"

#include "resources/ThemeImageSet.h"

namespace
{
    juce::File configFile() { return getSettingsFile ("config.kt"); }

    // Gives every label the same 12-point plain font, sets its text without notification, and adds
    // it as a visible child of `parent`.
    void setUpLabel (juce::Label& label, const juce::String& text, juce::Justification justification,
                     juce::Colour background, juce::Component& parent)
    {
        label.setFont (juce::Font (12.0f, juce::Font::plain));
        label.setJustificationType (justification);
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::backgroundColourId, background);
        parent.addAndMakeVisible (label);
    }

    // The two section titles sit on 30% black; the row labels use a transparent background.
    const juce::Colour titleBackground = juce::Colours::black.withAlpha (0.3f);
}

OptionsPanel::OptionsPanel()
{
    // The panel starts with the white theme's background until setBackgroundImage replaces it.
    backgroundImage = ThemeImageSet::settingsBackground (ThemeImageSet::white);

    addAndMakeVisible (closeButton);
    closeButton.addListener (this);

    setUpLabel (themeLabel, "Theme", juce::Justification::centred, titleBackground, *this);
    addAndMakeVisible (themeBox);
    // The ids start at 1, so item index 0 is Light and index 1 is Dark, which are the indices that
    // selectThemeFromConfig and comboBoxChanged use.
    themeBox.addItemList ({ "Light", "Dark" }, 1);
    themeBox.addListener (this);
    // This must run after the items exist, or the index selection would have nothing to pick.
    selectThemeFromConfig();

    setUpLabel (qualityTitle, "Quality", juce::Justification::centred, titleBackground, *this);
    setUpLabel (romQualityLabel, "ROM Quality", juce::Justification::centredLeft, juce::Colours::transparentBlack, *this);
    setUpLabel (oscQualityLabel, "OSC Quality", juce::Justification::centredLeft, juce::Colours::transparentBlack, *this);

    // Both boxes start on Medium (index 1) without notification, so construction sends no
    // OPT_QUALITY_CHANGED.
    for (auto* box : { &romQualityBox, &oscQualityBox })
    {
        addAndMakeVisible (*box);
        box->addItemList ({ "Low", "Medium", "High" }, 1);
        box->setSelectedItemIndex (1, juce::dontSendNotification);
        box->addListener (this);
    }
    romQualityBox.setTooltip ("Choose how high the quality of the ROM oscillator will be.");
    oscQualityBox.setTooltip ("Choose how high the quality of the Subtractive/Waveform oscillator will be.");
}

// Detaches the panel from the close button and all three boxes.
OptionsPanel::~OptionsPanel()
{
    closeButton.removeListener (this);
    for (auto* box : { &themeBox, &romQualityBox, &oscQualityBox })
        box->removeListener (this);
}

void OptionsPanel::selectThemeFromConfig()
{
    const auto file = configFile();

    // A missing file is created white where its folder exists; nothing is written elsewhere.
    if (! file.exists())
    {
        // When the folder is missing, openedOk is false and nothing is written. The later read
        // then finds no THEME line.
        juce::FileOutputStream out (file, 16384);
        if (out.openedOk())
            out.writeText ("THEME=WHITE", false, false, nullptr);
    }

    juce::StringArray lines;
    lines.addLines (loadSettingsText (file, 1024 * 1024));
    juce::StringArray tokens;
    // For example, "THEME=DARK" splits into "THEME" and "DARK". Any second token other than WHITE
    // (case ignored) selects Dark. A first line without THEME leaves the box unselected.
    tokens.addTokens (lines[0], "=", "");

    if (tokens[0] == "THEME")
        themeBox.setSelectedItemIndex (tokens[1].equalsIgnoreCase ("WHITE") ? 0 : 1, juce::dontSendNotification);
}

void OptionsPanel::paint (juce::Graphics& g)
{
    // Until a valid image is set, nothing is drawn.
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);
}

void OptionsPanel::resized()
{
    // The close button stays 10 px from the right edge whatever the width; everything else has
    // fixed positions.
    closeButton.setBounds (getWidth() - 30, 10, 20, 20);
    qualityTitle.setBounds (20, 20, 200, 20);
    romQualityLabel.setBounds (20, 50, 100, 20);
    oscQualityLabel.setBounds (20, 80, 100, 20);
    romQualityBox.setBounds (120, 50, 100, 20);
    oscQualityBox.setBounds (120, 80, 100, 20);
    themeLabel.setBounds (20, 150, 200, 20);
    themeBox.setBounds (70, 180, 100, 20);
}

void OptionsPanel::buttonClicked (juce::Button* button)
{
    // This only hides the panel; it stays alive and keeps its selections.
    if (button == &closeButton)
        setVisible (false);
}

void OptionsPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == &themeBox)
    {
        const int index = themeBox.getSelectedItemIndex();
        // With no selection the index is -1, so the word is empty: "THEME=" is written and
        // "CHANGE_UI_THEME_" is sent.
        const juce::String word = index == 0 ? "WHITE" : index == 1 ? "DARK" : "";

        // Written aside and moved over the old file: a failed write keeps the theme it had.
        const auto text = ("THEME=" + word).toStdString();
        writeFileSafely (configFile(), text.data(), text.size(), false, configWriter);

        // The message is sent whether or not the write succeeded, because the write's result is
        // not checked.
        sendActionMessage ("CHANGE_UI_THEME_" + word);
    }

    if (box == &romQualityBox || box == &oscQualityBox)
        sendActionMessage ("OPT_QUALITY_CHANGED");
}

void OptionsPanel::setRomQuality (int v)
{
    // The change reaches comboBoxChanged later on the message thread, which sends
    // OPT_QUALITY_CHANGED, but only if the selection actually changed.
    romQualityBox.setSelectedItemIndex (v, juce::sendNotificationAsync);
}

void OptionsPanel::setOscQuality (int v)
{
    oscQualityBox.setSelectedItemIndex (v, juce::sendNotificationAsync);
}
