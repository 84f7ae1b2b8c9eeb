#pragma once

#include "engine/RankedLock.h"
#include "processor/SettingsFolder.h"

#include <juce_core/juce_core.h>
#include <deque>
#include <functional>

class KestraneV2AudioProcessor;

// Takes a newly chosen data directory into use, off the message thread: data.kt names it, the
// library index is rebuilt from it and, when it holds an init preset, the preset database follows
// and an instance still on its start sound loads that preset;
// without one data.kt goes again (the default folder is used) and the index follows that. Owned by
// the processor, which finishes every request when it goes; the pauses around the work (they let
// the wait overlay be seen) end early then. Requests run one after another, in order.
class DataDirectorySetup : private juce::Thread
{
public:
    enum class Outcome
    {
        settingNotWritten, // data.kt could not be written; the old one is kept
        noInitPreset,      // the folder holds no init preset; data.kt is deleted
        ready,             // the library is the folder's
        finished           // the closing pause is over
    };
    // Called on the setup's thread: once with the work's outcome, then with `finished`.
    using Report = std::function<void (Outcome)>;

    explicit DataDirectorySetup (KestraneV2AudioProcessor& processor);
    ~DataDirectorySetup() override;

    void start (const juce::String& folder, Report report);

    // True once every request has been reported finished (false when `milliseconds` pass first).
    bool waitUntilIdle (int milliseconds) const;

    // The data.kt text for a folder: "DATA_DIR=" and the path, line feeds as CR LF.
    static juce::String settingText (const juce::String& folder);

    std::atomic<int> pauseMilliseconds { 1000 };
    // Replaces the plain write of data.kt (tests fail it half-way).
    FileWriter settingWriter;

private:
    struct Request { juce::String folder; Report report; };

    void run() override;
    void setUp (const Request&);
    void pause();

    KestraneV2AudioProcessor& processor;
    RankedLock queueLock { LockRank::dataDirectoryQueue, "the data directory queue's lock" };
    std::deque<Request> queue;
    std::atomic<int> unfinished { 0 };
};
