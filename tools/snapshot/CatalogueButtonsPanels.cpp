// Catalogue entries for the animated buttons (dice, history arrows, vertical tab), the menu and
// solid buttons, the sweep lights, the help bubble, the overlay panel and the drawer slide frame.
// Animated controls are shown as sheets of their states, each frozen at a chosen moment.
#include "SnapshotCatalogue.h"

#include "DiceButton.h"
#include "HistoryButton.h"
#include "PanelButtons.h"
#include "Panels.h"
#include "SweepLights.h"
#include "VerticalTabButton.h"

#include <BinaryData.h>

namespace qv::snapshot
{
namespace
{
// Paints a button that is a hidden child (so it inherits the look-and-feel) in a given state.
template <typename ButtonType>
void paintState (juce::Graphics& g, ButtonType& button, juce::Point<int> origin, bool over, bool down)
{
    // The saved state undoes the origin and clip after each call. The clip keeps a button's
    // drawing inside its own bounds. The buttons are hidden children, so the sheet's paint draws
    // them itself through paintButton.
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (origin);
    g.reduceClipRegion (button.getLocalBounds());
    button.paintButton (g, over, down);
}

// Buttons are 54 px squares placed 74 px apart. Each caption is cell + 20 = 74 px wide and starts
// 10 px left of its button, which centres it.
constexpr int cell = 54;          // the dice and arrows in the preset bar
constexpr int pitch = 74;

//==============================================================================
struct DiceSheet : juce::Component
{
    // Each state is one frozen frame, and its values are written straight onto a button.
    struct State
    {
        const char* name;
        float cycleTime, angle, pulsePhase, hue, flash;
        bool over, down;
    };

    std::vector<State> states {
        { "DIE", 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, false, false },
        { "TUMBLING", 3.0f, 0.6f, 0.25f, 0.12f, 0.0f, false, false },
        { "DIE > MARK", 6.85f, 2.2f, 0.25f, 0.3f, 0.0f, false, false },
        { "MARK", 10.0f, 3.4f, 0.25f, 0.5f, 0.0f, false, false },
        { "MARK > DIE", 14.95f, 4.4f, 0.25f, 0.62f, 0.0f, false, false },
        { "DIM", 0.0f, 0.9f, 0.75f, 0.75f, 0.0f, false, false },
        { "HOVER", 0.0f, 0.3f, 0.25f, 0.85f, 0.0f, true, false },
        { "DOWN + FLASH", 0.0f, 0.3f, 0.25f, 0.95f, 1.0f, true, true },
    };
    std::vector<std::unique_ptr<DiceButton>> buttons;

    explicit DiceSheet (const juce::NamedValueSet& options)
    {
        // Any mark above 0.5 uses the built-in image. Otherwise an empty image is set.
        const auto mark = number (options, "mark", 1.0) > 0.5 ? builtInImage ("KIRUtrs_png") : juce::Image();

        for (const auto& s : states)
        {
            auto b = std::make_unique<DiceButton>();
            // The timer is stopped so the animation cannot move the values written below.
            b->stopTimer();
            b->setSize (cell, cell);
            b->setMark (mark);
            b->cycleTime = s.cycleTime;
            // The mark amount is derived from the cycle time through the button's own function, so
            // the crossfade frames follow its timing.
            b->markAmount = DiceButton::markAmountAt (s.cycleTime);
            b->angle = s.angle;
            b->pulsePhase = s.pulsePhase;
            b->hue = s.hue;
            b->flash = s.flash;
            addChildComponent (*b);
            buttons.push_back (std::move (b));
        }

        // With eight states the sheet is 74 * 8 + 10 = 602 by 84 px.
        setSize (pitch * (int) states.size() + 10, cell + 30);
    }

    void paint (juce::Graphics& g) override
    {
        for (size_t i = 0; i < states.size(); ++i)
        {
            const auto x = 10 + (int) i * pitch;
            paintState (g, *buttons[i], { x, 8 }, states[i].over, states[i].down);
            drawCaption (g, states[i].name, { x - 10, cell + 12, cell + 20, 12 });
        }
    }
};

//==============================================================================
struct HistorySheet : juce::Component
{
    struct State
    {
        const char* name;
        bool enabled;
        float amount;
        bool over, down;
    };

    std::vector<State> states {
        { "ENABLED", true, 1.0f, false, false },
        { "HOVER", true, 1.0f, true, false },
        { "DOWN", true, 1.0f, true, true },
        { "FADING", false, 0.5f, false, false },
        { "FADED", false, 0.0f, false, false },
    };
    // The vector holds two buttons per state. Index 2i is the undo arrow (forward false) and 2i +
    // 1 is the redo arrow.
    std::vector<std::unique_ptr<HistoryButton>> buttons; // per state: undo, then redo

    HistorySheet()
    {
        for (const auto& s : states)
        {
            for (auto forward : { false, true })
            {
                auto b = std::make_unique<HistoryButton> (forward);
                b->stopTimer();
                b->setSize (cell, cell);
                b->setEnabled (s.enabled);
                // The disabled states set enabledAmount by hand, at 0.5 for FADING and 0 for
                // FADED.
                b->enabledAmount = s.amount;
                b->pulsePhase = 0.25f;
                addChildComponent (*b);
                buttons.push_back (std::move (b));
            }
        }

        // The first 60 px hold the UNDO and REDO row captions, so five states give 74 * 5 + 60 =
        // 430 px.
        setSize (pitch * (int) states.size() + 60, 2 * cell + 34);
    }

    void paint (juce::Graphics& g) override
    {
        drawCaption (g, "UNDO", { 0, 8, 50, cell });
        drawCaption (g, "REDO", { 0, 8 + cell, 50, cell });

        for (size_t i = 0; i < states.size(); ++i)
        {
            const auto x = 60 + (int) i * pitch;
            paintState (g, *buttons[2 * i], { x, 8 }, states[i].over, states[i].down);
            paintState (g, *buttons[2 * i + 1], { x, 8 + cell }, states[i].over, states[i].down);
            drawCaption (g, states[i].name, { x - 10, 2 * cell + 14, cell + 20, 12 });
        }
    }
};

//==============================================================================
// The tab at its window size (34 x 716 logical) off, under the mouse, and on at the top and
// the bottom of its breath; the rain from a fixed seed.
struct TabSheet : juce::Component
{
    struct State
    {
        const char* name;
        bool on;
        float hover, pulsePhase;
    };

    std::vector<State> states {
        { "OFF", false, 0.0f, 0.5f },
        { "HOVER", false, 1.0f, 0.5f },
        { "ON", true, 0.0f, 0.5f },
        { "ON, DIM", true, 0.0f, 0.0f },
    };
    std::vector<std::unique_ptr<VerticalTabButton>> tabs;
    int tabHeight = 716;

    explicit TabSheet (const juce::NamedValueSet& options)
    {
        // The height is clamped to 8 through 2000, and the seed defaults to 7.
        tabHeight = juce::jlimit (8, 2000, (int) number (options, "height", 716));
        const auto seed = (juce::int64) number (options, "seed", 7);

        for (const auto& s : states)
        {
            auto t = std::make_unique<VerticalTabButton> ("MATRIX");
            t->stopTimer();
            // Every tab gets the same seed, so the rain is drawn from the same seed in each state.
            t->random.setSeed (seed);
            t->setSize (34, tabHeight);
            t->setToggleState (s.on, juce::dontSendNotification);
            t->hover = s.hover;
            t->pulsePhase = s.pulsePhase;
            addChildComponent (*t);
            tabs.push_back (std::move (t));
        }

        // Each tab gets an 80 px column.
        setSize (80 * (int) states.size(), tabHeight + 30);
    }

    void paint (juce::Graphics& g) override
    {
        for (size_t i = 0; i < states.size(); ++i)
        {
            // The offset of 23 centres the 34 px tab in its column: 23 + 34 + 23 = 80.
            const auto x = 23 + (int) i * 80;
            {
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin ({ x, 8 });
                g.reduceClipRegion (tabs[i]->getLocalBounds());
                // The tab's own backdrop in the window is the panel; show its extent faintly.
                g.setColour (QuorColours::panelTop);
                g.fillRect (tabs[i]->getLocalBounds());
                tabs[i]->paintButton (g, false, false);
            }
            drawCaption (g, states[i].name, { x - 20, tabHeight + 12, 74, 12 });
        }
    }
};

//==============================================================================
struct PanelButtonSheet : juce::Component
{
    MenuButton browse { "BROWSE" };
    SolidButton done { "DONE" };

    PanelButtonSheet()
    {
        browse.setSize (30, 26);
        done.setSize (96, 28);
        addChildComponent (browse);
        addChildComponent (done);
        // Three 110 px columns plus a 20 px margin give 350 px. Two rows of 52 px plus 10 give 114
        // px.
        setSize (3 * 110 + 20, 2 * 52 + 10);
    }

    void paint (juce::Graphics& g) override
    {
        const char* names[] = { "IDLE", "HOVER", "DOWN" };

        for (int i = 0; i < 3; ++i)
        {
            const auto x = 20 + i * 110;
            // Column 0 is idle, column 1 is hovered, and column 2 is hovered and pressed.
            const auto over = i > 0, down = i == 2;
            // The 30 px menu button sits (96 - 30) / 2 = 33 px in, centred over the 96 px solid
            // button.
            paintState (g, browse, { x + 33, 10 }, over, down);
            paintState (g, done, { x, 56 }, over, down);
            drawCaption (g, names[i], { x, 88, 96, 12 });
        }
    }
};

//==============================================================================
// Knobs under the sweep lights, the lights at rising levels from left to right.
struct SweepScene : juce::Component
{
    juce::OwnedArray<juce::Slider> knobs;
    SweepLights lights;

    explicit SweepScene (const juce::NamedValueSet& options)
    {
        const auto peak = (float) number (options, "level", 1.0);

        for (int i = 0; i < 5; ++i)
        {
            // The knobs, unlike the other sheets' controls, are visible children and paint
            // themselves.
            auto* k = knobs.add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            k->setRange (0.0, 1.0);
            // The knob values run 0.1, 0.3, 0.5, 0.7 and 0.9 from left to right.
            k->setValue (0.2 * i + 0.1, juce::dontSendNotification);
            k->setBounds (40 + i * 100, 48, 44, 44);
            addAndMakeVisible (k);
            // Each centre is taken after the knob's bounds are set, so it is in sheet coordinates.
            lights.centres.push_back (k->getBounds().toFloat().getCentre());
            // With peak 1 the levels are 0, 0.25, 0.5, 0.75 and 1.
            lights.levels.push_back (peak * (float) i / 4.0f);
        }

        // The lights are added after the knobs so they paint above them. They are sized to the
        // whole sheet once the sheet has its size.
        addAndMakeVisible (lights);
        setSize (520, 140);
        lights.setBounds (getLocalBounds());
    }
};

//==============================================================================
std::unique_ptr<juce::Component> makeHelpBubble (const juce::NamedValueSet&)
{
    auto bubble = std::make_unique<HelpBubble>();
    bubble->text = "CUTOFF - the pitch of the resonator. Its three tuned delay lines follow it; "
                   "with KEY on it snaps to semitones. Drag a curve chip onto the knob to modulate it.";

    // Sized as the editor sizes it.
    juce::TextLayout layout;
    // The height comes from laying the text out at the bubble's text width. The ceiling of that
    // height plus 18 px becomes the bubble's height, at a fixed width of 278.
    layout.createLayout (bubble->attributed(), HelpBubble::textWidth);
    bubble->setSize (278, (int) std::ceil (layout.getHeight()) + 18);
    return bubble;
}

std::unique_ptr<OverlayPanel> makeMatrixPanel()
{
    auto panel = std::make_unique<OverlayPanel>();
    panel->title = "MODULATION MATRIX";
    panel->subtitle = "M BYPASSES A LINK   -   X CLEARS IT";
    panel->backdrop = builtInImage ("matrix_bg_png");
    // 480 by 876 is the drawer's size. The drawer frame scales it by half.
    panel->setSize (480, 876);
    return panel;
}

std::unique_ptr<OverlayPanel> makeCurvePanel()
{
    auto panel = std::make_unique<OverlayPanel>();
    // The curve panel has a subtitle and no title or backdrop, at the full 980 by 876 window size.
    panel->subtitle = "DOUBLE-CLICK TO ADD A POINT   -   DRAG TO MOVE   -   RIGHT-CLICK TO REMOVE   -   DRAG BETWEEN POINTS TO BEND";
    panel->setSize (980, 876);
    return panel;
}

// panel=matrix (the drawer, with its backdrop) or curve (the curve editor overlay).
std::unique_ptr<juce::Component> makeOverlayPanel (const juce::NamedValueSet& options)
{
    // Only "curve" selects the curve overlay. Any other value, or no option at all, gives the
    // matrix drawer.
    if (const auto* v = options.getVarPointer ("panel"))
        if (v->toString() == "curve")
            return makeCurvePanel();

    return makeMatrixPanel();
}

// The frame at window scale 0.5, the drawer out by slide (0..1 of its width).
std::unique_ptr<juce::Component> makeDrawerFrame (const juce::NamedValueSet& options)
{
    auto frame = std::make_unique<DrawerSlideFrame>();
    const auto windowScale = 0.5f;

    {
        // The look-and-feel lives only in this block. Both panels are detached from it before it
        // is destroyed, so neither keeps a pointer to it.
        QuorLookAndFeel lnf;
        auto base = makeCurvePanel();
        auto drawer = makeMatrixPanel();
        base->setLookAndFeel (&lnf);
        drawer->setLookAndFeel (&lnf);
        // Both panels are rendered at scale 1. The frame then works from these images, not from
        // live components.
        frame->baseSnapshot = render (*base, 1.0f);
        frame->drawerSnapshot = render (*drawer, 1.0f);
        base->setLookAndFeel (nullptr);
        drawer->setLookAndFeel (nullptr);
    }

    // At half scale the base is 490 px wide and the drawer 240 px.
    frame->baseWidth = 980.0f * windowScale;
    frame->drawerWidth = 480.0f * windowScale;
    // The slide option is clamped to 0 through 1 and turned into pixels of drawer width. For
    // example, 0.5 gives 120 px.
    frame->slide = juce::jlimit (0.0f, 1.0f, (float) number (options, "slide", 0.5)) * frame->drawerWidth;
    // The frame is 490 + 240 = 730 by 438 px.
    frame->setSize (juce::roundToInt (frame->baseWidth + frame->drawerWidth), juce::roundToInt (876.0f * windowScale));
    return frame;
}
} // namespace

std::vector<CatalogueEntry> buttonAndPanelEntries()
{
    // Each entry pairs a name and help text, which lists the options it reads, with a factory.
    // Sheets that take no options ignore the set.
    return {
        { "dice-button", "dice states: die, tumbling, crossfades, mark, dim, hover, down with flash; mark=0|1 (no accent)",
          [] (const juce::NamedValueSet& o) { return std::make_unique<DiceSheet> (o); } },
        { "history-buttons", "undo and redo arrows enabled, hover, down, fading and faded (no accent)",
          [] (const juce::NamedValueSet&) { return std::make_unique<HistorySheet>(); } },
        { "vertical-tab", "the MATRIX tab off, hover, on with its glyph rain, on and dim; height=px, seed=n",
          [] (const juce::NamedValueSet& o) { return std::make_unique<TabSheet> (o); } },
        { "panel-buttons", "menu button (BROWSE) and solid button (DONE): idle, hover, down",
          [] (const juce::NamedValueSet&) { return std::make_unique<PanelButtonSheet>(); } },
        { "sweep-lights", "sweep lights over five knobs at levels 0 to 1; level=peak",
          [] (const juce::NamedValueSet& o) { return std::make_unique<SweepScene> (o); } },
        { "help-bubble", "help bubble sized as the editor sizes it", makeHelpBubble },
        { "overlay-panel", "overlay panel; panel=matrix (drawer with backdrop) or curve (no accent)", makeOverlayPanel },
        { "drawer-frame", "drawer slide frame at window scale 0.5; slide=0..1 (no accent)", makeDrawerFrame },
    };
}
} // namespace qv::snapshot
