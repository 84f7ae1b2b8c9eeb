#pragma once

// Headless GUI harness: components are painted into snapshots (no window, no display), mouse
// events are built and delivered directly, and messages (timers, change and async calls) are
// pumped from the system queue until a condition holds. Nothing here measures speed: a test that
// needs a timer's tick calls the component's timer callback itself.

#include "controls/UserDialogs.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace juce
{
    // JUCE's one-message step of its own loop; runDispatchLoopUntil is compiled out without modal loops.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace Gui
{
    // How long a wait for something bound to happen goes on before the test gives up. The waits
    // end as soon as it has happened, so this only ends a test that would otherwise hang.
    constexpr int patienceMs = 60000;

    // Pumps messages until the condition holds (true) or the time is up (false).
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = patienceMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() >= end)
                return condition();
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
        return true;
    }

    // Delivers every message already posted (asynchronous writes, change messages, calls), then
    // goes on pumping for the given time. What was posted arrives however busy the machine is;
    // whether a timer falls due meanwhile is up to the clock, so no test relies on one doing so.
    inline void pumpFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) patienceMs;
        while (juce::dispatchNextMessageOnSystemQueue (true) && juce::Time::getMillisecondCounter() < end)
        {
        }
        pumpUntil ([] { return false; }, milliseconds);
    }

    inline juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    inline juce::Colour pixel (juce::Component& c, int x, int y) { return snapshot (c).getPixelAt (x, y); }

    // Synthetic mouse events delivered straight to a component.
    struct Mouse
    {
        explicit Mouse (juce::Component& target) : component (target) {}

        juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1, bool dragged = false) const
        {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &component, &component, juce::Time::getCurrentTime(), downAt,
                                     juce::Time::getCurrentTime(), clicks, dragged);
        }

        void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
        {
            downAt = at;
            buttons = mods;
            component.mouseDown (event (at, mods));
        }
        void drag (juce::Point<float> to) { component.mouseDrag (event (to, buttons, 1, true)); }
        void release (juce::Point<float> at) { component.mouseUp (event (at, juce::ModifierKeys(), 1, at != downAt)); }
        void rightClick (juce::Point<float> at, int extraKeys = 0)
        {
            press (at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | extraKeys));
        }

        juce::Component& component;
        juce::Point<float> downAt;
        juce::ModifierKeys buttons;
    };

    // One row of a recorded menu.
    struct MenuRow
    {
        int id = 0;
        juce::String text;
        bool enabled = true, ticked = false, separator = false, subMenu = false, custom = false;
        std::vector<MenuRow> children;
    };

    inline std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuRow> rows;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            MenuRow row;
            row.id = item.itemID;
            row.text = item.text;
            row.enabled = item.isEnabled;
            row.ticked = item.isTicked;
            row.separator = item.isSeparator;
            row.subMenu = item.subMenu != nullptr;
            row.custom = item.customComponent != nullptr;
            if (item.subMenu != nullptr)
                row.children = rowsOf (*item.subMenu);
            rows.push_back (std::move (row));
        }
        return rows;
    }

    // Dialogs that record what was shown and answer with a chosen id, asynchronously like the real ones.
    struct FakeDialogs : UserDialogs
    {
        FakeDialogs() { UserDialogs::install (this); }
        ~FakeDialogs() override { UserDialogs::install (nullptr); }

        void showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options&, std::function<void (int)> callback) override
        {
            ++menusShown;
            lastMenu = rowsOf (menu);
            const int answer = menuAnswer;
            juce::MessageManager::callAsync ([callback, answer] { if (callback) callback (answer); });
        }
        void askText (const juce::String& title, const juce::String& prompt, const juce::String&, const juce::String& acceptText,
                      std::function<void (bool, const juce::String&)> callback) override
        {
            askTitles.add (title);
            acceptTexts.add (acceptText);
            prompts.add (prompt);
            if (callback) callback (textAccepted, textAnswer);
        }
        void showMessage (const juce::String& title, const juce::String& message) override
        {
            messages.add (title + ": " + message);
        }
        void chooseFile (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                         std::function<void (const juce::Array<juce::File>&)> callback) override
        {
            chooserTitles.add (title);
            chooserFolders.add (start);
            chooserPatterns.add (patterns);
            chooserFlags.add (flags);
            chooserOwners.add (std::exchange (pendingOwner, nullptr));
            if (holdChooser)
                heldChooser = callback;
            else if (callback)
                callback (filesAnswer);
        }

        void chooseFileFor (juce::Component& owner, const juce::String& title, const juce::File& start, const juce::String& patterns,
                            int flags, std::function<void (const juce::Array<juce::File>&)> callback) override
        {
            pendingOwner = &owner;
            chooseFile (title, start, patterns, flags, std::move (callback));
        }

        void openFile (const juce::File& file) override { openedFiles.add (file); }

        int menuAnswer = 0; // 0: dismissed
        int menusShown = 0;
        std::vector<MenuRow> lastMenu;
        juce::StringArray prompts, messages, askTitles, acceptTexts;
        juce::Array<juce::File> openedFiles;
        bool textAccepted = true;
        juce::String textAnswer;
        juce::StringArray chooserTitles, chooserPatterns;
        juce::Array<juce::File> chooserFolders;
        juce::Array<int> chooserFlags;
        // Each chooser's owner; nullptr for one opened without an owner.
        juce::Array<juce::Component*> chooserOwners;
        juce::Component* pendingOwner = nullptr;
        juce::Array<juce::File> filesAnswer;
        // With holdChooser set, a chooser stays open until the test answers it through heldChooser.
        bool holdChooser = false;
        std::function<void (const juce::Array<juce::File>&)> heldChooser;
    };

    // Records the action messages a component sends; they are delivered later, on the message thread.
    struct MessageLog : juce::ActionListener
    {
        explicit MessageLog (juce::ActionBroadcaster& b) : broadcaster (b) { broadcaster.addActionListener (this); }
        ~MessageLog() override { broadcaster.removeActionListener (this); }
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }

        bool arrived (int count) { return pumpUntil ([this, count] { return messages.size() >= count; }); }
        bool staysQuiet() { pumpFor (100); return messages.isEmpty(); }
        // Every message posted so far.
        juce::StringArray delivered() { pumpFor (20); return messages; }
        // Delivers what is posted and hands it over, leaving the log empty.
        juce::StringArray take()
        {
            pumpFor (0);
            auto r = messages;
            messages.clear();
            return r;
        }

        juce::ActionBroadcaster& broadcaster;
        juce::StringArray messages;
    };

    struct ChangeCounter : juce::ChangeListener
    {
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override { broadcaster.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; if (onChange) onChange(); }
        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
        std::function<void()> onChange;
    };

    // The probe theme: each frame, cell or half of a picture is one unique flat colour, so a
    // snapshot tells which one a control shows.
    inline juce::Colour probeColour (int index)
    {
        // Each base-200 digit of the index scrambled into one channel: distinct indices, distinct colours.
        auto channel = [] (int digit) { return (juce::uint8) (40 + (digit * 37) % 200); };
        return juce::Colour (channel (index % 200), channel ((index / 200) % 200), channel ((index / 40000) % 200), (juce::uint8) 255);
    }

    // A picture of the given size cut into equal rows (frames, halves or tab rows) and columns.
    inline juce::Image probePicture (int width, int height, int rows, int columns = 1, int rowHeight = 0, int columnPitch = 0,
                                     int firstColour = 0)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        const int rh = rowHeight > 0 ? rowHeight : height / rows;
        const int pitch = columnPitch > 0 ? columnPitch : width / columns;
        for (int r = 0; r * rh < height; ++r)
            for (int c = 0; c < columns; ++c)
            {
                g.setColour (probeColour (firstColour + r * columns + c));
                g.fillRect (c * pitch, r * rh, c == columns - 1 ? width - c * pitch : pitch, rh);
            }
        return image;
    }

    // A bare processor that owns parameters for controls under test.
    struct ParameterHost : juce::AudioProcessor
    {
        juce::AudioParameterFloat* add (const juce::String& id, juce::NormalisableRange<float> range, float initial)
        {
            auto* p = new juce::AudioParameterFloat (juce::ParameterID (id, 1), id, range, initial);
            addParameter (p);
            return p;
        }

        const juce::String getName() const override { return "host"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    // Counts host notifications and gestures per parameter index.
    struct HostRecorder : juce::AudioProcessorListener
    {
        explicit HostRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostRecorder() override { processor.removeListener (this); }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }
        juce::AudioProcessor& processor;
        std::map<int, int> changes, begins, ends;
    };

    // Records what a component and its children ask to have repainted, without a window: installed
    // as the component's cached image, which every repaint below it reaches.
    struct RepaintLog : juce::CachedComponentImage
    {
        std::vector<juce::Rectangle<int>> areas;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { areas.push_back ({ 0, 0, 1 << 20, 1 << 20 }); return true; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
        void releaseResources() override {}
    };

    // Makes the component visible and logs its repaints from now on (the log is the component's).
    inline RepaintLog& logRepaints (juce::Component& c)
    {
        auto* log = new RepaintLog();
        c.setVisible (true);
        c.setCachedComponentImage (log);
        log->areas.clear();
        return *log;
    }
}
