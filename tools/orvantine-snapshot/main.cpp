// orvantine-snapshot: opens the editor headless on a processor (optionally given a host state
// file), with its image slots filled with the white or the dark set, and writes one PNG of the
// window per main page.

#include "editor/KestraneV2AudioProcessorEditor.h"
#include "processor/KestraneV2AudioProcessor.h"
#include "resources/ThemeImageSet.h"

#include <iostream>
#include <memory>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    [[noreturn]] void fail (const juce::String& message)
    {
        std::cerr << "orvantine-snapshot: " << message << std::endl;
        std::exit (2);
    }

    void usage()
    {
        std::cout << "usage: orvantine-snapshot --out DIR [--theme white|dark] [--state FILE]\n"
                     "writes DIR/THEME-fx.png, -mod.png, -arp.png and -wave-edit.png\n";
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

int main (int argc, char** argv)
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
        if (! stateFile.loadFileAsData (data))
            fail ("cannot read " + stateFile.getFullPathName());
        processor->setStateInformation (data.getData(), (int) data.getSize());
    }

    ThemeImageSet::fill (processor->ThemeImages, theme == "dark" ? ThemeImageSet::dark : ThemeImageSet::white);

    if (! outDir.createDirectory())
        fail ("cannot create " + outDir.getFullPathName());

    std::unique_ptr<juce::AudioProcessorEditor> window (processor->createEditorIfNeeded());
    auto* editor = dynamic_cast<KestraneV2AudioProcessorEditor*> (window.get());
    if (editor == nullptr)
        fail ("no editor");
    pump (200);

    const char* pageNames[] { "fx", "mod", "arp", "wave-edit" };
    int written = 0;
    for (int k = 0; k < 4; ++k)
    {
        editor->mainTab[k]->setToggleState (true, juce::sendNotification);
        pump (50);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = outDir.getChildFile (theme + "-" + pageNames[k] + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            fail ("cannot write " + file.getFullPathName());
        std::cout << file.getFullPathName() << "\n";
        ++written;
    }

    processor->editorBeingDeleted (window.get());
    window.reset();
    return written == 4 ? 0 : 1;
}
