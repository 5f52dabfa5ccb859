/*
 * Builds the table of named controls that can be pictured, and renders one of them on request.
 * Each entry pairs a name and a description with a factory that turns name=value option texts into
 * a component at its own size. This file's entries cover the look-and-feel controls and a sheet
 * that combines them. catalogue() appends the other areas' lists once, on first use. findEntry
 * looks a name up in that table. renderEntry builds the component, gives it a fresh
 * QuorLookAndFeel under the requested palette, renders it, and detaches the look-and-feel before
 * both go out of scope.
 */
#include "SnapshotCatalogue.h"

#include <BinaryData.h>

namespace qv::snapshot
{
// Options are held as texts, so a present value is converted through its string. Text that is not
// a number gives 0, not the fallback: value=abc gives 0.
double number (const juce::NamedValueSet& options, const char* name, double fallback)
{
    if (const auto* v = options.getVarPointer (name))
        return v->toString().getDoubleValue();

    return fallback;
}

juce::String text (const juce::NamedValueSet& options, const char* name, const juce::String& fallback)
{
    if (const auto* v = options.getVarPointer (name))
        return v->toString();

    return fallback;
}

void drawCaption (juce::Graphics& g, const juce::String& caption, juce::Rectangle<int> area)
{
    g.setColour (QuorColours::inkSoft);
    g.setFont (QuorLookAndFeel::panelFont (9.0f, false, 0.14f));
    g.drawText (caption, area, juce::Justification::centred, false);
}

// Looks the name up in the compiled-in binary resources and decodes the found bytes through the
// image cache. A name that is not found returns an invalid image.
juce::Image builtInImage (const char* name)
{
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource (name, size))
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

namespace
{
//==============================================================================
// value: 0..1; size: px (56, the resonator knobs); detents: tick count; displayPos: drawn position.
std::unique_ptr<juce::Component> makeKnob (const juce::NamedValueSet& options)
{
    auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->setRange (0.0, 1.0);
    knob->setValue (number (options, "value", 0.5), juce::dontSendNotification);

    // detents and displayPos become component properties only when the option is given. Because
    // contains() has already been checked, the fallbacks passed to number() are never used here.
    if (options.contains ("detents"))
        knob->getProperties().set ("detents", (int) number (options, "detents", 11));

    if (options.contains ("displayPos"))
        knob->getProperties().set ("qvDisplayPos", number (options, "displayPos", 0.0));

    // The knob is square, and its side is clamped to 8..1000 px: size=38 gives 38 x 38, and size=0
    // gives 8 x 8.
    const auto size = juce::jlimit (8, 1000, (int) number (options, "size", 56));
    knob->setSize (size, size);
    return knob;
}

// width: px (88, the filter type box); text: the item shown.
std::unique_ptr<juce::Component> makeComboBox (const juce::NamedValueSet& options)
{
    auto box = std::make_unique<juce::ComboBox>();
    // Item 1 carries the text option and is the selected one, so it is what the box shows. The
    // three fixed items after it take ids 2 to 4.
    box->addItem (text (options, "text", "LP 24"), 1);
    box->addItemList ({ "HP 12", "BP 12", "NOTCH" }, 2);
    box->setSelectedId (1, juce::dontSendNotification);
    // The height is fixed at 21 px. Only the width follows the option, clamped to 20..1000.
    box->setSize (juce::jlimit (20, 1000, (int) number (options, "width", 88)), 21);
    return box;
}

// highlight: the id of the item under the mouse (3).
std::unique_ptr<juce::Component> makePopupMenu (const juce::NamedValueSet& options)
{
    juce::PopupMenu folders;
    folders.addItem (101, "Factory");
    folders.addItem (102, "Ambient / Drones");

    juce::PopupMenu menu;
    // The rows cover each kind the look-and-feel draws: ticked, plain, with a tag text, a
    // separator, disabled, disabled and ticked, a submenu and an over-long item.
    menu.addItem (1, "Steel Comb", true, true);
    menu.addItem (2, "Glass Harp");
    menu.addItem (3, "Dust Organ");
    juce::PopupMenu::Item tagged ("Chamber");
    tagged.itemID = 7;
    tagged.shortcutKeyDescription = "FACTORY"; // drawn as a quiet tag, as the preset list's
    menu.addItem (std::move (tagged));
    menu.addSeparator();
    menu.addItem (4, "Rename...", false);
    menu.addItem (5, "Locked (ticked, disabled)", false, true);
    menu.addSubMenu ("Move to", folders);
    menu.addItem (6, "A long item name that the menu grows to fit in full");

    // highlight defaults to 3 ("Dust Organ"). The preview highlights only an enabled item with
    // that id, so highlight=4 ("Rename...", disabled) shows no highlight.
    return std::make_unique<PopupMenuPreview> (menu, (int) number (options, "highlight", 3));
}

// The text button in its states: idle, under the mouse, pressed, on, on and under the mouse.
struct ButtonStates : juce::Component
{
    juce::TextButton button { "SOFT CLIP" };

    ButtonStates()
    {
        // The button is a hidden child. paintEntireComponent therefore skips it, but as a child it
        // finds its colours through this component's look-and-feel. It is only the object the five
        // cells are drawn from.
        addChildComponent (button);
        button.setSize (116, 22);
        // Five 116 px cells on a 128 px pitch with an 8 px margin make 5 * 128 + 8 = 648 px.
        setSize (5 * 128 + 8, 48);
    }

    void paint (juce::Graphics& g) override
    {
        struct State { const char* name; bool over, down, on; };
        const State states[] = { { "IDLE", false, false, false }, { "HOVER", true, false, false },
                                 { "DOWN", true, true, false }, { "ON", false, false, true },
                                 { "ON + HOVER", true, false, true } };
        auto& lnf = getLookAndFeel();

        for (int i = 0; i < 5; ++i)
        {
            const auto& s = states[i];
            // Only the toggle state is set on the button itself. Hover and pressed are passed
            // straight to the draw calls, so the button's real mouse state never matters.
            button.setToggleState (s.on, juce::dontSendNotification);
            {
                // Restoring the state after each cell keeps the origins from adding up: cell i is
                // drawn at x = 8 + i * 128, not at a running sum.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin ({ 8 + i * 128, 6 });
                lnf.drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId), s.over, s.down);
                lnf.drawButtonText (g, button, s.over, s.down);
            }
            drawCaption (g, s.name, { 8 + i * 128, 32, 116, 12 });
        }
    }
};

std::unique_ptr<juce::Component> makeButtons (const juce::NamedValueSet&)
{
    return std::make_unique<ButtonStates>();
}

// Horizontal sliders over -1..1 and 0..1, a disabled one, and a vertical one drawn by V4.
struct SliderSet : juce::Component
{
    // Only vertical is constructed with a style. setUp makes the others horizontal, which is why
    // it checks the style first rather than overwriting it.
    juce::Slider bipolar, bipolarZero, unipolar, disabled, vertical { juce::Slider::LinearVertical, juce::Slider::NoTextBox };

    SliderSet()
    {
        auto setUp = [this] (juce::Slider& s, double lo, double hi, double v)
        {
            if (s.getSliderStyle() != juce::Slider::LinearVertical)
                s.setSliderStyle (juce::Slider::LinearHorizontal);

            s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            s.setRange (lo, hi);
            s.setValue (v, juce::dontSendNotification);
            addAndMakeVisible (s);
        };
        setUp (bipolar, -1.0, 1.0, 0.5);
        setUp (bipolarZero, -1.0, 1.0, -0.6);
        setUp (unipolar, 0.0, 1.0, 0.3);
        setUp (disabled, 0.0, 1.0, 0.6);
        setUp (vertical, 0.0, 1.0, 0.7);
        // The slider is disabled after setUp, so it still gets its range and value of 0.6 and is
        // drawn greyed at that position.
        disabled.setEnabled (false);
        setSize (280, 130);
    }

    void resized() override
    {
        bipolar.setBounds (8, 8, 200, 22);
        bipolarZero.setBounds (8, 38, 200, 22);
        unipolar.setBounds (8, 68, 200, 22);
        disabled.setBounds (8, 98, 200, 22);
        vertical.setBounds (236, 8, 30, 112);
    }
};

std::unique_ptr<juce::Component> makeSliders (const juce::NamedValueSet&)
{
    return std::make_unique<SliderSet>();
}

// A phosphor screen built from the palette and the three screen routines.
struct ScreenDemo : juce::Component
{
    // Read only in paint, so makeScreen sets it before the render.
    float bloom = 1.0f;

    void paint (juce::Graphics& g) override
    {
        // The face is inset 28 px on every side, and every later layer (bloom, face, grid, wave,
        // dither, edge fade) uses this same area.
        const auto area = getLocalBounds().toFloat().reduced (28.0f);
        Phosphor::drawScreenBloom (g, area, bloom);

        juce::ColourGradient face (Phosphor::faceTop, area.getTopLeft(), Phosphor::faceBottom, area.getBottomLeft(), false);
        face.addColour (0.5, Phosphor::faceMid);
        g.setGradientFill (face);
        g.fillRoundedRectangle (area, 5.0f);

        g.setColour (Phosphor::grid);
        // The grid is eight columns by four rows: seven vertical lines at i/8 of the width and
        // three horizontal lines at i/4 of the height, each rounded to whole pixels.
        for (int i = 1; i < 8; ++i)
            g.drawVerticalLine (juce::roundToInt (area.getX() + area.getWidth() * (float) i / 8.0f), area.getY(), area.getBottom());
        for (int i = 1; i < 4; ++i)
            g.drawHorizontalLine (juce::roundToInt (area.getY() + area.getHeight() * (float) i / 4.0f), area.getX(), area.getRight());

        juce::Path wave;
        // 201 samples of a decaying sine across the face. sin(9t) over t = 0..1 makes about 1.43
        // cycles, and the swing of 0.32 times the height shrinks by exp(-1.6) ≈ 0.2 at the right
        // edge.
        for (int i = 0; i <= 200; ++i)
        {
            const auto t = (float) i / 200.0f;
            const juce::Point<float> p (area.getX() + t * area.getWidth(),
                                        area.getCentreY() - 0.32f * area.getHeight() * std::sin (t * 9.0f) * std::exp (-1.6f * t));
            i == 0 ? wave.startNewSubPath (p) : wave.lineTo (p);
        }
        g.setColour (Phosphor::ink);
        g.strokePath (wave, juce::PathStrokeType (1.6f));

        // These two layers come after the wave, so they act on it as well as on the face and the
        // grid.
        Phosphor::dissolveBanding (g, area, 1.0f);
        Phosphor::drawScreenEdgeFade (g, area, 5.0f, 16.0f, 0.7f);
    }
};

// bloom: the glow's opacity (1).
std::unique_ptr<juce::Component> makeScreen (const juce::NamedValueSet& options)
{
    auto screen = std::make_unique<ScreenDemo>();
    screen->bloom = (float) number (options, "bloom", 1.0);
    // Defaults are 340 x 170, clamped to 60..2000. Even the minimum of 60 leaves a 4 px face
    // inside the 28 px inset.
    screen->setSize (juce::jlimit (60, 2000, (int) number (options, "width", 340)),
                     juce::jlimit (60, 2000, (int) number (options, "height", 170)));
    return screen;
}

// Every control above on one sheet, for looking at them together.
struct ControlSheet : juce::Component
{
    // The vector owns the parts, and the sheet only holds them as children. They are deleted when
    // the vector is destroyed.
    std::vector<std::unique_ptr<juce::Component>> parts;

    ControlSheet()
    {
        auto add = [this] (std::unique_ptr<juce::Component> c, int x, int y)
        {
            c->setTopLeftPosition (x, y);
            addAndMakeVisible (*c);
            parts.push_back (std::move (c));
        };
        auto knob = [] (double value, int size)
        {
            juce::NamedValueSet o;
            o.set ("value", value);
            o.set ("size", size);
            return makeKnob (o);
        };

        int x = 12;
        // Each value gets a 56 px knob with a 38 px knob below it, shifted by (56 - 38) / 2 = 9 px
        // to centre it. The columns fall at x 12, 82 and 152.
        for (auto v : { 0.0, 0.5, 1.0 })
        {
            add (knob (v, 56), x, 12);
            add (knob (v, 38), x + 9, 80);
            x += 70;
        }

        add (makeComboBox ({}), 230, 20);
        juce::NamedValueSet wide;
        wide.set ("width", 148);
        wide.set ("text", "Plate / Bright Hall 2");
        add (makeComboBox (wide), 230, 52);
        add (makeSliders ({}), 400, 8);
        add (makeButtons ({}), 8, 140);
        add (makeScreen ({}), 8, 196);
        add (makePopupMenu ({}), 370, 196);

        // The sheet's size is fixed, not derived from the children's bounds.
        setSize (720, 444);
    }
};

std::unique_ptr<juce::Component> makeSheet (const juce::NamedValueSet&)
{
    return std::make_unique<ControlSheet>();
}

std::vector<CatalogueEntry> lookAndFeelEntries()
{
    return {
        { "knob", "chrome rotary knob; value=0..1, size=px, detents=n, displayPos=0..1", makeKnob },
        { "combo-box", "combo box; width=px, text=shown item", makeComboBox },
        { "popup-menu", "open popup menu drawn through the look-and-feel; highlight=item id", makePopupMenu },
        { "buttons", "text button: idle, hover, down, on, on + hover", makeButtons },
        { "sliders", "horizontal sliders (bipolar, unipolar, disabled) and a vertical one", makeSliders },
        { "screen", "phosphor screen with bloom, grid, dither and edge fade; bloom=0..1, width, height", makeScreen },
        { "controls", "all of the above on one sheet", makeSheet },
    };
}
} // namespace

const std::vector<CatalogueEntry>& catalogue()
{
    // Built once, on the first call. The look-and-feel entries come first, then the areas in the
    // order listed. findEntry returns pointers into this vector, and they stay valid for the rest
    // of the program.
    static const std::vector<CatalogueEntry> entries = []
    {
        auto all = lookAndFeelEntries();

        for (const auto& area : { buttonAndPanelEntries(), modulationEntries(), resonatorDisplayEntries(), rollEffectsEntries(), browserEntries(), editorEntries(), editorRollEntries() })
            all.insert (all.end(), area.begin(), area.end());

        return all;
    }();
    return entries;
}

const CatalogueEntry* findEntry (const juce::String& name)
{
    // Exact, case-sensitive match in catalogue order, so if two entries share a name the first one
    // wins.
    for (const auto& e : catalogue())
        if (e.name == name)
            return &e;

    return nullptr;
}

juce::Image renderEntry (const CatalogueEntry& entry, const juce::NamedValueSet& options, float scale, bool alert)
{
    // lnf is declared before palette, so palette is destroyed first and reapplies the restored
    // colours to lnf while lnf still exists. The component must also drop its pointer to lnf
    // before lnf is destroyed.
    QuorLookAndFeel lnf;
    ScopedPalette palette (alert, lnf);
    // The factory sets the size. setLookAndFeel then triggers lookAndFeelChanged, so a
    // PopupMenuPreview re-lays itself out with QuorLookAndFeel's measures before it is rendered.
    auto component = entry.make (options);
    component->setLookAndFeel (&lnf);
    auto image = render (*component, scale);
    component->setLookAndFeel (nullptr);
    return image;
}
} // namespace qv::snapshot
