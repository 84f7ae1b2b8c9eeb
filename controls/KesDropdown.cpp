/*
 * Keeps a flat list of plain items, separators and sub-menus whose entries take consecutive ids
 * from the sub-menu's first id. A click builds a PopupMenu from that list, and its result is
 * broadcast as a change before being stored as the choice. The choice is addressed by index, which
 * is always the item id minus one.
 */
#include "controls/KesDropdown.h"
#include "controls/DropDownImage.h"
#include "controls/UserDialogs.h"

void KesDropdown::addItemList (const juce::StringArray& texts, int firstId)
{
    for (int k = 0; k < texts.size(); ++k)
        items.push_back ({ texts[k], firstId + k, false, false, {} });
}

void KesDropdown::addSubMenu (const juce::String& title, const juce::StringArray& texts, int firstId)
{
    items.push_back ({ title, firstId, false, true, texts });
}

void KesDropdown::addSeparator()
{
    // A separator takes the last item's id plus one, or 1 in an empty list; selection skips
    // separators, so this id is never chosen.
    const int id = items.empty() ? 1 : items.back().id + 1;
    items.push_back ({ {}, id, true, false, {} });
}

void KesDropdown::clear()
{
    items.clear();
    selectedText.clear();
    selectedId = 0;
    repaint();
}

void KesDropdown::setSelectedIndex (int index, bool notify)
{
    // What it shows follows at once, however the choice came (a loaded file, a refresh).
    const auto shownBefore = selectedText;
    selectIndex (index, notify);
    if (selectedText != shownBefore)
        repaint();
}

void KesDropdown::selectIndex (int index, bool notify)
{
    // Ids are one-based, so index 0 selects id 1.
    const int wanted = index + 1;
    for (auto& item : items)
    {
        if (item.isSeparator)
            continue;
        if (item.isSubMenu)
        {
            // A sub-menu covers ids id to id + size - 1: first id 10 with three texts matches ids
            // 10 to 12, giving k 0 to 2.
            const int k = wanted - item.id;
            if (k >= 0 && k < item.subItems.size())
            {
                selectedText = item.subItems[k];
                selectedId = wanted;
                if (notify)
                    sendChangeMessage();
                return;
            }
        }
        else if (item.id == wanted)
        {
            selectedText = item.text;
            selectedId = wanted;
            if (notify)
                sendChangeMessage();
            // The first match in list order wins.
            return;
        }
    }
}

juce::Image KesDropdown::imageRow (int id) const
{
    if (! imageStrip.isValid())
        return {};
    // Item id 3 reads the strip's rows 50 to 74.
    return imageStrip.getClippedImage ({ 0, 25 * id - 25, 102, 25 });
}

void KesDropdown::showPopup()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    for (auto& item : items)
    {
        if (item.isSeparator)
            menu.addSeparator();
        else if (item.isSubMenu)
        {
            juce::PopupMenu sub;
            sub.setLookAndFeel (&getLookAndFeel());
            bool anyTicked = false;
            for (int k = 0; k < item.subItems.size(); ++k)
            {
                const bool ticked = item.id + k == selectedId;
                // anyTicked lets the sub-menu's title show a tick when one of its entries is the
                // current choice.
                anyTicked = anyTicked || ticked;
                sub.addItem (item.id + k, item.subItems[k], true, ticked);
            }
            // A sub-menu with no entries is shown disabled.
            menu.addSubMenu (item.text, sub, item.subItems.size() > 0, nullptr, anyTicked);
        }
        else if (imageStrip.isValid())
            menu.addCustomItem (item.id, std::make_unique<DropDownImage> (imageRow (item.id)), nullptr, item.text);
        else
            menu.addItem (item.id, item.text, true, item.id == selectedId);
    }

    // The menu answers later, so the callback checks that the drop-down still exists.
    juce::Component::SafePointer<KesDropdown> safe (this);
    UserDialogs::current().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (this), [safe] (int result)
    {
        if (safe == nullptr)
            return;
        // Posted before the result is stored but delivered afterwards, so listeners read the new selection.
        safe->lastMenuDismissed = result == 0;
        safe->sendChangeMessage();
        // A dismissal (result 0) asks for index -1, that is id 0, which matches nothing unless a
        // list was added with first id 0.
        safe->setSelectedIndex (result - 1, false);
        safe->repaint();
    });
}

void KesDropdown::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff46afff));
    g.setFont (juce::Font (10.0f, juce::Font::plain));
    g.drawText (selectedText, getLocalBounds(), juce::Justification::centred, true);
    if (! isEnabled())
    {
        // A disabled drop-down is drawn darkened, and mouseDown ignores it.
        g.setColour (juce::Colour (0x7f000000));
        g.fillRect (getLocalBounds());
    }
}

void KesDropdown::mouseDown (const juce::MouseEvent&)
{
    if (isEnabled())
        showPopup();
}
