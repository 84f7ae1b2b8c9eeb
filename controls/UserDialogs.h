#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <vector>

// Every pop-up menu, text prompt, message box and file chooser of the GUI goes through this
// interface. Nothing waits for the user: each answer arrives in a callback on the message thread.
// The real one uses the framework's asynchronous calls; tests install a fake that answers at once.
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    // result: the chosen item id, 0 when the menu was dismissed.
    virtual void showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                           std::function<void (int result)> callback) = 0;
    virtual void askText (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                          std::function<void (bool accepted, const juce::String& text)> callback) = 0;
    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;
    // flags: the framework's file-browser flags (5 open files, 9 open folders, 134 save with overwrite warning).
    virtual void chooseFile (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                             std::function<void (const juce::Array<juce::File>& chosen)> callback) = 0;

    // The dialogs in use; the real ones unless a test installed others.
    static UserDialogs& current();
    // Installs other dialogs (nullptr: the real ones again); the caller keeps ownership.
    static void install (UserDialogs* dialogs);
};

class JuceUserDialogs : public UserDialogs
{
public:
    void showMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>) override;
    void askText (const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool, const juce::String&)>) override;
    void showMessage (const juce::String&, const juce::String&) override;
    void chooseFile (const juce::String&, const juce::File&, const juce::String&, int,
                     std::function<void (const juce::Array<juce::File>&)>) override;

private:
    // A chooser must outlive its asynchronous run: each is kept until its answer has been given,
    // so a second one never drops the first one's callback.
    std::vector<std::unique_ptr<juce::FileChooser>> choosers;
};
