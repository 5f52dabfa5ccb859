/*
 * Tests how a ModChip tells a click from a drag. A press and release that moves less than six
 * pixels (the distance is rounded) calls onClick once. Reaching six pixels inside a
 * DragAndDropContainer starts one drag instead, with the chip's curve index as its description,
 * and no click follows. DropHost owns the chip, counts its clicks and records every drag it
 * starts. The click tests drive the chip directly with SyntheticMouse. The drag test needs a
 * desktop peer and WindowMouse.
 */
#include "ModChip.h"
#include "WindowTestKit.h"
#include "SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using qv::test::hasDisplay;
using qv::test::WindowMouse;
using qv::test::SyntheticMouse;

// The editor's part in a chip drag: the container that runs it.
struct DropHost : juce::Component, juce::DragAndDropContainer
{
    // Index 2 is the value the drag test expects back as the drag description.
    ModChip chip { 2, "CURVE 3" };
    int clicks = 0;
    // One entry per drag the container starts, so the count shows whether further movement starts
    // another.
    std::vector<juce::var> started;

    DropHost()
    {
        chip.onClick = [this] { ++clicks; };
        chip.setBounds (10, 10, 64, 21);
        addAndMakeVisible (chip);
        setSize (240, 120);
    }

    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override
    {
        started.push_back (details.description);
    }
};

} // namespace

TEST (ModChip, PressAndReleaseWithinSixPixelsIsOneClick)
{
    DropHost host;
    SyntheticMouse mouse (host.chip);
    const juce::Point<float> at (20.0f, 10.0f);

    struct Case
    {
        const char* name;
        juce::Point<float> offset;
    };

    // Distances are rounded: 5.4 is 5, under the threshold.
    const Case cases[] { { "still", {} }, { "5 px right", { 5.0f, 0.0f } }, { "5.4 px on the diagonal", { 3.8f, 3.8f } },
                         { "5 px up", { 0.0f, -5.0f } } };

    for (const auto& c : cases)
    {
        // The host is shared across cases, so the count is reset for each one.
        host.clicks = 0;
        mouse.press (at);
        // The halfway step makes the gesture pass through a drag event before it reaches its final
        // offset.
        mouse.drag (at + c.offset * 0.5f);
        mouse.drag (at + c.offset);
        mouse.release (at + c.offset);
        EXPECT_EQ (host.clicks, 1) << c.name;
        EXPECT_FALSE (host.chip.dragStarted) << c.name;
        EXPECT_FALSE (host.isDragAndDropActive()) << c.name;
    }

    // Without a click handler a click does nothing.
    host.chip.onClick = nullptr;
    // There is nothing to count here; the check is only that the click returns.
    mouse.click (at);
}

TEST (ModChip, WithoutADragContainerADragIsStillAClick)
{
    // The chip has no DragAndDropContainer above it, so even a 30 px move cannot start a drag and
    // ends as a click.
    ModChip chip (0, "CURVE 1");
    chip.setSize (64, 21);
    int clicks = 0;
    chip.onClick = [&clicks] { ++clicks; };
    SyntheticMouse mouse (chip);

    mouse.press ({ 10.0f, 10.0f });
    mouse.drag ({ 40.0f, 10.0f });
    mouse.release ({ 40.0f, 10.0f });
    EXPECT_FALSE (chip.dragStarted);
    EXPECT_EQ (clicks, 1);
}

TEST (ModChip, SixPixelDragStartsOneDragOfTheCurveIndexAndNoClick)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    struct Case
    {
        const char* name;
        juce::Point<float> threshold; // where the drag starts
    };

    // 5.66 px on the diagonal rounds to 6.
    const Case cases[] { { "6 px right", { 6.0f, 0.0f } }, { "6 px up", { 0.0f, -6.0f } },
                         { "5.66 px on the diagonal", { 4.0f, 4.0f } } };

    for (const auto& c : cases)
    {
        DropHost host;
        // The drag needs a real peer, so each case puts a fresh host on the desktop.
        host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        host.setVisible (true);
        auto* peer = host.getPeer();
        ASSERT_NE (peer, nullptr);

        WindowMouse mouse { *peer };
        const juce::Point<float> at (30.0f, 20.0f);
        mouse.move (at);
        mouse.press (at);
        // 3 px is under the threshold, so no drag may have started yet.
        mouse.drag (at + juce::Point<float> (3.0f, 0.0f));
        EXPECT_TRUE (host.started.empty()) << c.name << ": started under the threshold";

        mouse.drag (at + c.threshold);
        ASSERT_EQ (host.started.size(), 1u) << c.name;
        EXPECT_TRUE (host.started[0].isInt()) << c.name;
        EXPECT_EQ ((int) host.started[0], 2) << c.name << ": the description is the curve index";
        EXPECT_TRUE (host.isDragAndDropActive());
        EXPECT_TRUE (host.chip.dragStarted);

        // Further movement while the drag runs starts nothing new.
        mouse.drag (at + juce::Point<float> (40.0f, 30.0f));
        mouse.drag (at + juce::Point<float> (80.0f, 50.0f));
        EXPECT_EQ (host.started.size(), 1u) << c.name;

        mouse.release (at + juce::Point<float> (80.0f, 50.0f));
        EXPECT_EQ (host.clicks, 0) << c.name << ": a drag is not a click";

        // The next press starts afresh: a plain click counts again.
        mouse.move (at);
        mouse.press (at);
        mouse.release (at);
        EXPECT_EQ (host.clicks, 1) << c.name;
        EXPECT_FALSE (host.chip.dragStarted);

        // Taken off the desktop before the host goes out of scope at the end of the iteration.
        host.removeFromDesktop();
    }
}
