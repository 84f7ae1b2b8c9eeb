/*
 * A browser panel with a category list on the left and an item list on the right, narrowed by kind
 * and by a search box. Entries and categories are stored per kind for kinds 0..2; setFilter copies
 * one kind into the shown lists, rebuilds both lists and applies a query of comma-separated
 * "key:value" terms. Typing, choosing a category and refresh each rebuild the current kind's
 * query, store it in queries and filter again, while remembered rows restore each kind's
 * selections. The lists report through action messages that actionListenerCallback turns into
 * scrolling, tag menus, short messages to this panel's own listeners, or a reset of the item list.
 */
#include "controls/BrowserGUI.h"

#include "controls/UserDialogs.h"
#include "resources/ThemeImageSet.h"

BrowserGUI::BrowserGUI (double& progressValue)
    : progressBar (progressValue)
{
    searchIcon = ThemeImageSet::fixedImage ("searchIcon");

    // The background lies behind every other child.
    addAndMakeVisible (background);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x80000000));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    addAndMakeVisible (scrollBar);
    // The destructor detaches this look-and-feel, so the scroll bar holds no pointer to it once
    // the members are destroyed.
    scrollBar.setLookAndFeel (&look);
    scrollBar.addListener (this);

    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    searchBox.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    searchBox.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchBox.setFont (10.0f);
    // Queries are limited to 32 characters.
    searchBox.setInputRestrictions (32);
    searchBox.setTextToShowWhenEmpty ("Click here to search", juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    searchBox.addListener (this);
    addAndMakeVisible (searchBox);

    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff000000));
    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colours::white);
    // Nothing in the library takes long enough to move it, and a bar standing at 0 % would cover
    // the first categories: it stays out of sight.
    addChildComponent (progressBar);

    addAndMakeVisible (categoryList);
    addAndMakeVisible (itemList);
    // -1 marks no item selected.
    itemList.multiSelectedRow = -1;
    categoryList.actions.addActionListener (this);
    itemList.actions.addActionListener (this);

    // Each kind's categories start with "All", which clearKind restores.
    for (auto& c : categories)
        c.add ("All");

    currentEntry = {};
    kind = BrowserKind::oscillatorSources;
    setFilter (BrowserKind::oscillatorSources, {});
}

BrowserGUI::~BrowserGUI()
{
    scrollBar.setLookAndFeel (nullptr);
}

//==================================================================================================
void BrowserGUI::addEntry (const BrowserEntry& entry)
{
    // Every added entry goes to the presets kind.
    entries[BrowserKind::presets].push_back (entry);
}

void BrowserGUI::addCategory (const juce::String& name, int k, const juce::String& group)
{
    // Kinds outside 0..2 are ignored here, as in clearKind and setFilter.
    if (! juce::isPositiveAndBelow (k, 3))
        return;
    // Only oscillator-source categories carry their group, e.g. "Basic" and "Saw" give
    // "Basic:Saw"; repeats are dropped regardless of case.
    const auto text = k == BrowserKind::oscillatorSources && group.isNotEmpty() ? group + ":" + name : name;
    if (! categories[(size_t) k].contains (text, true))
        categories[(size_t) k].add (text);
}

void BrowserGUI::clearKind (int k)
{
    if (! juce::isPositiveAndBelow (k, 3))
        return;
    entries[(size_t) k].clear();
    categories[(size_t) k] = juce::StringArray ("All");
}

void BrowserGUI::setRememberedRows (juce::Array<int> categoryRows, juce::Array<int> itemRows)
{
    // Copies at most numSlots rows; slots with no value given keep their old value.
    for (int i = 0; i < juce::jmin (categoryRows.size(), (int) BrowserKind::numSlots); ++i)
        rememberedCategoryRows[i] = categoryRows[i];
    for (int i = 0; i < juce::jmin (itemRows.size(), (int) BrowserKind::numSlots); ++i)
        rememberedItemRows[i] = itemRows[i];
}

void BrowserGUI::setBackgroundImage (const juce::Image& image)
{
    background.setImage (image);
}

//==================================================================================================
bool BrowserGUI::wordsMatch (const juce::String& text, const juce::String& wordsText)
{
    // Duplicates are dropped regardless of case, but each word is then matched case-sensitively as
    // a substring, and empty tokens count as found.
    auto words = juce::StringArray::fromTokens (wordsText, " ", "");
    words.removeDuplicates (true);
    if (words.isEmpty())
        return false;

    int found = 0;
    for (auto& w : words)
        if (w.isEmpty() || text.contains (w))
            ++found;

    // More than 80 % must match, so up to five words all must match (4 of 5 is exactly 0.8) and
    // ten words need nine.
    return (float) found / (float) words.size() > 0.8f;
}

void BrowserGUI::addRow (const BrowserEntry& entry)
{
    itemList.addItem (entry.title, entry.path, entry.category);
}

void BrowserGUI::setFilter (int k, const juce::String& query)
{
    if (! juce::isPositiveAndBelow (k, 3))
        return;

    kind = k;
    // Works on copies, so sorting leaves the stored categories as they were; only the MIDI kind
    // allows dragging files out of the item list.
    shownEntries = entries[(size_t) k];
    shownCategories = categories[(size_t) k];
    itemList.fileDragEnabled = k == BrowserKind::midiFiles;
    shownCategories.sortNatural();

    // A kind without entries shows both lists empty, even when it has categories, and leaves the
    // scroll range unchanged.
    if (shownEntries.empty())
    {
        categoryList.clearItems();
        itemList.clearItems();
        return;
    }

    categoryList.clearItems();
    for (auto& c : shownCategories)
        categoryList.addItem (c, {}, {});

    itemList.clearItems();

    if (query.isEmpty())
    {
        for (auto& e : shownEntries)
            addRow (e);
    }
    else
    {
        juce::String title, category;
        juce::StringArray terms;
        // Split on commas, then each term on colons: "category:Bass,title:warm pad" gives category
        // "Bass" and title "warm pad".
        terms.addTokens (query, ",", "");
        for (auto& term : terms)
        {
            juce::StringArray parts;
            parts.addTokens (term, ":", "");
            // The keys are matched as written: "Title:x" is no title term.
            if (parts[0].contains ("title"))
                title = parts[1];
            if (parts[0].contains ("category"))
            {
                // Takes the last colon-separated part; "All" in any case means no category filter.
                category = parts[parts.size() - 1];
                if (category.equalsIgnoreCase ("all"))
                    category = {};
            }
        }

        for (auto& e : shownEntries)
        {
            // An entry needs a case-insensitive category match, and a title or comma-joined tags
            // that match the title words.
            const bool categoryPasses = category.isEmpty() || e.category.equalsIgnoreCase (category);
            const bool titlePasses = title.isEmpty() || wordsMatch (e.title, title)
                                     || wordsMatch (e.tags.joinIntoString (","), title);
            if (categoryPasses && titlePasses)
                addRow (e);
        }
    }

    // One scroll unit per nine rows, e.g. 90 rows give 0..10, clamped to 1..1000.
    scrollBar.setRangeLimits (0.0, (double) juce::jlimit (1, 1000, itemList.getNumRows() / 9));
}

void BrowserGUI::refresh()
{
    // Filtering with the stored query first fills the category list before its remembered row is
    // read.
    setFilter (kind, queries[kind]);

    const auto& query = queries[kind];
    const int at = query.indexOf ("title:");
    // Shows what follows "title:", e.g. "category:All,title:warm" gives "warm".
    searchBox.setText (at >= 0 ? query.substring (at).replace ("title:", "", true) : juce::String(), juce::dontSendNotification);

    categoryList.selectedRow = rememberedCategoryRows[kind];
    itemList.multiSelectedRow = rememberedItemRows[kind];
    categoryList.stripPosition = 0;
    categoryList.firstRow = 0;

    // The stored query then becomes the remembered category alone.
    const auto q = "category:" + categoryList.getSelectedTitle();
    setFilter (kind, q);
    queries[kind] = q;
}

BrowserEntry BrowserGUI::selectPreviousEntry()
{
    return BrowserEntry::fromItem (itemList.selectPrevious());
}

BrowserEntry BrowserGUI::selectNextEntry()
{
    return BrowserEntry::fromItem (itemList.selectNext());
}

//==================================================================================================
void BrowserGUI::resized()
{
    background.setBounds (getLocalBounds());
    closeButton.setBounds (882, 10, 16, 16);
    scrollBar.setBounds (193, 214, 703, 11);
    searchBox.setBounds (194, 10, 250, 16);
    progressBar.setBounds (40, 35, 180, 20);
    categoryList.setBounds (11, 28, 162, getHeight() - 45);
    itemList.setBounds (194, 28, 700, getHeight() - 60);
}

void BrowserGUI::paintOverChildren (juce::Graphics& g)
{
    const auto box = searchBox.getBounds();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillRect (box);

    if (searchIcon.isValid())
    {
        // 0xCC / 255 is an opacity of 0.8.
        g.setOpacity (0xCC / 255.0f);
        g.drawImageWithin (searchIcon, box.getRight() - 18, box.getY() + 2, 12, 12, juce::RectanglePlacement::centred);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xB3));
    g.setFont (12.0f);
    // Shown rows over the kind's total entries, e.g. "12/40" after a search.
    g.drawText (juce::String::formatted ("%d/%d", itemList.getNumRows(), (int) shownEntries.size()),
                getWidth() - 150, 8, 100, 18, juce::Justification::centred, true);
    g.setFont (16.0f);
    g.drawText ("Categories", 15, 8, 165, 18, juce::Justification::centred, true);
}

void BrowserGUI::mouseDrag (const juce::MouseEvent& e)
{
    const auto mods = e.mods;
    // Only a plain left-button drag that has already moved goes on.
    if (! mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isAnyModifierKeyDown() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    // Before any choice there is nothing to drag.
    if (dragPath().isNotEmpty())
        performExternalDragDropOfFiles ({ dragPath() }, false, this);
}

void BrowserGUI::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto mods = e.mods;
    // Only a plain left double-click more than 250 pixels from the left edge is broadcast.
    if (mods.isLeftButtonDown() && ! mods.isRightButtonDown() && ! mods.isAnyModifierKeyDown() && juce::roundToInt (e.position.x) > 250)
        doubleClicks.sendChangeMessage();
}

void BrowserGUI::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    const int rowsPerColumn = itemList.getHeight() / cList::rowHeight;
    // Each scroll unit is one column of rows; the start is truncated, so 2.7 acts as 2.
    itemList.firstRow = (int) newRangeStart * rowsPerColumn;
    itemList.repaint();
}

void BrowserGUI::buttonClicked (juce::Button* b)
{
    if (b == &closeButton)
        setVisible (false);
}

void BrowserGUI::textEditorTextChanged (juce::TextEditor&)
{
    // Rebuilds the query from the selected category and the typed words, which setFilter splits
    // back into two terms.
    queries[kind] = "category:" + categoryList.getSelectedTitle() + "," + "title:" + searchBox.getText();
    setFilter (kind, queries[kind]);
    repaint();
}

//==================================================================================================
void BrowserGUI::askForTags (bool remove, const juce::String& listMarker, const juce::String& title)
{
    // The dialog answers later, and the SafePointer is null by then if the panel has been deleted.
    juce::Component::SafePointer<BrowserGUI> safe (this);
    const juce::String type = remove ? "Type:removeTags" : "Type:addTags";
    UserDialogs::current().askText (remove ? "Remove Tags" : "Add Tags",
                                    remove ? "Type in the tag name to remove it." : "Add tags here", {},
                                    remove ? "Remove" : "Add",
                                    [safe, type, listMarker, title] (bool accepted, const juce::String& text)
    {
        if (safe == nullptr || ! accepted || text.isEmpty())
            return;
        // A JSON array of the type, the typed tags, which list, and the title selected when the
        // menu opened.
        juce::Array<juce::var> message { type, text, listMarker, title };
        safe->actions.sendActionMessage (juce::JSON::toString (juce::var (message)));
    });
}

void BrowserGUI::showTagMenu (const juce::String& addText, const juce::String& removeText, const juce::String& listMarker,
                              cList& list)
{
    juce::PopupMenu menu;
    menu.addItem (1, addText);
    menu.addItem (2, removeText);
    menu.addSeparator();

    // The title is the one selected when the menu opened.
    const auto title = list.getSelectedTitle();
    juce::Component::SafePointer<BrowserGUI> safe (this);
    UserDialogs::current().showMenu (menu, juce::PopupMenu::Options().withMousePosition(),
                                     [safe, listMarker, title] (int result)
    {
        // Item 1 adds tags and 2 removes them; a dismissed menu gives neither.
        if (safe != nullptr && (result == 1 || result == 2))
            safe->askForTags (result == 2, listMarker, title);
    });
}

void BrowserGUI::actionListenerCallback (const juce::String& message)
{
    if (message == "SCROLL_WHEEL")
    {
        if (itemList.isMouseOver (true))
        {
            const auto range = scrollBar.getCurrentRange();
            const double s = range.getStart(), e = range.getEnd(), d = itemList.wheelSteps;
            // Moves the start back by the list's wheel steps; the size works out to e - s, so the
            // visible length is kept.
            scrollBar.setCurrentRange (s - d, juce::jmax (s - d + (e - s), s - d) - (s - d));
        }
        return;
    }

    if (message == "RIGHT_CLICK_ON_SELECTED")
    {
        // Tag menus are offered only for presets.
        if (kind == BrowserKind::presets)
            showTagMenu ("Add 'Tags'", "Remove 'Tags'", "List:Parent", categoryList);
        return;
    }

    if (message == "MULTI_RIGHT_CLICK_ON_SELECTED")
    {
        if (kind == BrowserKind::presets)
            showTagMenu ("Add 'Tag'", "Remove 'Tag'", "List:Child", itemList);
        return;
    }

    if (message == "MULTI_LIST_CHANGE")
    {
        // Negative rows are stored as 0.
        rememberedCategoryRows[kind] = juce::jmax (0, categoryList.selectedRow);
        rememberedItemRows[kind] = juce::jmax (0, itemList.multiSelectedRow);
        currentEntry = BrowserEntry::fromItem (itemList.getSelectedItem());
        // The MIDI kind asks to play, oscillator sources to load an oscillator, and any other kind
        // a preset.
        actions.sendActionMessage (kind == BrowserKind::midiFiles ? "PLAY_MIDI"
                                   : kind == BrowserKind::oscillatorSources ? "LOAD_OSC" : "LOAD_PRESET");
        return;
    }

    if (message == "SINGLE_LIST_CHANGE")
    {
        // Listeners hear of the change first; the item list's selection, hover, scroll and drag
        // state are then reset so that nothing from the previous category carries over.
        actions.sendActionMessage ("CHANGE_LIST");
        itemList.clearItems();
        itemList.firstRow = 0;
        itemList.selectedRow = itemList.multiSelectedRow = itemList.hoverRow = -1;
        itemList.stripPosition = 0;
        itemList.stripDragging = false;
        itemList.fileDragEnabled = false;
        searchBox.setText ({}, juce::sendNotification);
        const auto q = "category:" + categoryList.getSelectedTitle();
        setFilter (kind, q);
        queries[kind] = q;
        scrollBar.setCurrentRangeStart (0.0);
        repaint();
    }
}
