// The test bench itself: rendering at scale 1 and 2, the manual clock, the menu preview against
// JUCE's own menu window, and the artefact folder.
#include "Clock.h"
#include "SnapshotKit.h"

#include <gtest/gtest.h>

namespace
{
struct ScaleProbe : juce::Component
{
    float seen = 0.0f;
    juce::Colour fill { 0xff6bff9c };

    void paint (juce::Graphics& g) override
    {
        // Read on every paint, so after each render it holds the scale of the last pass, which the
        // loop checks against 1 and then 2.
        seen = g.getInternalContext().getPhysicalPixelScaleFactor();
        g.setColour (fill);
        g.fillRect (10, 10, 5, 5);
    }
};
} // namespace

TEST (GuiBench, RendersWithoutAWindowAtScaleOneAndTwo)
{
    ScaleProbe probe;
    probe.setSize (40, 30);

    // At scale 2 the 40 x 30 component comes out 80 x 60, and the logical square from 10 to 15
    // fills physical pixels 20 through 29.
    for (auto scale : { 1.0f, 2.0f })
    {
        const auto image = qv::snapshot::render (probe, scale, juce::Colours::black);
        EXPECT_FLOAT_EQ (probe.seen, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (40 * scale));
        EXPECT_EQ (image.getHeight(), juce::roundToInt (30 * scale));

        // The filled square covers logical (10..15) and so physical (10s .. 15s).
        EXPECT_EQ (image.getPixelAt ((int) (10 * scale), (int) (10 * scale)), probe.fill);
        EXPECT_EQ (image.getPixelAt ((int) (15 * scale) - 1, (int) (15 * scale) - 1), probe.fill);
        // The first pixel past the square shows the background given to render, so the fill does
        // not spill over: at scale 2, pixel 29 is green and pixel 30 black.
        EXPECT_EQ (image.getPixelAt ((int) (15 * scale), (int) (15 * scale)), juce::Colours::black);
    }
}

TEST (GuiBench, ManualClockStepsTime)
{
    {
        // While a Manual clock lives, nowMs reports its value: advance adds to it (500 + 16 = 516)
        // and set replaces it (2.5).
        qv::Clock::Manual clock (500.0);
        EXPECT_DOUBLE_EQ (qv::Clock::nowMs(), 500.0);
        clock.advance (16.0);
        EXPECT_DOUBLE_EQ (qv::Clock::nowMs(), 516.0);
        clock.set (2.5);
        EXPECT_DOUBLE_EQ (qv::Clock::nowMs(), 2.5);
    }

    // The manual clock went out of scope with its block, so nowMs follows the real high-resolution
    // millisecond counter again, checked within a second.
    const auto real = juce::Time::getMillisecondCounterHiRes();
    EXPECT_NEAR (qv::Clock::nowMs(), real, 1000.0);
}

TEST (GuiBench, SavesSnapshotsUnderTheBuildTree)
{
    // A 20 x 10 logical painting at scale 2 gives a 40 x 20 image, the size the file read back
    // must have.
    const auto image = qv::snapshot::renderPainting (20, 10, 2.0f, [] (juce::Graphics& g) { g.fillAll (juce::Colours::red); });
    const auto file = qv::snapshot::saveArtefact (image, "bench-self-test");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.isAChildOf (qv::snapshot::artefactFolder()));

    const auto back = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (back.getWidth(), 40);
    EXPECT_EQ (back.getHeight(), 20);
    EXPECT_EQ (back.getPixelAt (5, 5), juce::Colours::red);
}

namespace
{
// Five items: a ticked one, a plain one, a separator, a disabled one and a submenu, which the
// preview tests count and measure.
juce::PopupMenu sampleMenu()
{
    juce::PopupMenu sub;
    sub.addItem (20, "Inside");

    juce::PopupMenu menu;
    menu.addItem (1, "Steel Comb", true, true);
    menu.addItem (2, "Glass Harp");
    menu.addSeparator();
    menu.addItem (3, "Rename...", false);
    menu.addSubMenu ("Move to", sub);
    return menu;
}
} // namespace

TEST (GuiBench, MenuPreviewLaysOutItemsAsTheLookAndFeelSizesThem)
{
    QuorLookAndFeel lnf;
    qv::snapshot::PopupMenuPreview preview (sampleMenu());
    preview.setLookAndFeel (&lnf);

    ASSERT_EQ (preview.getNumItems(), 5);
    int w = 0, h = 0;
    lnf.getIdealPopupMenuItemSize ("Steel Comb", false, 0, w, h);
    // Item rows are 26 high and the separator 9, inside a 2 px margin above and below: 2 + 4 * 26
    // + 9 + 2 = 117.
    EXPECT_EQ (preview.getItemBounds (0), juce::Rectangle<int> (0, 2, preview.getWidth(), 26));
    EXPECT_EQ (preview.getItemBounds (2).getHeight(), 9);
    EXPECT_EQ (preview.getHeight(), 2 + 4 * 26 + 9 + 2);
    EXPECT_GE (preview.getWidth(), w + 4);
    preview.setLookAndFeel (nullptr);
}

// JUCE's real menu window, which needs a display (tools/run.sh runs the tests under Xvfb).
TEST (GuiBench, MenuPreviewMatchesJucesMenuWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    QuorLookAndFeel lnf;
    auto menu = sampleMenu();
    menu.setLookAndFeel (&lnf);

    auto& desktop = juce::Desktop::getInstance();
    // The menu opens asynchronously as a new desktop component, so the count taken before lets the
    // loop below pick it out as the last one added.
    const auto before = desktop.getNumComponents();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 300, 200, 1, 1 }));

    juce::Component* window = nullptr;
    // Up to 100 turns of 10 ms, about a second, for the menu window to appear.
    for (int i = 0; i < 100 && window == nullptr; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (desktop.getNumComponents() > before)
            window = desktop.getComponent (desktop.getNumComponents() - 1);
    }
    ASSERT_NE (window, nullptr);

    qv::snapshot::PopupMenuPreview preview (sampleMenu());
    preview.setLookAndFeel (&lnf);
    EXPECT_EQ (window->getWidth(), preview.getWidth());
    EXPECT_EQ (window->getHeight(), preview.getHeight());
    // The real window is opaque only when the look and feel's menu background colour is opaque.
    EXPECT_EQ (window->isOpaque(), lnf.findColour (juce::PopupMenu::backgroundColourId).isOpaque());

    qv::snapshot::saveArtefact (window->createComponentSnapshot (window->getLocalBounds(), true, 2.0f),
                                "popup-menu-juce-window-green-x2");
    qv::snapshot::saveArtefact (qv::snapshot::render (preview, 2.0f), "popup-menu-preview-green-x2");

    // Dismissal also goes through the message loop, so up to 20 turns of 10 ms wait for the
    // desktop count to drop back.
    juce::PopupMenu::dismissAllActiveMenus();
    for (int i = 0; i < 20 && desktop.getNumComponents() > before; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    preview.setLookAndFeel (nullptr);
}
