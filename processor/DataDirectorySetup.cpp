#include "processor/DataDirectorySetup.h"

#include "processor/KestraneV2AudioProcessor.h"
#include "processor/LibraryIndex.h"

#include <optional>

DataDirectorySetup::DataDirectorySetup (KestraneV2AudioProcessor& p)
    : juce::Thread ("Data directory setup"), processor (p)
{
}

DataDirectorySetup::~DataDirectorySetup()
{
    // The loop finishes what was asked before it ends; only the pauses are cut short.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

juce::String DataDirectorySetup::settingText (const juce::String& folder)
{
    return ("DATA_DIR=" + folder).replace ("\n", "\r\n");
}

void DataDirectorySetup::start (const juce::String& folder, Report report)
{
    {
        const RankedLock::ScopedLockType sl (queueLock);
        queue.push_back ({ folder, std::move (report) });
        ++unfinished;
    }

    if (! isThreadRunning())
        startThread();
    notify();
}

bool DataDirectorySetup::waitUntilIdle (int milliseconds) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (unfinished.load() > 0)
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

void DataDirectorySetup::run()
{
    for (;;)
    {
        std::optional<Request> next;
        {
            const RankedLock::ScopedLockType sl (queueLock);
            if (! queue.empty())
            {
                next = std::move (queue.front());
                queue.pop_front();
            }
        }

        if (next.has_value())
        {
            setUp (*next);
            --unfinished;
            continue;
        }

        if (threadShouldExit())
            return;
        wait (-1);
    }
}

void DataDirectorySetup::pause()
{
    if (! threadShouldExit())
        wait (pauseMilliseconds.load());
}

void DataDirectorySetup::setUp (const Request& request)
{
    auto report = [&request] (Outcome outcome) { if (request.report) request.report (outcome); };

    pause();

    // Written aside and moved over the old file: a failed write keeps the folder data.kt named.
    const auto setting = getSettingsFile ("data.kt");
    const auto text = settingText (request.folder).toStdString();
    if (! writeFileSafely (setting, text.data(), text.size(), true, settingWriter))
    {
        report (Outcome::settingNotWritten);
    }
    else
    {
        processor.rebuildLibraryIndex();

        // The init preset is looked for in the folder's index, its name in any case, and at its top.
        const auto initPreset = processor.findInitPreset();
        const bool hasInitPreset = initPreset.existsAsFile() && initPreset.isAChildOf (juce::File (request.folder));

        if (hasInitPreset)
        {
            processor.updatePresetDatabase();
            // An instance that started without a library starts from this one's init preset.
            processor.loadInitPresetIfOnStartSound();
            report (Outcome::ready);
        }
        else
        {
            // The default folder is the library again.
            setting.deleteFile();
            processor.rebuildLibraryIndex();
            report (Outcome::noInitPreset);
        }
    }

    pause();
    report (Outcome::finished);
}
