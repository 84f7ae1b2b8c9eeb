#pragma once

#include "controls/CustomLook.h"
#include "controls/cList.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <optional>
#include <vector>

// The library's kinds, one shown at a time; five slots keep per-kind state (0 to 2 are used).
namespace BrowserKind
{
    constexpr int oscillatorSources = 0, presets = 1, midiFiles = 2, numSlots = 5;
}

// One file of the library as the browser lists it.
struct BrowserEntry
{
    juce::String title, path, category;
    juce::StringArray tags;

    static BrowserEntry fromItem (const std::optional<ListItem>& item)
    {
        return item.has_value() ? BrowserEntry { item->title, item->key, item->extra, {} } : BrowserEntry {};
    }
};

// The library browser: categories on the left, the kind's entries that pass the filter in a grid of
// columns on the right, a search box over titles and tags. Choices and tag edits go to the editor
// as action messages.
class BrowserGUI : public juce::Component,
                   public juce::ScrollBar::Listener,
                   public juce::Button::Listener,
                   public juce::TextEditor::Listener,
                   public juce::ActionListener,
                   public juce::DragAndDropContainer
{
public:
    explicit BrowserGUI (double& progressValue);
    ~BrowserGUI() override;

    void addEntry (const BrowserEntry& entry);
    void addCategory (const juce::String& name, int kind, const juce::String& group);
    void setFilter (int kind, const juce::String& query);
    void refresh();
    void setRememberedRows (juce::Array<int> categoryRows, juce::Array<int> itemRows);
    BrowserEntry getSelectedEntry() const { return currentEntry; }
    BrowserEntry selectPreviousEntry();
    BrowserEntry selectNextEntry();
    void addChangeListener (juce::ChangeListener* l) { doubleClicks.addChangeListener (l); }
    void addActionListener (juce::ActionListener* l) { actions.addActionListener (l); }
    void removeChangeListener (juce::ChangeListener* l) { doubleClicks.removeChangeListener (l); }
    void removeActionListener (juce::ActionListener* l) { actions.removeActionListener (l); }
    void setBackgroundImage (const juce::Image& image);

    // Empties a kind's entries and its categories (back to "All").
    void clearKind (int kind);
    // True when more than 80 % of the words (split at spaces) occur in text, case-sensitively.
    static bool wordsMatch (const juce::String& text, const juce::String& wordsText);
    // The path a file drag from the browser offers; empty when none would start.
    juce::String dragPath() const { return currentEntry.path; }

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void buttonClicked (juce::Button*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void actionListenerCallback (const juce::String& message) override;

    int kind = BrowserKind::oscillatorSources;
    int targetOscillator = 0;
    std::array<std::vector<BrowserEntry>, 3> entries;
    std::array<juce::StringArray, 3> categories;
    std::vector<BrowserEntry> shownEntries;
    juce::StringArray shownCategories;
    BrowserEntry currentEntry;
    juce::String queries[BrowserKind::numSlots];
    int rememberedCategoryRows[BrowserKind::numSlots] {};
    int rememberedItemRows[BrowserKind::numSlots] {};

    juce::Image searchIcon;
    CustomLook look;
    juce::ImageComponent background;
    juce::TextButton closeButton { "X" };
    juce::ScrollBar scrollBar { false };
    juce::TextEditor searchBox;
    juce::ProgressBar progressBar;
    cList categoryList { cList::single };
    cList itemList { cList::multi };

    juce::ChangeBroadcaster doubleClicks;
    juce::ActionBroadcaster actions;

private:
    // The tag menu of a list and the dialogs behind its two items.
    void showTagMenu (const juce::String& addText, const juce::String& removeText, const juce::String& listMarker, cList& list);
    void askForTags (bool remove, const juce::String& listMarker, const juce::String& title);
    void addRow (const BrowserEntry& entry);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserGUI)
};
