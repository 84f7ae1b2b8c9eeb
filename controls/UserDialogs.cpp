#include "controls/UserDialogs.h"

#include <algorithm>

namespace
{
    UserDialogs* installed = nullptr;

    // The framework's dialogs, gone with the framework's GUI: a chooser still open then closes
    // while everything it needs is there.
    struct SharedJuceDialogs : JuceUserDialogs, juce::DeletedAtShutdown
    {
        ~SharedJuceDialogs() override;
    };
    SharedJuceDialogs* shared = nullptr;

    SharedJuceDialogs::~SharedJuceDialogs() { shared = nullptr; }
}

UserDialogs& UserDialogs::current()
{
    if (installed != nullptr)
        return *installed;
    if (shared == nullptr)
        shared = new SharedJuceDialogs();
    return *shared;
}

void UserDialogs::install (UserDialogs* dialogs)
{
    installed = dialogs;
}

void JuceUserDialogs::showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                std::function<void (int)> callback)
{
    juce::PopupMenu shown (menu);
    shown.showMenuAsync (options, [callback] (int result) { if (callback) callback (result); });
}

void JuceUserDialogs::askText (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                               std::function<void (bool, const juce::String&)> callback)
{
    auto* window = new juce::AlertWindow (title, prompt, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("text", initialText);
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<juce::AlertWindow> safe (window);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, callback] (int result)
    {
        const auto text = safe != nullptr ? safe->getTextEditorContents ("text") : juce::String();
        if (callback)
            callback (result == 1, text);
    }), true);
}

void JuceUserDialogs::showMessage (const juce::String& title, const juce::String& message)
{
    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message);
}

void JuceUserDialogs::chooseFile (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                                  std::function<void (const juce::Array<juce::File>&)> callback)
{
    // Without a screen (a render host, a headless run) nobody can answer: the same as a cancel.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        juce::MessageManager::callAsync ([callback] { if (callback) callback ({}); });
        return;
    }

    choosers.push_back (std::make_unique<juce::FileChooser> (title, start, patterns));
    auto* chooser = choosers.back().get();
    chooser->launchAsync (flags, [this, chooser, callback] (const juce::FileChooser& fc)
    {
        const auto results = fc.getResults();
        if (callback)
            callback (results);

        // The chooser has finished with itself before it calls back.
        choosers.erase (std::remove_if (choosers.begin(), choosers.end(),
                                        [chooser] (const auto& c) { return c.get() == chooser; }),
                        choosers.end());
    });
}
