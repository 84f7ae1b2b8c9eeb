/*
 * Draws the main look's widgets: translucent rounded scrollbar thumbs, upper-case button text with
 * no background, compact pop-up rows with a drawn arrow and tick dot, outline-only combo boxes,
 * picture thumbs, film-strip knobs and a rounded progress bar with its percentage below. The
 * constructor sets palette entries that the framework's own drawing still reads. The thumb and
 * knob overrides read the public thumbImage and knobStrip fields and draw nothing while these are
 * not valid images.
 */
#include "controls/CustomLook.h"

CustomLook::CustomLook()
{
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff46afff));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xcc000000));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xfffafad2));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xffffffff));
    // The highlighted row background is fully transparent because drawPopupMenuItem paints its own
    // highlight overlay last.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
}

// Track, orientation and hover arguments are ignored: only the thumb is filled and outlined, with
// corner radius 2.5.
void CustomLook::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int, int y, int, int height, bool,
                                int thumbStartPosition, int thumbSize, bool, bool)
{
    // The thumb always runs along x, whatever the orientation.
    const auto thumb = juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height).toFloat();
    g.setColour (juce::Colour (0x33ffffff));
    g.fillRoundedRectangle (thumb, 2.5f);
    g.setColour (juce::Colour (0x33000000));
    g.drawRoundedRectangle (thumb, 2.5f, 1.0f);
}

// Button backgrounds are empty in this look, so this text is all a text button shows; it is fitted
// on one centred line.
void CustomLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (juce::Font (16.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xff46afff));
    g.drawFittedText (button.getButtonText().toUpperCase(), button.getLocalBounds(), juce::Justification::centred, 1);
}

// Text starts at x 30, leaving room for the tick dot drawn at x + 10 to x + 20.
void CustomLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted,
                                    bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String&,
                                    const juce::Drawable*, const juce::Colour*)
{
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xffffffff));

    // The right margin is wider for sub-menus to hold the arrow; with area x 0 and width 200 the
    // text is 150 wide beside an arrow, 170 without, and jmax keeps a very narrow row at width 0.
    const int reserved = hasSubMenu ? 50 : 30;
    const juce::Rectangle<int> textArea (30, area.getY(), juce::jmax (0, area.getX() + area.getWidth() - reserved), area.getHeight());
    g.drawText (text, textArea, juce::Justification::centredLeft, true);

    if (hasSubMenu)
    {
        // The arrow's height is 0.6 of the font ascent and it points right from 20 pixels before
        // the row's end; an ascent of 10 gives a triangle 6 high and 3.6 wide.
        const float a = 0.6f * getPopupMenuFont().getAscent();
        const float x0 = (float) (area.getWidth() - 20);
        const float cy = (float) (area.getY() + area.getHeight() / 2);
        juce::Path arrow;
        arrow.addTriangle (x0, cy - a / 2.0f, x0, cy + a / 2.0f, x0 + 0.6f * a, cy);
        g.fillPath (arrow);
    }

    if (isTicked)
        g.fillEllipse ((float) (area.getX() + 10), (float) (area.getY() + 5), 10.0f, 10.0f);

    // Drawn after the text and marks, so the highlight is a translucent wash over the whole row.
    if (isHighlighted)
    {
        g.setColour (juce::Colour (0x19ffffff));
        g.fillRect (area);
    }
}

// Only a 1-pixel rounded outline shows; the arrow-button arguments are ignored, so no arrow is
// drawn.
void CustomLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const auto box = juce::Rectangle<int> (0, 0, width, height).toFloat();
    g.setColour (juce::Colour (0x00000000));
    g.fillRoundedRectangle (box, 2.0f);
    g.setColour (juce::Colour (0xff45464a));
    g.drawRoundedRectangle (box, 2.0f, 1.0f);
}

juce::Font CustomLook::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (10.0f, juce::Font::plain);
}

// The thumb's half-height is halved in integers: a 31-pixel thumb at slider position 100 is drawn
// from y 85.
void CustomLook::drawVerticalThumb (juce::Graphics& g, const juce::Image& thumb, juce::Slider::SliderStyle style, float sliderPos)
{
    if (style != juce::Slider::LinearVertical || ! thumb.isValid())
        return;
    g.drawImageAt (thumb, 0, (int) (sliderPos - (float) (thumb.getHeight() / 2)));
}

void CustomLook::drawLinearSliderThumb (juce::Graphics& g, int, int, int, int, float sliderPos, float, float,
                                        const juce::Slider::SliderStyle style, juce::Slider&)
{
    drawVerticalThumb (g, thumbImage, style, sliderPos);
}

// The raw slider value, not the proportional position, picks the frame, so the value is expected
// in 0 to 1, with 1 reaching frame 60. Each frame is strip height / 61 rows tall (a 2440-pixel
// strip gives 40) and is scaled into the whole bounds; value 0.5 gives frame 30, read from source
// y 1200.
void CustomLook::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float, float, juce::Slider& slider)
{
    if (! knobStrip.isValid())
        return;
    const int frameHeight = knobStrip.getHeight() / 61;
    const int frame = frameForValue (slider.getValue());
    g.drawImage (knobStrip, 0, 0, width, height, 0, frame * frameHeight, knobStrip.getWidth(), frameHeight);
}

// Three layers: the panel background, a 20-pixel track inset 5 pixels at y 8, then the filled
// part; width 210 and progress 0.5 give a 100-pixel fill and the text "50%" in the band at y 35.
void CustomLook::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress, const juce::String&)
{
    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle (juce::Rectangle<int> (0, 0, width, height).toFloat(), 2.0f);
    g.setColour (juce::Colour (0xcc000000));
    g.fillRoundedRectangle (juce::Rectangle<float> (5.0f, 8.0f, (float) (width - 10), 20.0f), 10.0f);
    g.setColour (juce::Colour (0xff4673b7));
    g.fillRoundedRectangle (juce::Rectangle<float> (5.0f, 8.0f, (float) ((width - 10) * progress), 20.0f), 10.0f);

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawFittedText (progressText (progress), { 0, 35, width, 20 }, juce::Justification::centred, 1);
}
