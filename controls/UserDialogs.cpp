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

void UserDialogs::chooseFileToSave (const juce::String& title, const juce::File& start, const juce::String& pattern,
                                    std::function<void (const juce::Array<juce::File>&)> callback)
{
    chooseFile (title, start, pattern, saveFileFlags, [pattern, callback] (const juce::Array<juce::File>& chosen)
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
    const auto extension = pattern.upToFirstOccurrenceOf (";", false, false).trim().fromLastOccurrenceOf ("*", false, false);
    auto name = chosen.getFileName();
    if (chosen == juce::File() || extension.length() < 2 || ! extension.startsWithChar ('.') || name.endsWith (extension))
        return chosen;

    if (name.endsWithIgnoreCase (extension))
        name = name.dropLastCharacters (extension.length());
    while (name.endsWithChar ('.'))
        name = name.dropLastCharacters (1);

    return name.isEmpty() ? chosen : chosen.getSiblingFile (name + extension);
}

juce::File UserDialogs::childFolder (const juce::File& parent, const juce::String& name)
{
    const auto exact = parent.getChildFile (name);
    if (exact.isDirectory() || ! parent.isDirectory())
        return exact;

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
    while (folder != juce::File() && ! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return folder.isDirectory() ? folder : juce::File();
}

void JuceUserDialogs::showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                std::function<void (int)> callback)
{
    juce::PopupMenu shown (menu);
    shown.showMenuAsync (options, [callback] (int result) { if (callback) callback (result); });
}

void JuceUserDialogs::askText (const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                               const juce::String& acceptText, std::function<void (bool, const juce::String&)> callback)
{
    auto* window = new juce::AlertWindow (title, prompt, juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("value", initialText);
    window->addButton (acceptText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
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
    chooser->launchAsync (flags, [this, chooser, callback, flags, patterns] (const juce::FileChooser& fc)
    {
        const auto results = fc.getResults();
        const auto named = results.size() == 1 ? withPatternExtension (results[0], patterns) : juce::File();
        const bool warns = (flags & juce::FileBrowserComponent::saveMode) != 0
                        && (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0;

        // The chooser warned about the name as typed; the file written is the one with the extension.
        if (warns && named != results[0] && named.exists())
        {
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
