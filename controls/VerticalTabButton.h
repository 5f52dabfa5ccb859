#pragma once

#include <JuceHeader.h>

#include <unordered_map>

// The vertical tab that opens the matrix drawer: its label reads upwards along a thin centre
// line. While the tab is on, the label breathes and trails of glyphs fall past it in 13-pixel
// rows, leaving a clear band around the label; while it is off only a hover glow eases in and
// out. The editor makes the tab toggle on click and opens or closes the drawer from it.
//
// The timer runs for the tab's whole life, stepping from qv::Clock; it repaints every tick only
// while the tab is on. The rain's grid of cells is (re)built by the paint whenever the number
// of rows changes.
class VerticalTabButton : public juce::Button,
                          public juce::Timer
{
public:
    explicit VerticalTabButton (const juce::String& name);
    ~VerticalTabButton() override;

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    // One character of the glyph set, drawn from random.
    juce::juce_wchar randomGlyph();

    // The 70 glyphs of the rain: half-width katakana U+FF66..U+FF6D and U+FF71..U+FF9D, then
    // "0123456789:=*+-<>".
    static const juce::String& glyphSet();

    // The label's band along the tab (top and bottom y): the label's length plus 13 px each side.
    // Rows reaching within 4 px of it show no glyphs.
    juce::Range<float> labelBand() const;

    static constexpr int rowHeight = 13;

    // One text row of the rain.
    struct Cell
    {
        juce::juce_wchar glyph = ' ';
        bool onRight = false;     // the glyph's column: right of the centre line, else left
        bool blank = false;       // the row shows nothing
        float brightness = 1.0f;  // 0.78..1
        bool lit = false;         // a trail covers the row in the current frame
    };

    // One falling trail.
    struct Drop
    {
        float y = 0.0f;           // head position in rows; negative above the top
        float speed = 0.0f;       // rows per second
        int length = 0;           // rows
        float brightness = 1.0f;  // 0.68..1
    };

    float pulsePhase = 0.5f;      // 0..1; rests at 0.5 while off
    float hover = 0.0f;           // 0..1, eased with a 0.12 s time constant
    float glyphClock = 0.0f;      // twelve glyph changes per second
    double lastTick = 0.0;        // ms, of qv::Clock
    std::vector<Cell> cells;      // one per row, plus one
    std::vector<Drop> drops;
    juce::Random random;

private:
    void redrawCell (Cell& cell);
    void addDrops (int rows);
    void paintRain (juce::Graphics& g, float glow, juce::Range<float> band);
    void paintLabel (juce::Graphics& g, const juce::Font& labelFont, float glow);
    const juce::Font& glyphFont (juce::juce_wchar glyph);
    const juce::Image& labelShadow (int radius, juce::Colour colour, juce::Point<int>& origin);

    // The plain 10.5 px rain font per glyph, with the katakana in a face that has them.
    std::unordered_map<juce::juce_wchar, juce::Font> glyphFonts;

    // The label's outline, standing upright in the tab, and its blurred shadow masks by radius.
    // The glow moves the shadows' radius and opacity every frame but never their shape, so each
    // radius is blurred once; both are made again when the text or the size changes.
    struct Shadow
    {
        juce::Image mask, tinted;
        juce::Colour tint;
        juce::Point<int> origin;
    };

    juce::Path labelPath;
    juce::String labelKeyText;
    juce::Rectangle<int> labelKeyBounds;
    std::unordered_map<int, Shadow> labelShadows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalTabButton)
};
