/*
 * A press with only the right button and no keys opens a menu of the set items, numbered from 1;
 * any other press goes to the image button.
 */
#include "controls/MenuButton.h"
#include "controls/UserDialogs.h"

void MenuButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.getRawFlags() != juce::ModifierKeys::rightButtonModifier)
    {
        juce::ImageButton::mouseDown (e);
        return;
    }

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    for (int k = 0; k < menuItems.size(); ++k)
        menu.addItem (k + 1, menuItems[k]);

    // If the button is deleted before the menu returns, the callback does nothing.
    juce::Component::SafePointer<MenuButton> safe (this);
    UserDialogs::current().showMenu (menu, juce::PopupMenu::Options().withTargetComponent (this), [safe] (int result)
    {
        if (safe == nullptr)
            return;
        safe->chosenId = result;
        safe->sendChangeMessage();
    });
}
