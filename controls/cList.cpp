/*
 * A list of titled items with keys, drawn in one of two modes. Single mode is one column with a
 * draggable strip at the right edge; dragging it or turning the wheel sets firstRow. Multi mode
 * flows rows into four columns, can drag the selected item's key out as a file, and hands wheel
 * scrolling to its owner. Presses map to rows through rowAt, and changes are reported through
 * `actions` as string messages that the owner answers by reading the selection.
 */
#include "controls/cList.h"

#include "resources/ThemeImageSet.h"

namespace
{
    const juce::Colour titleColour (0xffc8c8dc);
    // The width of the strip column at the right edge in single mode; its rows get no selection
    // highlight.
    constexpr int stripWidth = 10;
}

cList::cList (int m) : mode (m)
{
    dragIcon = ThemeImageSet::fixedImage ("dragIcon");
}

void cList::addItem (const juce::String& title, const juce::String& key, const juce::String& extra)
{
    // Stored in ListItem order: key first, then title and extra.
    items.push_back ({ key, title, extra });
}

void cList::clearItems()
{
    items.clear();
}

std::optional<ListItem> cList::getSelectedItem() const
{
    // Anything outside the current rows, -1 included, means no item.
    const int s = selectionValue();
    if (s < 0 || s >= getNumRows())
        return std::nullopt;
    return items[(size_t) s];
}

juce::String cList::getSelectedTitle()
{
    auto& s = selection();
    if (items.empty() || s < 0)
        return {};
    // Clamped in place, so a selection left past the end of a shrunk list is moved onto its last
    // row.
    s = juce::jmin (s, getNumRows() - 1);
    return items[(size_t) s].title;
}

void cList::sendChange()
{
    actions.sendActionMessage (mode == single ? "SINGLE_LIST_CHANGE" : "MULTI_LIST_CHANGE");
}

std::optional<ListItem> cList::moveSelection (int step)
{
    auto& s = selection();
    const int n = getNumRows();

    // Nothing to move onto; a remembered row beyond a shrunk list comes back to its last row.
    if (n == 0)
        return std::nullopt;
    // Only "next" in multi mode starts a selection at the first row.
    if (s < 0 && ! (step > 0 && mode == multi))
        return std::nullopt;

    // Example: five rows, selection 7, step -1 gives jlimit (0, 4, 6) = 4. In multi mode "next"
    // from -1 gives row 0.
    s = juce::jlimit (0, n - 1, s + step);
    sendChange();
    return items[(size_t) s];
}

std::optional<ListItem> cList::selectPrevious() { return moveSelection (-1); }
std::optional<ListItem> cList::selectNext() { return moveSelection (1); }

int cList::rowAt (juce::Point<int> p) const
{
    // Single mode: one row per rowHeight, offset by the scroll. With rowHeight 10 and firstRow 3,
    // y = 25 is row 5.
    if (mode == single)
        return p.y / rowHeight + firstRow;

    // Multi mode: four columns of a quarter width each; a point in column c adds c full columns of
    // rows before its own row.
    const int rowsPerColumn = getHeight() / rowHeight;
    const int column = (int) ((float) p.x / ((float) getWidth() * 0.25f));
    return rowsPerColumn * column + p.y / rowHeight + firstRow;
}

juce::String cList::dragPath() const
{
    // Multi mode with file dragging only, and only while the pointer is over a row. The path is
    // the selected item's key, not the hovered one's.
    if (mode != multi || ! fileDragEnabled || hoverRow < 0)
        return {};
    const auto item = getSelectedItem();
    return item.has_value() ? item->key : juce::String();
}

//==================================================================================================
void cList::mouseMove (const juce::MouseEvent& e)
{
    hoverRow = rowAt (e.getPosition());
    repaint();
}

void cList::selectRowAt (const juce::MouseEvent& e)
{
    if (mode == single)
    {
        const auto p = e.getPosition();
        // A press on the strip records where on it the grip was taken, so a later drag moves the
        // strip without a jump.
        if (p.x >= getWidth() - stripWidth && p.x <= getWidth() && p.y >= stripPosition && p.y <= stripPosition + rowHeight)
        {
            grabOffset = p.y - stripPosition;
            stripDragging = true;
            return;
        }
        // A press below the last row still reports: the owner finds no item there.
        selectedRow = hoverRow;
        actions.sendActionMessage ("SINGLE_LIST_CHANGE");
        return;
    }

    // Multi mode only marks the row; nothing is sent until a double-click.
    multiSelectedRow = hoverRow;
}

void cList::mouseDown (const juce::MouseEvent& e)
{
    // Takes focus from other components and closes any open popup menu before handling the press.
    juce::Component::unfocusAllComponents();
    setWantsKeyboardFocus (true);
    juce::PopupMenu::dismissAllActiveMenus();

    // The row under the press, also when no move came before it.
    hoverRow = rowAt (e.getPosition());

    const auto mods = e.mods;
    const bool noKeys = ! mods.isAnyModifierKeyDown();

    // A plain left press selects; any held key or second button makes it do nothing.
    if (mods.isLeftButtonDown() && ! mods.isRightButtonDown() && ! mods.isMiddleButtonDown() && noKeys)
    {
        selectRowAt (e);
        repaint();
    }
    else if (mods.isRightButtonDown() && ! mods.isLeftButtonDown() && noKeys && (selectedRow != -1 || multiSelectedRow != -1))
    {
        selectRowAt (e);
        repaint();
        actions.sendActionMessage (mode == multi ? "MULTI_RIGHT_CLICK_ON_SELECTED" : "RIGHT_CLICK_ON_SELECTED");
    }
}

void cList::mouseDrag (const juce::MouseEvent& e)
{
    const auto mods = e.mods;
    if (! mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isAnyModifierKeyDown() || ! e.mouseWasDraggedSinceMouseDown())
        return;

    if (mode == single && stripDragging)
    {
        const int range = getHeight() - rowHeight;
        // The strip follows the pointer minus the grab offset, within 0 to the height minus one
        // row.
        stripPosition = range > 0 ? juce::jlimit (0, range, (int) (e.position.y - (float) grabOffset)) : 0;
        // Maps the strip position proportionally onto the rows: with range 190, position 95 and 40
        // rows, firstRow is 20.
        firstRow = range > 0 ? (int) ((float) stripPosition / (float) range * (float) getNumRows()) : 0;
        repaint();
        return;
    }

    const auto path = dragPath();
    // Starts a file drag of the selected item's key; an empty path means no drag.
    if (path.isNotEmpty())
        performExternalDragDropOfFiles ({ path }, false, this);
}

void cList::mouseUp (const juce::MouseEvent& e)
{
    // Ends the strip drag when the event still reports the left button or no button at all.
    if (e.mods.isLeftButtonDown() || ! e.mods.isAnyMouseButtonDown())
        stripDragging = false;
}

void cList::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto mods = e.mods;
    if (mode == multi && mods.isLeftButtonDown() && ! mods.isRightButtonDown() && ! mods.isAnyModifierKeyDown())
        actions.sendActionMessage ("MULTI_LIST_CHANGE");
}

void cList::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (mode == single)
    {
        const int range = getHeight() - rowHeight;
        // Each unit of wheel delta moves the strip 20 px, clamped to its track, and firstRow
        // follows in integer steps as in mouseDrag.
        stripPosition = juce::jlimit (0, juce::jmax (0, range), (int) ((float) stripPosition - wheel.deltaY * 20.0f));
        firstRow = range > 0 ? stripPosition * getNumRows() / range : 0;
        repaint();
        return;
    }

    // Multi mode only stores the step count for the owner to read on SCROLL_WHEEL; a delta of 0.3
    // gives 1, and 0.1 gives 0 with the message still sent.
    wheelSteps = (int) (wheel.deltaY * 5.0f);
    actions.sendActionMessage ("SCROLL_WHEEL");
}

//==================================================================================================
void cList::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setFont (10.0f);

    if (mode == multi)
        paintMulti (g);
    else
        paintSingle (g);
}

void cList::paintMulti (juce::Graphics& g)
{
    // At least one row per column, so a component shorter than a row does not divide by zero.
    const int rowsPerColumn = juce::jmax (1, getHeight() / rowHeight);
    const float columnWidth = (float) getWidth() * 0.25f;

    for (int row = juce::jmax (0, firstRow); row < getNumRows(); ++row)
    {
        const int n = row - firstRow;
        const int column = n / rowsPerColumn;
        const int x = (int) ((float) column * columnWidth) + 5;
        const int y = (n % rowsPerColumn) * rowHeight;
        // Rows continue column by column until a column would start past the right edge.
        if (x > getWidth())
            break;

        const juce::Rectangle<int> cell (x, y, (int) columnWidth, rowHeight);
        const bool selected = row == multiSelectedRow;
        if (selected)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 25));
            g.fillRect (cell);
        }

        g.setColour (titleColour);
        // A selected title is clipped, other titles shrink with an ellipsis when they do not fit.
        g.drawText (items[(size_t) row].title, cell.withTrimmedLeft (5), juce::Justification::centredLeft, ! selected);

        // The hovered cell gets a white frame and the drag icon at its right end, showing that it
        // can be dragged out.
        if (fileDragEnabled && row == hoverRow)
        {
            g.setColour (juce::Colours::white);
            g.drawRect (cell, 1);
            if (dragIcon.isValid())
                g.drawImageAt (dragIcon, cell.getRight() - dragIcon.getHeight(), cell.getY() + 2);
        }
    }
}

void cList::paintSingle (juce::Graphics& g)
{
    const int width = getWidth();

    for (int row = juce::jmax (0, firstRow); row < getNumRows(); ++row)
    {
        const int y = (row - firstRow) * rowHeight;
        // Stops at the first row that starts below the bottom edge.
        if (y > getHeight())
            break;

        const auto& title = items[(size_t) row].title;
        if (! title.containsChar (':'))
        {
            g.setColour (titleColour);
            g.setFont (10.0f);
            g.drawText (title, 5, y + 5, width - 20, 10, juce::Justification::centredLeft, true);
        }
        else
        {
            // "WAVES:Basic": the group word as a badge, the name beside it.
            juce::StringArray pieces;
            // Only the first two pieces are drawn, and the name always starts at x = 50 whatever
            // the badge's width.
            pieces.addTokens (title, ":", "");
            const juce::Font badgeFont = juce::Font (8.0f).withExtraKerningFactor (0.01f);
            const int badgeWidth = (int) std::ceil (badgeFont.getStringWidthFloat (pieces[0])) + 4;

            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
            g.fillRoundedRectangle (3.0f, (float) (y + 4), (float) badgeWidth, 12.0f, 5.0f);

            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 127));
            g.setFont (badgeFont);
            g.drawText (pieces[0], 3, y + 4, badgeWidth, 12, juce::Justification::centred, true);
            g.setFont (10.0f);
            g.drawText (pieces[1], 50, y + 5, width - 65, 10, juce::Justification::centredLeft, true);
        }

        if (row == selectedRow)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 25));
            // The highlight stops short of the strip column.
            g.fillRect (0, y, width - stripWidth, rowHeight);
        }
    }

    // The strip is drawn 9 x 20 px at stripPosition on the right edge.
    const juce::Rectangle<float> strip ((float) (width - 9), (float) stripPosition, 9.0f, 20.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 51));
    g.fillRoundedRectangle (strip, 2.5f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 51));
    g.drawRoundedRectangle (strip, 2.5f, 1.0f);
}
