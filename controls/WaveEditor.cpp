/*
 * Builds and runs the WAVE EDIT page. Two labelled click areas open the Generate and Edit menus,
 * six radio image buttons pick the drawing tool of the SampleFormer surface, and a dropdown picks
 * the target. Every menu and file chooser is shown through UserDialogs and answers later, into a
 * lambda holding a SafePointer, so a page deleted while one is open is left alone. Generate and
 * Edit change `wave`, push it into the surface with setWave and then announce. Drawing goes the
 * other way: the surface's ON_CHANGE message copies its workingWave into `wave` before the
 * announcement.
 */
#include "controls/WaveEditor.h"

#include "controls/UserDialogs.h"
#include "controls/WaveImport.h"
#include "engine/BasicWaves.h"
#include "engine/RegularFile.h"
#include "resources/ThemeImageSet.h"

#include <cmath>

namespace
{
    const juce::Colour accent (0xff46afff);

    // A tool's index in these two arrays is the value buttonClicked writes into surface->mode, so
    // both arrays must keep the same order.
    const char* const toolNames[WaveEditor::numTools] { "Vertical Drag", "Draw Waveform", "Horizontal Drag",
                                                        "Blur Samples", "Draw Line", "Cut (Flatten)" };
    const char* const toolPictures[WaveEditor::numTools] { "toolVerticalDrag", "toolDrawWaveform", "toolHorizontalDrag",
                                                           "toolBlur", "toolDrawLine", "toolCut" };

    // Passed unchanged to both open dialogs (Load Preset and Import Audio File); Save uses
    // chooseFileToSave, which takes no flags.
    constexpr int openFilesFlags = 5;

    // The label takes no clicks, so a press on its text goes through to the Generate or Edit
    // ImageButton laid over the same bounds in resized.
    std::unique_ptr<juce::Label> makeLabel (const juce::String& text)
    {
        auto label = std::make_unique<juce::Label> (juce::String(), text);
        label->setColour (juce::Label::textColourId, accent);
        label->setInterceptsMouseClicks (false, false);
        return label;
    }

    // Item ids run firstId to firstId + 3 ("x1" to "x4"), so the four submenus below use ids 1-4
    // (Sine), 5-8 (Tri), 9-12 (Sqr) and 13-16 (Saw). These are the ids applySubWaveform receives,
    // and 0 stays free for a dismissal.
    juce::PopupMenu subWaveforms (const juce::String& prefix, int firstId)
    {
        juce::PopupMenu menu;
        for (int c = 0; c < 4; ++c)
            menu.addItem (firstId + c, prefix + " x" + juce::String (c + 1));
        return menu;
    }
}

WaveEditor::WaveEditor()
{
    closeButton = std::make_unique<juce::TextButton> ("x");
    closeButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff191928));
    // `look` is a member; the destructor detaches it again before the button goes away.
    closeButton->setLookAndFeel (&look);
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    generateLabel = makeLabel ("Generate");
    editLabel = makeLabel ("Edit");
    addAndMakeVisible (*generateLabel);
    addAndMakeVisible (*editLabel);

    // Imageless click areas over the two labels.
    generateButton = std::make_unique<juce::ImageButton> ("Generate");
    editButton = std::make_unique<juce::ImageButton> ("Edit");
    for (auto* button : { generateButton.get(), editButton.get() })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    for (int k = 0; k < numTools; ++k)
    {
        // Each tool picture holds two frames stacked vertically: the top half is the lit frame,
        // used for hover and press, and the bottom half is the normal one. A missing picture gives
        // empty images rather than clipping an invalid image.
        toolImages[k] = ThemeImageSet::fixedImage (toolPictures[k]);
        const auto& image = toolImages[k];
        const auto half = image.isValid() ? image.getHeight() / 2 : 0;
        const auto normal = image.isValid() ? image.getClippedImage ({ 0, half, image.getWidth(), half }) : juce::Image();
        const auto lit = image.isValid() ? image.getClippedImage ({ 0, 0, image.getWidth(), half }) : juce::Image();

        auto& button = toolButtons[k];
        button = std::make_unique<juce::ImageButton> (toolNames[k]);
        // The images are not used to resize the button; they are rescaled to its 23 x 26 bounds
        // with proportions kept.
        button->setImages (false, true, true, normal, 1.0f, {}, lit, 1.0f, {}, lit, 1.0f, {});
        button->setTooltip (toolNames[k]);
        // Radio group 1 together with clicking-toggles-state makes the tools exclusive: a click
        // turns one on and the others off.
        button->setRadioGroupId (1);
        button->setClickingTogglesState (true);
        button->addListener (this);
        addAndMakeVisible (*button);
    }
    // Tool 0 starts lit without calling buttonClicked, so surface->mode is not written here.
    toolButtons[0]->setToggleState (true, juce::dontSendNotification);

    surface = std::make_unique<SampleFormer>();
    surface->addActionListener (this);
    addAndMakeVisible (*surface);

    targetDropdown = std::make_unique<KesDropdown>();
    // Item ids start at 1, so dropdown index 0-5 is OSC1-LFO2, the numbering selectTarget uses.
    targetDropdown->addItemList ({ "OSC1", "OSC2", "OSC3", "OSC4", "LFO1", "LFO2" }, 1);
    targetDropdown->addChangeListener (this);
    addAndMakeVisible (*targetDropdown);
    targetDropdown->setSelectedIndex (0, true);

    // Generate, Presets and Import items share the GenerateItem id space because a choice in the
    // Presets submenu arrives through the same callback as generateMenu's own items.
    presetsMenu.addItem (loadPreset, "Load");
    presetsMenu.addItem (savePreset, "Save");
    generateMenu.addItem (sine, "Sine");
    generateMenu.addItem (saw, "Saw");
    generateMenu.addItem (square, "Square");
    generateMenu.addItem (triangle, "Triangle");
    generateMenu.addItem (noise, "Noise");
    generateMenu.addItem (analogSaw, "Analog Saw");
    generateMenu.addItem (silence, "Silence");
    generateMenu.addSeparator();
    generateMenu.addSubMenu ("Presets", presetsMenu);
    generateMenu.addItem (importAudio, "Import Audio File");

    editMenu.addItem (inverse, "Inverse");
    editMenu.addItem (reverse, "Reverse");

    subWaveformMenu.addSectionHeader ("Sub Waveforms");
    subWaveformMenu.addSubMenu ("Sine", subWaveforms ("Sine", 1));
    subWaveformMenu.addSubMenu ("Triangle", subWaveforms ("Tri", 5));
    subWaveformMenu.addSubMenu ("Square", subWaveforms ("Sqr", 9));
    subWaveformMenu.addSubMenu ("Saw", subWaveforms ("Saw", 13));
}

WaveEditor::~WaveEditor()
{
    // Detached so the button holds no pointer to `look` while the members are destroyed.
    closeButton->setLookAndFeel (nullptr);
}

void WaveEditor::selectTarget (int index)
{
    targetDropdown->setSelectedIndex (index, true);
    targetDropdown->repaint();
}

void WaveEditor::resized()
{
    // Fixed pixel layout. Each label and its click area share one rectangle, and the tools sit 23
    // px apart from x = 635, so tool 5 spans 750 to 773.
    surface->setBounds (4, 32, 770, 215);
    generateButton->setBounds (1, 3, 188, 22);
    generateLabel->setBounds (1, 3, 188, 22);
    editButton->setBounds (200, 3, 78, 22);
    editLabel->setBounds (200, 3, 78, 22);
    targetDropdown->setBounds (355, 3, 78, 22);
    for (int k = 0; k < numTools; ++k)
        toolButtons[k]->setBounds (635 + 23 * k, 3, 23, 26);
}

//==================================================================================================
void WaveEditor::buttonClicked (juce::Button* button)
{
    // Only hidden; the page stays alive and keeps its wave.
    if (button == closeButton.get())
        setVisible (false);

    for (int k = 0; k < numTools; ++k)
        if (button == toolButtons[k].get() && button->getToggleState())
        {
            surface->mode = k;
            // A segment picked with another tool means nothing to this one.
            surface->selectedSegment = -1;
            surface->repaint();
        }

    if (button == editButton.get())
        showEditMenu();
    if (button == generateButton.get())
        showGenerateMenu();
}

void WaveEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == targetDropdown.get())
        sendActionMessage ("WAVE_EDIT_ON_SOURCE_CHANGE");
}

void WaveEditor::actionListenerCallback (const juce::String& message)
{
    if (message == "ON_CHANGE")
    {
        // `wave` is updated before the message, so an owner reading it on WAVE_EDIT_ON_CHANGE gets
        // the drawn samples.
        wave = surface->workingWave;
        announceChange();
    }
    else if (message == "SHOW_CLICK_MENU")
    {
        showSubWaveformMenu();
    }
}

//==================================================================================================
void WaveEditor::showSubWaveformMenu()
{
    // The segment of the right press, whatever the pointer did since.
    const int segment = surface->menuSegment;
    // Set on each showing, so the menu follows the page's current look.
    subWaveformMenu.setLookAndFeel (&getLookAndFeel());
    UserDialogs::current().showMenu (subWaveformMenu, juce::PopupMenu::Options().withMousePosition(),
                                     [safe = juce::Component::SafePointer<WaveEditor> (this), segment] (int id)
    {
        if (safe == nullptr)
            return;
        // A dismissal of this menu is passed up to the owner as its own message instead of
        // changing the wave.
        if (id == 0)
        {
            safe->sendActionMessage ("WAVE_EDIT_SHOW_CLICK_MENU");
            return;
        }
        // Ids 1-16 from subWaveforms, applied to the segment captured before the menu opened.
        safe->surface->applySubWaveform (id, segment);
        safe->surface->repaint();
        safe->wave = safe->surface->workingWave;
        safe->announceChange();
    });
}

void WaveEditor::showEditMenu()
{
    editMenu.setLookAndFeel (&getLookAndFeel());
    UserDialogs::current().showMenu (editMenu, juce::PopupMenu::Options().withTargetComponent (editButton.get()),
                                     [safe = juce::Component::SafePointer<WaveEditor> (this)] (int id)
    {
        if (safe != nullptr)
            safe->edit (id);
    });
}

void WaveEditor::showGenerateMenu()
{
    generateMenu.setLookAndFeel (&getLookAndFeel());
    presetsMenu.setLookAndFeel (&getLookAndFeel());
    UserDialogs::current().showMenu (generateMenu, juce::PopupMenu::Options().withTargetComponent (generateButton.get()),
                                     [safe = juce::Component::SafePointer<WaveEditor> (this)] (int id)
    {
        if (safe != nullptr)
            safe->generate (id);
    });
}

void WaveEditor::edit (int itemId)
{
    // Inverse negates every sample, for example 0.25 becomes -0.25; reverse swaps the first and
    // last samples and so on inward. Both keep the length.
    if (itemId == inverse || itemId == reverse)
    {
        if (itemId == inverse)
            for (auto& sample : wave)
                sample = -sample;
        else
            std::reverse (wave.begin(), wave.end());

        // The surface is given the new wave, since it draws from its own copy.
        surface->setWave (wave);
        repaint();
    }

    // Told whatever was chosen, a dismissal too.
    announceChange();
}

void WaveEditor::generate (int itemId)
{
    // Every generated wave is this long; sine to triangle come from the engine's table makers,
    // which take the length as a float.
    constexpr int length = SampleFormer::waveLength;

    switch (itemId)
    {
        case sine:     wave = makeSineTable ((float) length); break;
        case saw:      wave = makeSawTable ((float) length); break;
        case square:   wave = makeSquareTable ((float) length); break;
        case triangle: wave = makeTriangleTable ((float) length); break;

        case noise:
        {
            // Always the same noise.
            juce::Random random;
            // A fixed seed restarts the generator, so each Noise choice yields the identical wave.
            random.setSeed (495);
            wave.clearQuick();
            for (int k = 0; k < length; ++k)
                wave.add ((double) (random.nextFloat() * 2.0f - 1.0f));
            break;
        }

        case analogSaw:
            // A sine-shaped fall from +1 to about -1.
            wave.clearQuick();
            for (int k = 0; k < length; ++k)
                wave.add ((double) -std::sin (((float) k / (float) length * 2.0f - 1.0f) * 1.5707964f));
            break;

        case silence:
            // Zeroes the samples already there and keeps their count; an empty wave stays empty.
            for (auto& sample : wave)
                sample = 0.0;
            break;

        case loadPreset:
        case savePreset:
        case importAudio:
            // The change is announced when the chooser closes.
            chooseFileFor (itemId);
            // Returns before the announcement below, so nothing is announced until the chooser's
            // callback runs.
            return;

        default:
            break;
    }

    // Only the generating ids (sine to silence, consecutive in the enum) reach the surface; any
    // other id, 0 among them, only repaints and announces.
    if (itemId >= sine && itemId <= silence)
        surface->setWave (wave);

    repaint();
    announceChange();
}

void WaveEditor::chooseFileFor (int itemId)
{
    // Wave presets start in the data directory, where a musician's files are.
    const auto start = itemId == loadPreset || itemId == savePreset
                         ? UserDialogs::startFolder (juce::File (getDataDirectory()), {}, false)
                         : juce::File::getCurrentWorkingDirectory();
    // Runs when the chooser closes. It repaints and announces even when nothing was chosen, and
    // uses only the first chosen file.
    auto done = [safe = juce::Component::SafePointer<WaveEditor> (this), itemId] (const juce::Array<juce::File>& chosen)
    {
        if (safe == nullptr)
            return;

        if (! chosen.isEmpty())
        {
            if (itemId == loadPreset)
                safe->loadPresetFile (chosen.getFirst());
            else if (itemId == savePreset)
                safe->savePresetFile (chosen.getFirst());
            else
                safe->importAudioFile (chosen.getFirst());
        }

        safe->repaint();
        safe->announceChange();
    };

    auto& dialogs = UserDialogs::current();
    if (itemId == loadPreset)
        dialogs.chooseFileFor (*this, "Load Preset", start, "*.oew", openFilesFlags, done);
    else if (itemId == savePreset)
        dialogs.chooseFileToSave (*this, "Save Preset", start, "*.oew", done);
    else
        dialogs.chooseFileFor (*this, "Import Audio File", start, "*.wav;*.flac;*.aiff", openFilesFlags, done);
}

//==================================================================================================
void WaveEditor::loadPresetFile (const juce::File& file)
{
    // A file that openRegularFile does not open leaves `wave` and the surface unchanged.
    const auto in = openRegularFile (file);
    if (in == nullptr)
        return;

    WavePresetFile::read (*in, wave);
    surface->setWave (wave);
}

bool WaveEditor::savePresetFile (const juce::File& file) const
{
    // Written beside the target and moved over it only when complete: a failed save keeps the old file.
    const auto bytes = WavePresetFile::bytesOf (surface->workingWave);
    return writeFileSafely (file, bytes.getData(), bytes.getSize(), true, presetWriter);
}

void WaveEditor::importAudioFile (const juce::File& file)
{
    // readCycleByExtension gives at most 2048 samples. `wave` grows to the imported size when
    // shorter; when longer, only its first imported->size() samples are overwritten and the rest
    // stay.
    if (const auto imported = WaveImport::readCycleByExtension (file))
    {
        if (wave.size() < imported->size())
            wave.resize (imported->size());
        for (int i = 0; i < imported->size(); ++i)
            wave.set (i, imported->getUnchecked (i));
    }
    else
    {
        UserDialogs::current().showMessage ("Import failed",
            "\"" + file.getFileName() + "\" is not imported: it is no WAV, FLAC or AIFF file with sound in its first "
            + juce::String ((int) (WaveImport::maxInputBytes / (1024 * 1024))) + " MB. The wave stays as it was.");
    }

    // Called on failure too, so the surface shows the wave that was kept.
    surface->setWave (wave);
}
