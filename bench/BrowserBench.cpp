/*
 * Times the preset browser on 10,000 entries: filledBrowser builds and fills a browser, one
 * benchmark times listing all presets, the other one search keystroke. Each benchmark constructs a
 * JUCE GUI initialiser before building its browser and keeps both alive for its whole run.
 */
#include <benchmark/benchmark.h>

#include "controls/BrowserGUI.h"

#include <memory>

namespace
{
    // A browser holding 10 000 presets in 40 categories, each with a few tags.
    std::unique_ptr<BrowserGUI> filledBrowser (double& progress)
    {
        auto browser = std::make_unique<BrowserGUI> (progress);
        browser->setSize (907, 240);
        for (int i = 0; i < 10000; ++i)
        {
            const auto category = "Category " + juce::String (i % 40);
            // i % 40 gives 250 entries per category; addCategory is called for every entry, so
            // each category name is passed 250 times.
            browser->addCategory (category, BrowserKind::presets, {});
            browser->addEntry ({ "Preset " + juce::String (i) + " Warm Pad", "/library/" + category + "/Preset " + juce::String (i) + ".kt2",
                                 category, { "warm", "pad", "tag" + juce::String (i % 7) } });
        }
        return browser;
    }

    // Showing the presets: every entry copied and listed.
    void browserSetFilter (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        double progress = 0.0;
        auto browser = filledBrowser (progress);
        for (auto _ : state)
        {
            browser->setFilter (BrowserKind::presets, {});
            benchmark::DoNotOptimize (browser->itemList.getNumRows());
        }
    }
    BENCHMARK (browserSetFilter)->Unit (benchmark::kMillisecond);

    // One keystroke in the search box: the query rebuilt and every entry's title and tags matched.
    void browserSearchKeystroke (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        double progress = 0.0;
        auto browser = filledBrowser (progress);
        browser->setFilter (BrowserKind::presets, {});
        int n = 0;
        for (auto _ : state)
        {
            // The text alternates each iteration so it always differs from the last; with
            // dontSendNotification no listener fires, so the next line calls the change handler
            // directly.
            browser->searchBox.setText ((++n % 2) == 0 ? "Warm Pa" : "Warm Pad", juce::dontSendNotification);
            browser->textEditorTextChanged (browser->searchBox);
            benchmark::DoNotOptimize (browser->itemList.getNumRows());
        }
    }
    BENCHMARK (browserSearchKeystroke)->Unit (benchmark::kMillisecond);
}
