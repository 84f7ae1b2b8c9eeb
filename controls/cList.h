#pragma once

#include "controls/ListItem.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>
#include <vector>

// The library browser's list: a single column of categories with its own scroll strip (single
// mode), or items flowing down four columns, scrolled by the owner (multi mode). Clicks,
// double-clicks, right-clicks and wheel steps go to the owner as action messages.
class cList : public juce::Component,
              public juce::DragAndDropContainer
{
public:
    enum Mode { single = 0, multi = 1 };
    static constexpr int rowHeight = 20;

    explicit cList (int mode);

    void addItem (const juce::String& title, const juce::String& key, const juce::String& extra);
    void clearItems();
    int getNumRows() const { return (int) items.size(); }
    const ListItem& getItem (int row) const { return items[(size_t) row]; }

    std::optional<ListItem> getSelectedItem() const;
    // A selection beyond the last row is clamped to it (and stays so).
    juce::String getSelectedTitle();

    // Move the mode's selection one row and report it; an empty list selects and sends nothing.
    std::optional<ListItem> selectPrevious();
    std::optional<ListItem> selectNext();

    void selectRowAt (const juce::MouseEvent&);
    // The row a point falls on (may lie beyond the last row).
    int rowAt (juce::Point<int> p) const;
    // The path a file drag of the selected item offers; empty when no drag would start.
    juce::String dragPath() const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    juce::ActionBroadcaster actions;

    std::vector<ListItem> items;
    int wheelSteps = 0;
    const int mode;
    int firstRow = 0;
    int selectedRow = -1;
    int stripPosition = 0;
    int grabOffset = 0;
    bool stripDragging = false;
    int hoverRow = -1;
    int multiSelectedRow = -1;
    bool fileDragEnabled = false;
    juce::Image dragIcon;

private:
    int& selection() { return mode == single ? selectedRow : multiSelectedRow; }
    int selectionValue() const { return mode == single ? selectedRow : multiSelectedRow; }
    void sendChange();
    std::optional<ListItem> moveSelection (int step);
    void paintMulti (juce::Graphics&);
    void paintSingle (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (cList)
};
