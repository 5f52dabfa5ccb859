// The matrix drawer's slide stepped on a hand-driven clock: its states, the window's widths on
// the way, a turn back mid-slide, the scale it gives back, and pictures of it open and moving.
#include "Clock.h"
#include "DrawingTestKit.h"
#include "EditorTestKit.h"
#include "SnapshotCatalogue.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
using Sizing = qv::EditorSizing;

class DrawerFixture : public EditorFixture
{
protected:
    enum class State
    {
        closed,
        opening,
        open,
        closing
    };

    static const char* nameOf (State s)
    {
        switch (s)
        {
            case State::closed: return "closed";
            case State::opening: return "opening";
            case State::open: return "open";
            case State::closing: return "closing";
        }
        return "?";
    }

    // Which of the four states every member agrees on; "mixed" when they disagree.
    juce::String state() const
    {
        auto& e = *editor;
        const auto running = e.drawerAnim.isTimerRunning();

        if (! e.drawerOpen && ! e.drawerMoving && e.drawerProgress == 0.0f && ! e.matrixOverlay.isVisible()
            && ! e.drawerFrame.isVisible() && ! running)
            return nameOf (State::closed);
        if (e.drawerOpen && ! e.drawerMoving && e.drawerProgress == 1.0f && e.matrixOverlay.isVisible()
            && ! e.drawerFrame.isVisible() && ! running)
            return nameOf (State::open);
        if (e.drawerMoving && e.matrixOverlay.isVisible() && e.drawerFrame.isVisible() && running)
            return nameOf (e.drawerOpen ? State::opening : State::closing);
        return "mixed";
    }

    // One 16 ms frame of the slide.
    void step (int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            clock.advance (16.0);
            editor->drawerAnim.timerCallback();
        }
    }

    // Steps until the slide ends; the number of frames it took.
    int settle()
    {
        int frames = 0;
        while (editor->drawerMoving && frames < 100)
        {
            step();
            ++frames;
        }
        return frames;
    }

    void clickTab()
    {
        // What a click does to a button that toggles on click.
        editor->matrixTab.setToggleState (! editor->matrixTab.getToggleState(), juce::dontSendNotification);
        editor->matrixTab.onClick();
    }

    qv::Clock::Manual clock { 1000.0 };
};
} // namespace

TEST_F (DrawerFixture, StatesFollowTheSteppedClock)
{
    open();
    EXPECT_EQ (state(), "closed");
    const auto closedWidth = editor->getWidth();
    const auto height = editor->getHeight();
    const auto scale = editor->uiScale;

    clickTab();
    EXPECT_EQ (state(), "opening");
    EXPECT_TRUE (editor->drawerFrame.baseSnapshot.isValid());
    EXPECT_TRUE (editor->drawerFrame.drawerSnapshot.isValid());
    // Pictures of the window's own pixels, drawn one to one: 980 and 480 units at 0.75.
    EXPECT_EQ (editor->drawerFrame.baseSnapshot.getBounds(), juce::Rectangle<int> (735, 657));
    EXPECT_EQ (editor->drawerFrame.drawerSnapshot.getBounds(), juce::Rectangle<int> (360, 657));
    EXPECT_EQ (editor->drawerFrame.baseWidth, 735.0f);
    EXPECT_EQ (editor->drawerFrame.drawerWidth, 360.0f);
    // Behind the canvas, the frame in front of everything.
    const auto& children = editor->getChildren();
    EXPECT_LT (children.indexOf (&editor->matrixOverlay), children.indexOf (&editor->content));
    EXPECT_GT (children.indexOf (&editor->drawerFrame), children.indexOf (&editor->content));

    // 0.34 s in 16 ms frames: 21 frames still move, the 22nd arrives. Each frame's window is the
    // canvas widened by the eased slide, the frame covers it and the drawer picture rides along.
    for (int frame = 1; frame <= 21; ++frame)
    {
        step();
        SCOPED_TRACE (frame);
        ASSERT_EQ (state(), "opening");
        EXPECT_NEAR (editor->drawerProgress, (float) frame * 16.0f / 340.0f, 1.0e-5f);
        const auto eased = Sizing::smoothstep (editor->drawerProgress);
        EXPECT_EQ (editor->getWidth(), juce::roundToInt ((float) Sizing::logicalWidthAt (editor->drawerProgress) * scale));
        EXPECT_EQ (editor->getHeight(), height);
        EXPECT_EQ (editor->drawerFrame.getBounds(), editor->getLocalBounds());
        EXPECT_EQ (editor->drawerFrame.slide, std::round (eased * 480.0f * scale)); // whole pixels
        EXPECT_EQ (editor->uiScale, scale); // no layout during the slide
    }
    step();
    EXPECT_EQ (state(), "open");
    EXPECT_FALSE (editor->drawerFrame.baseSnapshot.isValid());
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (1460.0f * scale));
    EXPECT_NEAR (editor->constrainer.getFixedAspectRatio(), 1460.0 / 876.0, 1.0e-9);
    // The real drawer lies right of the canvas now.
    EXPECT_EQ (editor->matrixOverlay.getBoundsInParent().getX(), juce::roundToInt (980.0f * scale));

    // DONE: the tab goes off without its own handler and the drawer closes.
    int tabClicks = 0;
    const auto tabHandler = editor->matrixTab.onClick;
    editor->matrixTab.onClick = [&] { ++tabClicks; tabHandler(); };
    editor->drawerDoneButton.onClick();
    EXPECT_EQ (tabClicks, 0);
    EXPECT_FALSE (editor->matrixTab.getToggleState());
    EXPECT_EQ (state(), "closing");
    EXPECT_EQ (settle(), 22);
    EXPECT_EQ (state(), "closed");
    EXPECT_EQ (editor->getWidth(), closedWidth);
    EXPECT_NEAR (editor->constrainer.getFixedAspectRatio(), 980.0 / 876.0, 1.0e-9);

    // Asking for the state it already has does nothing.
    editor->setDrawerOpen (false);
    EXPECT_EQ (state(), "closed");
}

TEST_F (DrawerFixture, TurnsBackMidSlideWithoutNewPictures)
{
    open();
    clickTab();
    step (10);
    const auto pictures = editor->drawerFrame.baseSnapshot;
    const auto reached = editor->drawerProgress;
    ASSERT_NEAR (reached, 160.0f / 340.0f, 1.0e-5f);

    clickTab();
    EXPECT_FALSE (editor->matrixTab.getToggleState());
    EXPECT_FALSE (editor->drawerOpen);
    EXPECT_EQ (state(), "closing");
    EXPECT_TRUE (editor->drawerFrame.baseSnapshot == pictures); // the same image, not a new one
    EXPECT_EQ (editor->drawerProgress, reached);

    step (4);
    EXPECT_NEAR (editor->drawerProgress, 96.0f / 340.0f, 1.0e-5f);
    clickTab(); // and forth again
    EXPECT_TRUE (editor->matrixTab.getToggleState());
    EXPECT_EQ (state(), "opening");
    EXPECT_TRUE (editor->drawerFrame.baseSnapshot == pictures);
    settle();
    EXPECT_EQ (state(), "open");
    EXPECT_EQ (editor->matrixTab.getToggleState(), editor->drawerOpen);
}

TEST_F (DrawerFixture, WindowWidthsAndTheScaleOpeningTakes)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> display;
        float savedScale;
        juce::Point<int> closed, shrunk, opened;  // window sizes before, on the click, when open
    };
    const Case cases[] {
        // The height already limits the scale: nothing shrinks, the window only widens.
        { "1280 x 800 at 0.75", { 0, 0, 1280, 800 }, 0.75f, { 734, 656 }, { 734, 656 }, { 1093, 656 } },
        // The width with the drawer limits it: the window shrinks first.
        { "1280 x 1055 at 1", { 0, 0, 1280, 1055 }, 1.0f, { 980, 876 }, { 816, 730 }, { 1216, 729 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setStateProperty ("uiScale", c.savedScale);
        open (c.display);
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), c.closed);

        editor->setDrawerOpen (true);
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), c.shrunk);
        settle();
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), c.opened);

        // Closing gives the scale from before the opening back.
        editor->setDrawerOpen (false);
        settle();
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), c.closed);
        EXPECT_NEAR ((float) processor.getStateProperty ("uiScale"), c.savedScale, 1.0e-6f) << "the saved scale is the chosen one";

        // Turning back mid-way gives it back too.
        editor->setDrawerOpen (true);
        step (5);
        editor->setDrawerOpen (false);
        settle();
        EXPECT_EQ (juce::Point<int> (editor->getWidth(), editor->getHeight()), c.closed);
    }

    // A window resized while open keeps its new scale when the drawer closes.
    processor.setStateProperty ("uiScale", 1.0f);
    open ({ 0, 0, 1280, 1055 });
    editor->setDrawerOpen (true);
    settle();
    editor->setSize (1100, 660);
    const auto chosen = editor->uiScale;
    editor->setDrawerOpen (false);
    settle();
    EXPECT_NEAR (editor->uiScale, chosen, 0.002f);
    EXPECT_EQ (editor->getHeight(), 660);
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (980.0f * chosen));
}

//==============================================================================
// Pictures: the drawer open with three routed rows, in both palettes, at 0.75 and at 1 on a
// double-density display, and a frame half way through the slide.
TEST (DrawerSnapshot, OpenAndMidSlide)
{
    const auto* entry = qv::snapshot::findEntry ("editor");
    ASSERT_NE (entry, nullptr);

    struct Shot
    {
        const char* name;
        float uiScale, density, drawer;
        bool alert;
    };
    const Shot shots[] {
        { "editor-drawer-green-0.75", 0.75f, 1.0f, 1.0f, false },
        { "editor-drawer-alert-0.75", 0.75f, 1.0f, 1.0f, true },
        { "editor-drawer-green-x2", 1.0f, 2.0f, 1.0f, false },
        { "editor-drawer-alert-x2", 1.0f, 2.0f, 1.0f, true },
        { "editor-drawer-midslide-green", 1.0f, 1.0f, 0.5f, false },
    };

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        juce::NamedValueSet options;
        options.set ("uiScale", shot.uiScale);
        options.set ("drawer", shot.drawer);
        // Three links: one plain, one negative, one bypassed.
        for (const auto& [id, v] : { std::pair { "mod1src", 1 }, { "mod1dst", 1 }, { "mod2src", 3 }, { "mod2dst", 12 },
                                     { "mod3src", 5 }, { "mod3dst", 7 }, { "mod3off", 1 } })
            options.set (id, v);
        options.set ("mod1amt", 0.5);
        options.set ("mod2amt", -0.35);
        options.set ("mod3amt", 0.8);

        const auto image = qv::snapshot::renderEntry (*entry, options, shot.density, shot.alert);
        const auto canvas = 980.0f * shot.uiScale * shot.density;
        if (shot.drawer >= 1.0f)
            EXPECT_NEAR (image.getWidth(), 1460.0f * shot.uiScale * shot.density, 2.0f * shot.density);
        else
            EXPECT_TRUE (image.getWidth() > canvas + 10.0f && image.getWidth() < 1450.0f * shot.uiScale * shot.density);
        EXPECT_NEAR (image.getHeight(), 876.0f * shot.uiScale * shot.density, shot.density);

        // The part of the drawer that shows right of the canvas carries the rows' texts.
        auto lit = 0;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (auto x = juce::roundToInt (canvas) + 2; x < image.getWidth(); x += 2)
                lit += image.getPixelAt (x, y).getPerceivedBrightness() > 0.5f ? 1 : 0;
        EXPECT_GT (lit, 100);

        EXPECT_TRUE (qv::snapshot::saveArtefact (image, shot.name).existsAsFile());
    }
}

// The drawer panel on its own at double density, with three links (one plain, one negative, one
// bypassed), a half-made row and six empty ones: every row's controls inside the panel with
// their texts inside them, a link's source in the palette's accent, the bypassed link's M lit
// in the accent and the others' not, and nothing in the other palette's accent.
TEST_F (DrawerFixture, PanelRowsAreDrawnInsideTheirControlsInThePaletteInUse)
{
    open();
    const std::pair<const char*, float> values[] { { "mod1src", 1 }, { "mod1dst", 1 }, { "mod1amt", 0.5f },
                                                   { "mod2src", 3 }, { "mod2dst", 12 }, { "mod2amt", -0.35f },
                                                   { "mod3src", 5 }, { "mod3dst", 7 }, { "mod3amt", 0.8f }, { "mod3off", 1 },
                                                   { "mod4src", 2 } };
    for (const auto& [id, v] : values)
        setValue (id, v);

    constexpr float scale = 2.0f;
    auto& overlay = editor->matrixOverlay;

    for (auto alert : { false, true })
    {
        SCOPED_TRACE (alert ? "alert" : "normal");
        // The window's own palette, and its look-and-feel's colours, which the palette sets.
        if (editor->ownPalette.alert != alert)
            editor->logoClicked();
        qv::snapshot::ScopedPalette palette (alert, editor->lnf);
        editor->refreshMatrixRows();
        overlay.setVisible (true);
        const auto image = qv::snapshot::render (overlay, scale);
        qv::snapshot::saveArtefact (image, alert ? "drawer-panel-alert-x2" : "drawer-panel-green-x2");
        ASSERT_EQ (image.getWidth(), juce::roundToInt ((float) overlay.getWidth() * scale));

        const auto accent = [alert] (juce::Colour c) { return qvtest::accentOf (alert, c); };
        EXPECT_EQ (qvtest::pixelsWhere (image, [alert] (juce::Colour c) { return qvtest::accentOf (! alert, c); }).count, 0);

        const auto boxOf = [&overlay] (juce::Component& c) { return overlay.getLocalArea (&c, c.getLocalBounds()); };

        for (int i = 0; i < (int) editor->matrixRows.size(); ++i)
        {
            SCOPED_TRACE ("row " + juce::String (i + 1));
            auto& row = editor->matrixRows[(size_t) i];
            const auto linked = i < 3;

            for (auto* part : std::initializer_list<juce::Component*> { &row.source, &row.destination, &row.amount, &row.bypass, &row.clear })
                EXPECT_TRUE (overlay.getLocalBounds().contains (boxOf (*part))) << boxOf (*part).toString();

            // Each box's text lies inside the box; a link's boxes show their names.
            for (auto* box : { &row.source, &row.destination })
            {
                const auto area = qvtest::atScale (boxOf (*box), scale);
                const auto text = qvtest::pixelsWhere (image, area, [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.3f; });
                if (linked)
                {
                    EXPECT_GT (text.count, 20) << "no name in " << box->getText();
                }
                if (text.count > 0)
                {
                    EXPECT_TRUE (area.contains (text.bounds)) << text.bounds.toString();
                }
            }

            if (linked)
            {
                // Its name, left of the box's arrow (which is in the accent in any row).
                const auto name = qvtest::atScale (boxOf (row.source).withTrimmedRight (24), scale);
                EXPECT_GT (qvtest::pixelsWhere (image, name, accent).count, 20) << "a link's source is named in the accent";
            }

            const auto bypassAccent = qvtest::pixelsWhere (image, qvtest::atScale (boxOf (row.bypass), scale), accent).count;
            if (i == 2)
            {
                EXPECT_GT (bypassAccent, 20) << "the bypassed link's M is lit";
            }
            else
            {
                EXPECT_EQ (bypassAccent, 0) << "an M that is off is not lit";
            }
        }
    }
}
