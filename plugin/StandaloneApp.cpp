// The Standalone application: the framework's stock plug-in window and its settings, started only
// where there is a display to show them on. Without one (a server, a shell without X) the stock
// window code crashes; this application says "no display" and exits with an error code instead.
#include <juce_core/system/juce_TargetPlatform.h>
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    // True when a window can be shown. On X11 systems the display is opened the way the
    // framework opens it (the DISPLAY variable, else ":0.0", with libX11 loaded at run time) and
    // closed again; elsewhere there is always one.
    bool displayAvailable()
    {
       #if JUCE_LINUX || JUCE_BSD
        juce::DynamicLibrary x11;
        if (! x11.open ("libX11.so.6") && ! x11.open ("libX11.so"))
            return false;

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        const auto open = reinterpret_cast<OpenDisplay> (x11.getFunction ("XOpenDisplay"));
        const auto close = reinterpret_cast<CloseDisplay> (x11.getFunction ("XCloseDisplay"));
        if (open == nullptr || close == nullptr)
            return false;

        const auto* name = std::getenv ("DISPLAY");
        auto* display = open (name != nullptr && *name != 0 ? name : ":0.0");
        if (display == nullptr)
            return false;

        close (display);
        return true;
       #else
        return true;
       #endif
    }

    class StandaloneApp : public juce::JUCEApplication
    {
    public:
        StandaloneApp()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
           #if JUCE_LINUX || JUCE_BSD
            options.folderName = "~/.config";
           #endif
            appProperties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override    { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override          { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            if (! displayAvailable())
            {
                std::fputs ("no display\n", stderr);
                setApplicationReturnValue (1);
                quit();
                return;
            }

            mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                appProperties.getUserSettings(), false);
            mainWindow->setVisible (true);
        }

        void shutdown() override
        {
            mainWindow = nullptr;
            appProperties.saveIfNeeded();
        }

        void systemRequestedQuit() override
        {
            if (mainWindow != nullptr)
                mainWindow->pluginHolder->savePluginState();

            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            {
                juce::Timer::callAfterDelay (100, []
                {
                    if (auto* app = juce::JUCEApplicationBase::getInstance())
                        app->systemRequestedQuit();
                });
            }
            else
            {
                quit();
            }
        }

    private:
        juce::ApplicationProperties appProperties;
        std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    };
}

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
