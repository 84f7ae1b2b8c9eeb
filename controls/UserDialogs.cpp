/*
 * Routes the GUI's dialogs to the framework. Menus, text prompts and message boxes go straight to
 * its asynchronous calls. File choosers come in two kinds. A plain chooser is a juce::FileChooser
 * kept in `choosers` until its callback has run. An owned chooser is an OwnedChooser kept in
 * `ownedChoosers`: it listens to its owner component, answers through buttons it rewired, then has
 * itself erased from that list. current() hands out either installed dialogs or a shared instance
 * made on first use and deleted at shutdown, and the static helpers shape the files and folders
 * choosers start from or return.
 */
#include "controls/UserDialogs.h"

#include <algorithm>
#include <utility>

// The framework's file chooser box, shown without a modal state: a host's VST2 wrapper puts off
// deleting an editor while anything is modal, and deletes it later over the host's destroyed window.
// It answers at most once, and closes unanswered when its owner is deleted. Its questions (overwrite
// a file? the new folder's name?) are windows of its own without a modal state too.
class JuceUserDialogs::OwnedChooser : private juce::ComponentListener, private juce::AsyncUpdater
{
public:
    using Answer = std::function<void (const juce::Array<juce::File>&)>;

    // Initialisation follows declaration order, and the members keep it: `patterns` is set before
    // `filter` reads it, `filter` before `browser` takes its address, and `browser` before `box`
    // shows it. warnsBeforeOverwriting records whether accept() must ask itself, since the box's
    // own warning is passed as off.
    OwnedChooser (JuceUserDialogs& d, juce::Component& o, const juce::String& title, const juce::File& start,
                  const juce::String& patternsToShow, int flags, Answer answer)
        : dialogs (d), owner (&o), callback (std::move (answer)), patterns (patternsToShow),
          warnsBeforeOverwriting ((flags & juce::FileBrowserComponent::saveMode) != 0
                                  && (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0),
          // As the framework's own chooser filters.
          filter ((flags & juce::FileBrowserComponent::canSelectFiles) != 0 ? patterns : juce::String(),
                  (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
          browser (flags, start, &filter, nullptr),
          box (title, browser, *this)
    {
        // Registered before anything is shown, so the owner's deletion at any later point reaches
        // componentBeingDeleted.
        owner->addComponentListener (this);
        // The box's buttons end a modal state, or ask in one: here they answer and ask without.
        for (auto* child : box.getContentComponent()->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // Buttons are told apart by their text: the browser's action verb, the translated
                // Cancel and the translated New Folder. A button matching none keeps its own
                // handler.
                if (button->getButtonText() == browser.getActionVerb())
                    button->onClick = [this] { accept(); };
                else if (button->getButtonText() == TRANS ("Cancel"))
                    button->onClick = [this] { finish ({}); };
                else if (button->getButtonText() == TRANS ("New Folder"))
                    button->onClick = [this] { askForNewFolder(); };
            }
        box.centreWithDefaultSize (nullptr);
        box.setVisible (true);
        box.toFront (true);
    }

    // owner is null once componentBeingDeleted has run, and that call already removed the
    // listener; otherwise the listener is removed here so the owner never calls into a destroyed
    // chooser.
    ~OwnedChooser() override
    {
        if (owner != nullptr)
            owner->removeComponentListener (this);
    }

private:
    struct Box : juce::FileChooserDialogBox
    {
        Box (const juce::String& title, juce::FileBrowserComponent& b, OwnedChooser& c)
            : FileChooserDialogBox (title, {}, b, false, b.findColour (juce::AlertWindow::backgroundColourId)), chooser (c) {}
        // The window manager's close: a cancel.
        void userTriedToCloseWindow() override { chooser.finish ({}); }
        // A plain reference is enough: the box is a member of the chooser, so the chooser outlives
        // it.
        OwnedChooser& chooser;
    };

    // The box's accept: a saved name carries the pattern's extension, and an existing file is
    // overwritten only once the user has said so.
    void accept()
    {
        // In save mode each name gets the first pattern's extension before the existence check, so
        // the file asked about is the file that will be written.
        juce::Array<juce::File> chosen;
        for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
            chosen.add (browser.isSaveMode() ? withPatternExtension (browser.getSelectedFile (i), patterns)
                                             : browser.getSelectedFile (i));
        // Only a single chosen file is checked. On Overwrite the lambda's copy of `chosen` is
        // answered; on Cancel only the question hides, and the box stays open for another name.
        if (warnsBeforeOverwriting && chosen.size() == 1 && chosen[0].existsAsFile())
            ask (TRANS ("File already exists"),
                 TRANS ("There's already a file called: FLNM").replace ("FLNM", chosen[0].getFullPathName())
                     + "\n\n" + TRANS ("Are you sure you want to overwrite it?"),
                 TRANS ("Overwrite"), false, [this, chosen] (const juce::String&) { finish (chosen); });
        else
            finish (chosen);
    }

    void askForNewFolder()
    {
        ask (TRANS ("New Folder"), TRANS ("Please enter the name for the folder"), TRANS ("Create Folder"), true,
             [this] (const juce::String& typed)
        {
            // createLegalFileName strips characters the file system rejects; a name that ends up
            // empty creates nothing and shows nothing.
            const auto name = juce::File::createLegalFileName (typed);
            if (name.isEmpty())
                return;
            // A failed creation brings a notice with only an OK button, since ask() adds Cancel
            // only when there is a follow-up. The listing is refreshed either way.
            if (! browser.getRoot().getChildFile (name).createDirectory())
                ask (TRANS ("New Folder"), TRANS ("Couldn't create the folder!"), TRANS ("OK"), false, nullptr);
            browser.refresh();
        });
    }

    // A question over the box; `then` gets the typed text when the user accepts. The question that
    // asked last is kept hidden until the next one, since its button may be the caller.
    void ask (const juce::String& title, const juce::String& message, const juce::String& acceptText, bool withText,
              std::function<void (const juce::String&)> then)
    {
        // The current question moves to `retired` rather than being destroyed. When ask() is
        // called from that question's own button handler, as the New Folder failure notice is, the
        // window running the handler stays alive until the next ask() or the chooser's end.
        retired = std::move (question);
        question = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::WarningIcon, &box);
        if (withText)
            question->addTextEditor ("text", {});
        question->addButton (acceptText, 1, juce::KeyPress (juce::KeyPress::returnKey));
        if (then != nullptr)
            question->addButton (TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
        // Every button, Cancel included, hides the question. `accepted` is fixed per button when
        // its handler is made, so only the accept button calls `then`.
        for (auto* child : question->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                button->onClick = [this, accepted = button->getButtonText() == acceptText, then]
                {
                    question->setVisible (false);
                    if (accepted && then != nullptr)
                        then (question->getTextEditorContents ("text"));
                };
        // Takes the box's always-on-top state so the question is not left behind the box.
        question->setAlwaysOnTop (box.isAlwaysOnTop());
        question->setVisible (true);
        question->toFront (true);
    }

    // Answers at most once: the callback is swapped for nullptr before it runs, so a second
    // accept, cancel or window close returns here.
    void finish (const juce::Array<juce::File>& chosen)
    {
        if (callback == nullptr)
            return;
        box.setVisible (false);
        if (question != nullptr)
            question->setVisible (false);
        // The answer may delete the owner: this goes only once the box's button has returned.
        answering = true;
        std::exchange (callback, nullptr) (chosen);
        answering = false;
        // The chooser is forgotten, and so deleted, from the message loop after the click that led
        // here has returned.
        triggerAsyncUpdate();
    }

    // forget() erases this chooser's unique_ptr, which deletes it.
    void handleAsyncUpdate() override { dialogs.forget (this); }

    // The owner going drops the answer: with callback cleared, a later button press returns at
    // finish()'s first check. If the owner is deleted from inside the answer, this chooser is
    // still on the call stack, so its removal waits for the async update; otherwise it is
    // forgotten, and deleted, right here.
    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        owner = nullptr;
        callback = nullptr;
        if (answering)
            triggerAsyncUpdate();
        else
            dialogs.forget (this);
    }

    JuceUserDialogs& dialogs;
    juce::Component* owner;
    Answer callback;
    const juce::String patterns;
    const bool warnsBeforeOverwriting;
    // True only while the callback runs in finish(). It tells componentBeingDeleted whether
    // deleting this chooser at once would pull it out from under that call.
    bool answering = false;
    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    Box box;
    std::unique_ptr<juce::AlertWindow> question, retired;
};

JuceUserDialogs::JuceUserDialogs() = default;
JuceUserDialogs::~JuceUserDialogs() = default;

// Erasing the unique_ptr destroys the chooser; a pointer not in the list changes nothing.
void JuceUserDialogs::forget (OwnedChooser* chooser)
{
    ownedChoosers.erase (std::remove_if (ownedChoosers.begin(), ownedChoosers.end(),
                                         [chooser] (const auto& c) { return c.get() == chooser; }),
                         ownedChoosers.end());
}

namespace
{
    UserDialogs* installed = nullptr;

    // The framework's dialogs, gone with the framework's GUI: a chooser still open then closes
    // while everything it needs is there.
    struct SharedJuceDialogs : JuceUserDialogs, juce::DeletedAtShutdown
    {
        ~SharedJuceDialogs() override;
    };
    // Made on the first current() call without installed dialogs. Its destructor sets this back to
    // null, so a call after the shutdown deletion makes a new instance rather than returning a
    // dangling pointer.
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

void UserDialogs::chooseFolderFor (juce::Component& owner, const juce::String& title,
                                   std::function<void (const juce::Array<juce::File>&)> callback)
{
    chooseFileFor (owner, title, juce::File(), juce::String(), 9, std::move (callback));
}

void UserDialogs::chooseFileToSave (juce::Component& owner, const juce::String& title, const juce::File& start,
                                    const juce::String& pattern, std::function<void (const juce::Array<juce::File>&)> callback)
{
    // The wrapper adds the extension to every chosen file, whichever chooser answered. An owned
    // chooser's accept() has already added it, and a name ending in the extension comes back
    // unchanged, so applying it twice is harmless. An empty answer stays empty.
    chooseFileFor (owner, title, start, pattern, saveFileFlags, [pattern, callback] (const juce::Array<juce::File>& chosen)
    {
        juce::Array<juce::File> files;
        for (const auto& file : chosen)
            files.add (withPatternExtension (file, pattern));
        if (callback)
            callback (files);
    });
}

juce::File UserDialogs::withPatternExtension (const juce::File& chosen, const juce::String& pattern)
{
    // Only the first pattern counts, and the extension is what follows its last '*': "*.kpa;*.txt"
    // gives ".kpa", while "*" or "*.*" give an empty string and leave the name alone.
    const auto extension = pattern.upToFirstOccurrenceOf (";", false, false).trim().fromLastOccurrenceOf ("*", false, false);
    auto name = chosen.getFileName();
    // Nothing changes for the null File, for an extension shorter than 2 characters or not
    // starting with a dot, or for a name already ending in the extension in exactly its case.
    if (chosen == juce::File() || extension.length() < 2 || ! extension.startsWithChar ('.') || name.endsWith (extension))
        return chosen;

    // "MyArp.KPA" loses its last four characters to become "MyArp", then "MyArp.kpa". Trailing
    // dots are dropped so "MyArp." does not become "MyArp..kpa".
    if (name.endsWithIgnoreCase (extension))
        name = name.dropLastCharacters (extension.length());
    while (name.endsWithChar ('.'))
        name = name.dropLastCharacters (1);

    // A name made only of dots empties out, and the choice is then returned as it was.
    return name.isEmpty() ? chosen : chosen.getSiblingFile (name + extension);
}

juce::File UserDialogs::childFolder (const juce::File& parent, const juce::String& name)
{
    const auto exact = parent.getChildFile (name);
    // An exact match, or a parent that is no folder, skips the scan of the parent's subfolders.
    if (exact.isDirectory() || ! parent.isDirectory())
        return exact;

    // The first subfolder in findChildFiles' order whose name matches ignoring case wins.
    for (const auto& child : parent.findChildFiles (juce::File::findDirectories, false, "*"))
        if (child.getFileName().equalsIgnoreCase (name))
            return child;

    return exact;
}

juce::File UserDialogs::startFolder (const juce::File& parent, const juce::String& name, bool create)
{
    if (name.isNotEmpty() && parent.isDirectory())
    {
        const auto folder = childFolder (parent, name);
        if (folder.isDirectory() || (create && folder.createDirectory().wasOk() && folder.isDirectory()))
            return folder;
    }

    auto folder = parent;
    // Walks up from `parent` itself, ending at the null File, at an existing folder, or at the
    // root, whose parent is itself. For example, /a/b/c where only /a exists gives /a.
    while (folder != juce::File() && ! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    // A chain with no existing folder, such as one starting at the null File, gives the null File.
    return folder.isDirectory() ? folder : juce::File();
}

void JuceUserDialogs::showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                std::function<void (int)> callback)
{
    juce::PopupMenu shown (menu);
    // The callback is checked before it is called, so an empty std::function is never invoked.
    shown.showMenuAsync (options, [callback] (int result) { if (callback) callback (result); });
}

void JuceUserDialogs::askText (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                               const juce::String& acceptText, std::function<void (bool, const juce::String&)> callback)
{
    // Unlike the choosers, this prompt is modal. The window is created with new and handed to
    // enterModalState with deletion on dismissal, the last true, so nothing here owns it.
    auto* window = new juce::AlertWindow (title, prompt, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("value", initialText);
    window->addButton (acceptText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The safe pointer lets the modal callback read the typed text while the window still exists,
    // and get an empty string if it is already gone.
    juce::Component::SafePointer<juce::AlertWindow> safe (window);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, callback] (int result)
    {
        const auto text = safe != nullptr ? safe->getTextEditorContents ("value") : juce::String();
        if (callback)
            callback (result == 1, text);
    }), true);
}

void JuceUserDialogs::showMessage (const juce::String& title, const juce::String& message)
{
    // Without a screen (a render host, a headless run) there is nobody to read it, nor room to lay it out.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;

    juce::NativeMessageBox::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, message);
}

namespace
{
    // Without a screen (a render host, a headless run) nobody can answer a chooser: the same as a
    // cancel, given later as an answer would be. True when it was so.
    bool cancelledForWantOfAScreen (const std::function<void (const juce::Array<juce::File>&)>& callback)
    {
        if (! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            return false;
        // The empty answer is posted to the message loop, so the caller never receives it during
        // its own call.
        juce::MessageManager::callAsync ([callback] { if (callback) callback ({}); });
        return true;
    }
}

void JuceUserDialogs::chooseFileFor (juce::Component& owner, const juce::String& title, const juce::File& start,
                                     const juce::String& patterns, int flags,
                                     std::function<void (const juce::Array<juce::File>&)> callback)
{
    // The new chooser is owned by ownedChoosers until forget() erases it.
    if (! cancelledForWantOfAScreen (callback))
        ownedChoosers.push_back (std::make_unique<OwnedChooser> (*this, owner, title, start, patterns, flags, std::move (callback)));
}

void JuceUserDialogs::chooseFile (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                                  std::function<void (const juce::Array<juce::File>&)> callback)
{
    if (cancelledForWantOfAScreen (callback))
        return;

    // Kept in `choosers` so it outlives launchAsync; the raw pointer identifies it later for
    // removal.
    choosers.push_back (std::make_unique<juce::FileChooser> (title, start, patterns));
    auto* chooser = choosers.back().get();
    chooser->launchAsync (flags, [this, chooser, callback, flags, patterns] (const juce::FileChooser& fc)
    {
        const auto results = fc.getResults();
        // Only a single result gets the extension. On a cancel `results` is empty, so results[0]
        // gives the null File, as `named` is, and the comparison below is false.
        const auto named = results.size() == 1 ? withPatternExtension (results[0], patterns) : juce::File();
        const bool warns = (flags & juce::FileBrowserComponent::saveMode) != 0
                        && (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0;

        // The chooser warned about the name as typed; the file written is the one with the extension.
        if (warns && named != results[0] && named.exists())
        {
            // This box is modal and shown asynchronously. Its callback keeps copies of callback
            // and named, so erasing the chooser below leaves it unaffected. OK answers `named`
            // with the extension; Cancel answers nothing.
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                                "There's already a file called: " + named.getFullPathName()
                                                    + "\n\nAre you sure you want to overwrite it?",
                                                "Overwrite", "Cancel", nullptr,
                                                juce::ModalCallbackFunction::create ([callback, named] (int result)
            {
                if (callback)
                    callback (result != 0 ? juce::Array<juce::File> { named } : juce::Array<juce::File>());
            }));
        }
        else if (callback)
        {
            // Otherwise the results go out as chosen, with no extension added here.
            callback (results);
        }

        // The chooser has finished with itself before it calls back.
        choosers.erase (std::remove_if (choosers.begin(), choosers.end(),
                                        [chooser] (const auto& c) { return c.get() == chooser; }),
                        choosers.end());
    });
}

void JuceUserDialogs::openFile (const juce::File& file)
{
    file.startAsProcess();
}
