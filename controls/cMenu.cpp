/*
 * Keeps an oscillator's wave choices in one position order and turns menu picks and arrow clicks
 * into a clamped selection that is shown and announced. setEntries builds that order: the custom
 * wavetable at index 0, then the waves, then the samples, each grouped by upper-cased group name.
 * Built-in shapes sit outside the list at negative positions equal to their ids, so the arrows
 * step from -1 (noise) onto index 0 and back. mouseDown and buttonClicked both go through
 * setSelection with notify on, so each pick updates selectedId, position and displayName and sends
 * a messageFor message.
 */
#include "controls/cMenu.h"

#include "controls/UserDialogs.h"
#include "resources/ThemeImageSet.h"

#include <cmath>

namespace
{
    // Indexed by id + 5: SINE for -5, NOISE for -1.
    const char* const builtInNames[] { "SINE", "TRIANGLE", "SAW", "SQUARE", "NOISE" };

    // Group names upper-cased in order of first appearance.
    juce::StringArray groupsOf (const std::vector<WaveEntry>& list)
    {
        juce::StringArray groups;
        for (auto& e : list)
            groups.addIfNotAlreadyThere (e.group.toUpperCase());
        return groups;
    }

    // Entries keep their list order inside each group; groups follow groupsOf's order and are
    // matched ignoring case.
    void appendGrouped (std::vector<WaveEntry>& out, const std::vector<WaveEntry>& list)
    {
        for (auto& g : groupsOf (list))
            for (auto& e : list)
                if (e.group.equalsIgnoreCase (g))
                    out.push_back (e);
    }

    void setArrowImages (juce::ImageButton& b, const juce::Image& image)
    {
        const juce::Colour overlay (0x7f46afff);
        // Normal, hover and pressed states use opacities 0.5, 0.8 and 0.3 with the same overlay
        // colour.
        b.setImages (true, false, true, image, 0.5f, overlay, image, 0.8f, overlay, image, 0.3f, overlay, 0.0f);
    }
}

cMenu::cMenu()
    : nextButton ("next"), previousButton ("previous")
{
    setArrowImages (nextButton, ThemeImageSet::fixedImage ("chooserNext"));
    setArrowImages (previousButton, ThemeImageSet::fixedImage ("chooserPrevious"));
    for (auto* b : { &nextButton, &previousButton })
    {
        b->addListener (this);
        addAndMakeVisible (*b);
    }
}

void cMenu::setEntries (const std::vector<WaveEntry>& waves, const std::vector<WaveEntry>& samples)
{
    entries.clear();
    appendGrouped (entries, waves);
    appendGrouped (entries, samples);
    // Inserted after grouping so it lands at index 0, ahead of every library entry.
    entries.insert (entries.begin(), WaveEntry { WaveChoice::customWavetable, "CUSTOM WAVETABLE", {}, {} });
    waveList = waves;
    sampleList = samples;
}

int cMenu::indexOfId (WaveChoiceId id) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == id)
            return (int) i;
    // An id not in the list comes back as itself, which gives each built-in shape its negative
    // position, e.g. -3 for SAW.
    return id;
}

WaveChoiceId cMenu::idAtIndex (int p) const
{
    // Negative positions are already built-in ids; a position past the end gives 0.
    if (p < 0)
        return p;
    return p < (int) entries.size() ? entries[(size_t) p].id : 0;
}

WaveEntry cMenu::getEntry (WaveChoiceId id) const
{
    for (auto& e : entries)
        if (e.id == id)
            return e;
    return {};
}

juce::String cMenu::messageFor (WaveChoiceId id) const
{
    // A JSON array of three strings: the chooser's component ID, the kind, and the id, with any id
    // at or below browse written as browse.
    juce::Array<juce::var> parts { juce::var ("idC:" + getComponentID()), juce::var ("Type:Menu"),
                                   juce::var ("id:" + juce::String (id <= WaveChoice::browse ? WaveChoice::browse : id)) };
    return juce::JSON::toString (juce::var (parts), false);
}

void cMenu::announce (WaveChoiceId id) { sendActionMessage (messageFor (id)); }

void cMenu::setSelection (WaveChoiceId a, bool notify)
{
    // Browse is only announced and changes no state, so the shown choice stays as it was.
    if (a <= WaveChoice::browse)
    {
        if (notify)
            announce (WaveChoice::browse);
        return;
    }

    // Clamped to sine..customWavetable, e.g. 20000 becomes 10010 and -7 becomes -5.
    const int l = juce::jmin (a, (int) WaveChoice::customWavetable);
    selectedId = juce::jmax (l, (int) WaveChoice::sine);
    position = indexOfId (selectedId);
    repaint(); // the name shown below may change

    // Ids outside the library range take their name from the built-in table or the custom label
    // rather than from entries.
    if (a < 0 || a > 10009)
    {
        displayName = a > 10009 ? juce::String ("CUSTOM WAVETABLE") : juce::String (builtInNames[selectedId + 5]);
        if (notify)
            announce (l);
        return;
    }

    // A library id with no matching entry keeps the old name and sends nothing.
    for (auto& e : entries)
        if (e.id == a)
        {
            displayName = e.name;
            if (notify)
                announce (a);
            return;
        }
}

WaveChoiceId cMenu::findIdByName (const juce::String& text) const
{
    // Text with a slash, backslash or dot is taken as a file name and matched only against entries
    // with absolute paths whose file exists.
    if (text.containsAnyOf ("/\\."))
    {
        for (auto& e : entries)
        {
            const juce::File file (e.path);
            if (e.path.isNotEmpty() && juce::File::isAbsolutePath (e.path) && file.getFileName().equalsIgnoreCase (text)
                && file.existsAsFile())
                return e.id;
        }
        return WaveChoice::sine;
    }

    // Built-in names win over a library entry of the same name.
    for (int i = 0; i < 5; ++i)
        if (text.equalsIgnoreCase (builtInNames[i]))
            return WaveChoice::sine + i;
    for (auto& e : entries)
        if (e.name.equalsIgnoreCase (text))
            return e.id;
    return WaveChoice::sine;
}

juce::PopupMenu cMenu::buildMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader ("Browser");
    menu.addItem (WaveChoice::browse, "Browse...");
    menu.addSectionHeader ("Subtractive");
    // Built-ins use menu ids 1..5 because a result of 0 means the menu was dismissed; mouseDown
    // maps them back to -5..-1.
    for (int i = 0; i < 5; ++i)
        menu.addItem (i + 1, builtInNames[i], true, selectedId == WaveChoice::sine + i);

    auto addGroups = [this, &menu] (const std::vector<WaveEntry>& list)
    {
        for (auto& g : groupsOf (list))
        {
            juce::PopupMenu sub;
            bool anyTicked = false;
            for (auto& e : list)
                if (e.group.equalsIgnoreCase (g))
                {
                    const bool ticked = e.id == selectedId;
                    anyTicked = anyTicked || ticked;
                    sub.addItem (e.id, e.name.toUpperCase(), true, ticked);
                }
            // The submenu shows a tick when it holds the current choice.
            menu.addSubMenu (g, sub, true, nullptr, anyTicked);
        }
    };

    menu.addSectionHeader ("Waveforms");
    menu.addItem (WaveChoice::customWavetable, "CUSTOM WAVETABLE", true, selectedId == WaveChoice::customWavetable);
    addGroups (waveList);
    menu.addSectionHeader ("Samples");
    addGroups (sampleList);
    return menu;
}

void cMenu::showMenu (std::function<void (int)> done)
{
    UserDialogs::current().showMenu (buildMenu(), juce::PopupMenu::Options().withTargetComponent (this), std::move (done));
}

void cMenu::mouseDown (const juce::MouseEvent& e)
{
    // The rightmost 30 pixels hold the arrows, so a press there does not open the menu.
    if (! e.mods.isLeftButtonDown() || ! juce::Rectangle<int> (0, 0, getWidth() - 30, getHeight()).contains (e.getPosition()))
        return;

    // The menu answers later, so the callback first checks that the chooser still exists.
    juce::Component::SafePointer<cMenu> safe (this);
    showMenu ([safe] (int result)
    {
        if (safe == nullptr || result == 0)
            return;
        // E.g. result 3 becomes -3, SAW.
        safe->setSelection (result >= 1 && result <= 5 ? result - 6 : result, true);
    });
}

void cMenu::buttonClicked (juce::Button* b)
{
    if (b == &nextButton)
        setSelection (idAtIndex (position + 1), true);
    else if (b == &previousButton)
        setSelection (idAtIndex (position - 1), true);
}

juce::String cMenu::shownText (const juce::String& name, int width)
{
    const juce::Font font (10.0f);
    // A name wider than the width less 30 pixels is cut to 22 characters plus an ellipsis,
    // whatever the width.
    if ((int) std::ceil (font.getStringWidthFloat (name)) > width - 30)
        return name.substring (0, 22) + "...";
    return name;
}

void cMenu::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xcc46afff));
    g.setFont (juce::Font (10.0f));
    // Leaves 20 pixels for the arrows; widths under 21 draw into a zero-width box.
    const int w = getWidth() < 21 ? 0 : getWidth() - 20;
    g.drawText (shownText (displayName, getWidth()), 0, 0, w, getHeight(), juce::Justification::centred, true);
}

void cMenu::resized()
{
    // Previous sits left of next, both inside the 30 pixels that mouseDown ignores.
    nextButton.setBounds (getWidth() - 14, 5, 10, 10);
    previousButton.setBounds (getWidth() - 29, 5, 10, 10);
}
