// orvantine-snapshot: opens the editor headless on a processor (optionally given a host state
// file), switches it to the white or the dark theme, and writes one PNG of the window per main
// page, one with each overlay shown (settings panel, About, load progress, wait) and one with the
// library browser on each kind.

#include "editor/KestraneV2AudioProcessorEditor.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "processor/StateChunk.h"
#include "resources/ThemeImageSet.h"
#include "tools/ToolOutput.h"

#include <iostream>
#include <memory>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    struct Failure
    {
        juce::String message;
    };

    // Leaves through main's return, so the processor and its threads are gone before the
    // framework's statics are.
    [[noreturn]] void fail (const juce::String& message)
    {
        throw Failure { message };
    }

    void usage()
    {
        std::cout << "usage: orvantine-snapshot --out DIR [--theme white|dark] [--state FILE]\n"
                     "writes DIR/THEME-fx.png, -mod.png, -arp.png and -wave-edit.png, and the window with\n"
                     "an overlay shown: DIR/THEME-settings.png, -about.png, -progress.png and -wait.png,\n"
                     "and the browser on each kind: DIR/THEME-browser-sources.png, -browser-presets.png\n"
                     "and -browser-midi.png\n";
    }

    // Lets the window's asynchronous messages (initial selections, repaints) arrive.
    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }
}

static int snapshot (int argc, char** argv)
{
    juce::File outDir, stateFile;
    juce::String theme = "white";
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        auto next = [&]() -> juce::String {
            if (i + 1 >= argc)
                fail (arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--out")
            outDir = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--theme")
            theme = next();
        else if (arg == "--state")
            stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--help" || arg == "-h")
        {
            usage();
            return 0;
        }
        else
            fail ("unknown argument " + arg);
    }
    if (outDir == juce::File())
    {
        usage();
        return 2;
    }
    if (theme != "white" && theme != "dark")
        fail ("theme must be white or dark");

    juce::ScopedJuceInitialiser_GUI gui;
    auto processor = std::make_unique<KestraneV2AudioProcessor>();

    if (stateFile != juce::File())
    {
        juce::MemoryBlock data;
        if (const auto read = ToolOutput::read (stateFile, maxStateChunkBytes, data); read.failed())
            fail (read.getErrorMessage());
        processor->setStateInformation (data.getData(), (int) data.getSize());
    }

    // The slots hold the theme before the window is built, as for an editor opened again after a
    // switch: the controls that take their pictures only once are in the theme too.
    const int themeNumber = theme == "dark" ? ThemeImageSet::dark : ThemeImageSet::white;
    ThemeImageSet::fill (processor->ThemeImages, themeNumber);

    if (! outDir.createDirectory())
        fail ("cannot create " + outDir.getFullPathName());

    std::unique_ptr<juce::AudioProcessorEditor> window (processor->createEditorIfNeeded());
    auto* editor = dynamic_cast<KestraneV2AudioProcessorEditor*> (window.get());
    if (editor == nullptr)
        fail ("no editor");

    // The pictures never wait for a person: no data-directory chooser, whatever the library.
    editor->dataDirectoryChecked = true;
    // The chosen theme whatever config.kt says, through the editor's own switch.
    editor->applyTheme (themeNumber);
    pump (200);

    auto write = [&] (const juce::String& name)
    {
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = outDir.getChildFile (theme + "-" + name + ".png");
        juce::MemoryOutputStream bytes;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, bytes))
            fail ("cannot make the picture " + file.getFullPathName());
        if (const auto written = ToolOutput::write (file, bytes.getData(), bytes.getDataSize()); written.failed())
            fail (written.getErrorMessage());
        std::cout << file.getFullPathName() << "\n";
    };

    const char* pageNames[] { "fx", "mod", "arp", "wave-edit" };
    for (int k = 0; k < 4; ++k)
    {
        editor->mainTab[k]->setToggleState (true, juce::sendNotification);
        pump (50);
        write (pageNames[k]);
    }

    // Each overlay over the FX page, as the settings menu and a load show them.
    editor->mainTab[0]->setToggleState (true, juce::sendNotification);
    editor->progressArea->progress = 0.4;
    const std::pair<const char*, juce::Component*> overlays[] {
        { "settings", editor->optionsPanel.get() }, { "about", editor->aboutScreen.get() },
        { "progress", editor->progressArea.get() }, { "wait", editor->waitScreen.get() } };
    for (auto& [name, overlay] : overlays)
    {
        overlay->setVisible (true);
        pump (50);
        write (name);
        overlay->setVisible (false);
    }

    // The browser on each kind, as the wave menus' "Browse...", the preset name and the browser
    // button open it.
    const std::pair<const char*, int> kinds[] { { "browser-sources", BrowserKind::oscillatorSources },
                                                { "browser-presets", BrowserKind::presets },
                                                { "browser-midi", BrowserKind::midiFiles } };
    for (auto& [name, kind] : kinds)
    {
        editor->browser->setFilter (kind, {});
        editor->browser->refresh();
        editor->browser->setVisible (true);
        pump (50);
        write (name);
        editor->browser->setVisible (false);
    }

    processor->editorBeingDeleted (window.get());
    window.reset();
    return 0;
}

int main (int argc, char** argv)
{
    try
    {
        return snapshot (argc, argv);
    }
    catch (const Failure& failure)
    {
        std::cerr << "orvantine-snapshot: " << failure.message << std::endl;
        return 2;
    }
}
