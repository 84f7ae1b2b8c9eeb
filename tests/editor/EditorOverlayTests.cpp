// The settings button's menu, the settings panel, the About, progress and wait overlays: their
// places in the window, their pictures, and what a press on them does.
#include "tests/editor/EditorTestFixture.h"

#include "processor/ParameterIds.h"

using EditorTest::Fixture;

namespace
{
    // The first row of a recorded menu with this text.
    const Gui::MenuRow* rowNamed (const std::vector<Gui::MenuRow>& rows, const juce::String& text)
    {
        for (auto& row : rows)
            if (row.text == text)
                return &row;
        return nullptr;
    }

    // Opens the settings menu with a click and lets the menu's answer arrive.
    void chooseInSettingsMenu (KestraneV2AudioProcessorEditor& e, Gui::FakeDialogs& dialogs, int itemId)
    {
        dialogs.menuAnswer = itemId;
        const int shown = dialogs.menusShown;
        EditorTest::click (*e.settingsButton);
        ASSERT_EQ (dialogs.menusShown, shown + 1);
        ASSERT_TRUE (Gui::pumpUntil ([&e] { return ! e.settingsButton->getToggleState(); }));
    }
}

TEST (WaitScreen, DrawsOneCentredSpinnerCellPerPaintAndStartsOverAfterThirty)
{
    WaitScreen wait;
    wait.spinner = Gui::probePicture (128, 3968, 31);
    wait.setBounds (0, 0, 907, 591);

    for (int paint = 0; paint < 31; ++paint)
    {
        SCOPED_TRACE (paint);
        const auto shot = Gui::snapshot (wait);
        const auto cell = Gui::probeColour (paint % 30); // cell 30 of the picture is never shown
        EXPECT_EQ (shot.getPixelAt (389, 231), cell);
        EXPECT_EQ (shot.getPixelAt (389 + 127, 231 + 127), cell);
        EXPECT_EQ (shot.getPixelAt (388, 231).getAlpha(), 127); // the dimmed ground around it
        EXPECT_EQ (shot.getPixelAt (389, 230).getAlpha(), 127);
    }
}

TEST (ProgressArea, KeepsItsBar340By60InItsMiddle)
{
    ProgressArea area;
    for (auto size : { juce::Rectangle<int> (907, 568), juce::Rectangle<int> (400, 100), juce::Rectangle<int> (341, 61) })
    {
        area.setBounds (size);
        EXPECT_EQ (area.bar.getBounds(), size.withSizeKeepingCentre (340, 60));
    }
    area.progress = 0.5;
    EXPECT_EQ (CustomLook::progressText (area.progress), "50%");
}

TEST (EditorOverlays, SitAtTheirPlacesHiddenAndAPressHidesOnlyAbout)
{
    Fixture f;
    auto& e = f.open();
    const auto window = e.getLocalBounds();
    EXPECT_EQ (window, juce::Rectangle<int> (907, 568));
    EXPECT_EQ (e.settingsButton->getBounds(), juce::Rectangle<int> (836, 31, 61, 16));
    EXPECT_EQ (e.settingsButton->getName(), "Load");
    EXPECT_EQ (e.optionsPanel->getBounds(), juce::Rectangle<int> (0, 57, 907, 240));

    juce::Component* covering[] { e.aboutScreen.get(), e.progressArea.get(), e.waitScreen.get() };
    for (auto* c : covering)
        EXPECT_EQ (c->getBounds(), window);
    for (auto* c : { covering[0], covering[1], covering[2], (juce::Component*) e.optionsPanel.get() })
    {
        EXPECT_FALSE (c->isVisible());
        c->setVisible (true);
    }
    EXPECT_TRUE (e.aboutScreen->isAlwaysOnTop());
    EXPECT_EQ (e.aboutScreen->getVersionText(), "1.0.1");

    // The editor hears the About overlay's presses only; presses elsewhere change nothing.
    for (auto* c : { (juce::Component*) &e, covering[1], covering[2], (juce::Component*) e.optionsPanel.get() })
        e.mouseDown (Gui::Mouse (*c).event ({ 100.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));
    for (auto* c : covering)
        EXPECT_TRUE (c->isVisible());
    e.mouseDown (Gui::Mouse (*e.aboutScreen).event ({ 100.0f, 100.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (e.aboutScreen->isVisible());
    EXPECT_TRUE (e.progressArea->isVisible());
    EXPECT_TRUE (e.waitScreen->isVisible());

    // The wait overlay over the window centres its spinner cell in it.
    e.progressArea->setVisible (false);
    e.waitScreen->spinner = Gui::probePicture (128, 3968, 31);
    e.waitScreen->frame = 7;
    EXPECT_EQ (Gui::snapshot (e).getPixelAt (389 + 5, 220 + 5), Gui::probeColour (7));

    // The settings button shows its picture's halves.
    e.waitScreen->setVisible (false);
    const auto& picture = f.processor->ThemeImages[ThemeSlot::settingsButtonImage];
    EXPECT_EQ (f.at (836 + 30, 31 + 8), picture.getPixelAt (30, 8));
    e.settingsButton->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (f.at (836 + 30, 31 + 8), picture.getPixelAt (30, 16 + 8));
}

TEST (EditorSettingsMenu, VelocityCurveSettingsAndAboutInTheirOrder)
{
    using namespace ParamId;
    Fixture f;
    auto& e = f.open();
    Gui::pumpFor (50);
    Gui::FakeDialogs dialogs;
    f.set (VELCURVE, 0.5f);

    chooseInSettingsMenu (e, dialogs, 3); // "90%"
    ASSERT_EQ (dialogs.lastMenu.size(), 3u);
    EXPECT_EQ (dialogs.lastMenu[0].text, "Velocity Curve");
    EXPECT_TRUE (dialogs.lastMenu[0].subMenu);
    EXPECT_EQ (dialogs.lastMenu[1].text, "Settings");
    EXPECT_EQ (dialogs.lastMenu[1].id, 15);
    EXPECT_EQ (dialogs.lastMenu[2].text, "About");
    EXPECT_EQ (dialogs.lastMenu[2].id, 13);

    const auto& curve = dialogs.lastMenu[0].children;
    ASSERT_EQ (curve.size(), 11u);
    for (int k = 0; k < 11; ++k)
    {
        EXPECT_EQ (curve[(size_t) k].id, k + 2);
        EXPECT_EQ (curve[(size_t) k].text, juce::String (100 - 10 * k) + "%");
        EXPECT_EQ (curve[(size_t) k].ticked, k == 5) << "only 50% is ticked at 0.5";
    }
    EXPECT_FLOAT_EQ (f.processor->value (VELCURVE), 0.9f);

    // 0.9 ticks "90%"; "0%" sets 0.
    chooseInSettingsMenu (e, dialogs, 12);
    ASSERT_NE (rowNamed (dialogs.lastMenu, "Velocity Curve"), nullptr);
    EXPECT_TRUE (rowNamed (dialogs.lastMenu, "Velocity Curve")->children[1].ticked);
    EXPECT_FLOAT_EQ (f.processor->value (VELCURVE), 0.0f);

    // "Settings" opens the panel on the processor's qualities; one it has no item for stores -1.
    f.processor->romQuality = 2;
    f.processor->oscQuality = 7;
    chooseInSettingsMenu (e, dialogs, 15);
    EXPECT_TRUE (e.optionsPanel->isVisible());
    EXPECT_EQ (e.optionsPanel->romQualityBox.getText(), "High");
    EXPECT_TRUE (Gui::pumpUntil ([&f] { return f.processor->oscQuality == -1; }));
    EXPECT_EQ (f.processor->romQuality, 2);

    chooseInSettingsMenu (e, dialogs, 13);
    EXPECT_TRUE (e.aboutScreen->isVisible());

    // A dismissed menu changes nothing but still lets the button go.
    e.aboutScreen->setVisible (false);
    chooseInSettingsMenu (e, dialogs, 0);
    EXPECT_FALSE (e.aboutScreen->isVisible());
    EXPECT_FLOAT_EQ (f.processor->value (VELCURVE), 0.0f);
}
