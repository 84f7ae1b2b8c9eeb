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
    // acceptText: the accept button's text ("Cancel" is the other button).
    virtual void askText (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                          const juce::String& acceptText,
                          std::function<void (bool accepted, const juce::String& text)> callback) = 0;
    virtual void showMessage (const juce::String& title, const juce::String& message) = 0;
    // flags: the framework's file-browser flags (5 open files, 9 open folders, 134 save with overwrite warning).
    static constexpr int saveFileFlags = 134;
    virtual void chooseFile (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                             std::function<void (const juce::Array<juce::File>& chosen)> callback) = 0;
    // Opens a file with the system's handler for its kind (a manual in the PDF reader).
    virtual void openFile (const juce::File& file) = 0;
    // A chooser (flags as above) that belongs to `owner`: it holds no modal state, so a host can close
    // the owner's window while it is open, and it closes, its answer dropped, when `owner` goes. A
    // save chooser's question before overwriting a file is no modal state either.
    // Without an owner of their own (the tests' dialogs) it is the plain chooser.
    virtual void chooseFileFor (juce::Component& owner, const juce::String& title, const juce::File& start,
                                const juce::String& patterns, int flags,
                                std::function<void (const juce::Array<juce::File>& chosen)> callback)
    {
        juce::ignoreUnused (owner);
        chooseFile (title, start, patterns, flags, std::move (callback));
    }
    // The folder chooser (flags 9) of `owner`.
    void chooseFolderFor (juce::Component& owner, const juce::String& title,
                          std::function<void (const juce::Array<juce::File>& chosen)> callback);

    // The save chooser (flags 134) of `owner` for one kind of file: a chosen name always carries the
    // pattern's extension ("*.kpa"), which the platform's choosers do not add to a typed name.
    void chooseFileToSave (juce::Component& owner, const juce::String& title, const juce::File& start,
                           const juce::String& pattern, std::function<void (const juce::Array<juce::File>& chosen)> callback);
    // `chosen` with the extension of `pattern` added (or put in the pattern's case) when its name
    // does not end in it: "MyArp" and "MyArp." become "MyArp.kpa", "My.Arp" becomes "My.Arp.kpa".
    static juce::File withPatternExtension (const juce::File& chosen, const juce::String& pattern);
    // Where a chooser starts: the folder `name` of `parent` (its name in any case), or `parent`
    // itself for an empty name. Without one, the folder is made when `create` is set and `parent`
    // is there; otherwise the nearest existing folder above is taken. Always an existing folder or
    // none: a chooser given a path that is no folder offers the last name in it as the file name.
    static juce::File startFolder (const juce::File& parent, const juce::String& name, bool create);
    // The folder `name` of `parent` as it is written there (its name in any case); when there is
    // none, the path of one written as given.
    static juce::File childFolder (const juce::File& parent, const juce::String& name);

    // The dialogs in use; the real ones unless a test installed others.
    static UserDialogs& current();
    // Installs other dialogs (nullptr: the real ones again); the caller keeps ownership.
    static void install (UserDialogs* dialogs);
};

class JuceUserDialogs : public UserDialogs
{
public:
    JuceUserDialogs();
    ~JuceUserDialogs() override;

    void showMenu (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>) override;
    void askText (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool, const juce::String&)>) override;
    void showMessage (const juce::String&, const juce::String&) override;
    void chooseFile (const juce::String&, const juce::File&, const juce::String&, int,
                     std::function<void (const juce::Array<juce::File>&)>) override;
    void openFile (const juce::File&) override;
    void chooseFileFor (juce::Component&, const juce::String&, const juce::File&, const juce::String&, int,
                        std::function<void (const juce::Array<juce::File>&)>) override;

private:
    class OwnedChooser;
    void forget (OwnedChooser*);
    // Each is kept until it has answered or its owner has gone.
    std::vector<std::unique_ptr<OwnedChooser>> ownedChoosers;

    // A chooser must outlive its asynchronous run: each is kept until its answer has been given,
    // so a second one never drops the first one's callback.
    std::vector<std::unique_ptr<juce::FileChooser>> choosers;
};
