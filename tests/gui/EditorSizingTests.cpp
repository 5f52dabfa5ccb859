// The window's sizing rules as a table. Every expected value below is worked out by hand from
// the rules (maximum scale = the smallest of (display height - 144) / 876, (display width - 64)
// / fitted width and 2; minimum scale = the smaller of that and 0.45), not by running the code.
#include "EditorSizing.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using Sizing = qv::EditorSizing;

struct Case
{
    const char* what;
    int displayWidth, displayHeight;
    float scale, progress;
    bool open, moving;
    // Expected:
    float outScale;
    int width, height;
    bool constrain;
    int minW, minH, maxW, maxH;
};

constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// 911 / 876 = 1.0399543; 656 / 876 = 0.7488584; 256 / 876 = 0.2922374; 1271 / 876 = 1.4509132;
// 1136 / 1460 = 0.7780822; 1 / 876 = 0.0011416.
const Case cases[] {
    // 1920 x 1055: max 1.0399543 (height), min 0.45. 980 x 0.75 = 735, 876 x 0.75 = 657;
    // limits 441 (980 x 0.45 = 441), 394 (394.2), 1019 (1019.155), 911.
    { "saved 0.75 on 1920 x 1055", 1920, 1055, 0.75f, 0.0f, false, false, 0.75f, 735, 657, true, 441, 394, 1019, 911 },
    // No display: 1280 x 800. max 0.7488584, so 0.75 is lowered: 980 x 0.7488584 = 733.88 -> 734,
    // 876 x 0.7488584 = 656. The largest window rounds the same way: 734 x 656, not 733.
    { "no display, 1280 x 800", 1280, 800, 0.75f, 0.0f, false, false, 0.7488584f, 734, 656, true, 441, 394, 734, 656 },
    // 2560 x 1415: max 1.4509132. 980 x 0.7 = 686, 876 x 0.7 = 613.2 -> 613; max 1421.9 -> 1422, 1271.
    { "saved 0.7 on a large display", 2560, 1415, 0.7f, 0.0f, false, false, 0.7f, 686, 613, true, 441, 394, 1422, 1271 },
    { "saved 0.2 is raised to 0.45", 2560, 1415, 0.2f, 0.0f, false, false, 0.45f, 441, 394, true, 441, 394, 1422, 1271 },
    { "saved -3 is raised to 0.45", 2560, 1415, -3.0f, 0.0f, false, false, 0.45f, 441, 394, true, 441, 394, 1422, 1271 },
    { "saved NaN counts as 0.75", 1920, 1055, nan, 0.0f, false, false, 0.75f, 735, 657, true, 441, 394, 1019, 911 },
    { "saved infinity counts as 0.75", 1920, 1055, inf, 0.0f, false, false, 0.75f, 735, 657, true, 441, 394, 1019, 911 },
    // 8000 x 5000: (5000 - 144) / 876 = 5.54 and 7936 / 980 = 8.1, so 2 holds: 1960 x 1752.
    { "saved 5 stops at 2", 8000, 5000, 5.0f, 0.0f, false, false, 2.0f, 1960, 1752, true, 441, 394, 1960, 1752 },
    // A display 400 high: max 0.2922374, below 0.45, so the minimum follows it down:
    // 980 x 0.2922374 = 286.39 -> 286, 876 x 0.2922374 = 256.
    { "a display 400 high", 1280, 400, 0.75f, 0.0f, false, false, 0.2922374f, 286, 256, true, 286, 256, 286, 256 },
    // 100 x 100 is taken as 145 x 100 for the height: 1 / 876. 980 / 876 = 1.12 -> 1, 1 -> 1;
    // limits below 2 become 1.
    { "a display smaller than the margins", 100, 100, 0.75f, 0.0f, false, false, 0.0011416f, 1, 1, true, 1, 1, 1, 1 },
    // Drawer open: W = 1460, aspect 1460 : 876. 1460 x 0.75 = 1095; limits 657 (1460 x 0.45),
    // 394, 1518 (1460 x 1.0399543 = 1518.33), 911.
    { "drawer open on 1920 x 1055", 1920, 1055, 0.75f, 1.0f, true, false, 0.75f, 1095, 657, true, 657, 394, 1518, 911 },
    // Opening, before the slide: W is still 980 but the scale leaves room for 1460:
    // 1280 x 800 gives min (0.7488584, 1216 / 1460 = 0.8328767) = 0.7488584.
    { "drawer opening on 1280 x 800", 1280, 800, 0.75f, 0.0f, true, false, 0.7488584f, 734, 656, true, 441, 394, 734, 656 },
    // 1200 x 1000: (1000 - 144) / 876 = 0.977 but 1136 / 1460 = 0.7780822 for the open drawer:
    // 980 x 0.7780822 = 762.52 -> 763, 876 x 0.7780822 = 681.6 -> 682.
    { "drawer opening on a narrow display", 1200, 1000, 0.9f, 0.0f, true, false, 0.7780822f, 763, 682, true, 441, 394, 763, 682 },
    // Mid-slide: progress 0.5 gives smoothstep 0.5, W = 980 + 240 = 1220. The scale is not
    // clamped and the constrainer is left alone: 1220 x 0.8 = 976, 876 x 0.8 = 700.8 -> 701.
    { "mid-slide keeps its scale", 1280, 800, 0.8f, 0.5f, true, true, 0.8f, 976, 701, false, 0, 0, 0, 0 },
    // Progress 0.25: smoothstep 0.15625, 480 x 0.15625 = 75, W = 1055: 1055 x 0.75 = 791.25 -> 791.
    { "a quarter into the slide", 1920, 1055, 0.75f, 0.25f, true, true, 0.75f, 791, 657, false, 0, 0, 0, 0 },
};
} // namespace

TEST (EditorSizing, TableOfDisplaysScalesAndDrawerStates)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Sizing::Request r;
        r.displayWidth = c.displayWidth;
        r.displayHeight = c.displayHeight;
        r.scale = c.scale;
        r.drawerProgress = c.progress;
        r.drawerOpen = c.open;
        r.drawerMoving = c.moving;

        const auto out = Sizing::size (r);
        EXPECT_NEAR (out.scale, c.outScale, 1.0e-6f);
        EXPECT_EQ (out.width, c.width);
        EXPECT_EQ (out.height, c.height);
        EXPECT_EQ (out.constrain, c.constrain);

        if (c.constrain)
        {
            EXPECT_EQ (out.minWidth, c.minW);
            EXPECT_EQ (out.minHeight, c.minH);
            EXPECT_EQ (out.maxWidth, c.maxW);
            EXPECT_EQ (out.maxHeight, c.maxH);
            EXPECT_DOUBLE_EQ (out.aspect, (double) (c.open && c.progress >= 1.0f ? 1460 : 980) / 876.0);
            // The window always lies within its own limits.
            EXPECT_LE (out.width, out.maxWidth);
            EXPECT_LE (out.height, out.maxHeight);
            EXPECT_GE (out.width, out.minWidth);
            EXPECT_GE (out.height, out.minHeight);
        }
    }
}

// Within the limits whatever the display and the saved scale: the one-pixel overshoot came from
// the largest scale on displays whose size does not divide evenly.
TEST (EditorSizing, WindowNeverLeavesItsLimits)
{
    for (int h = 145; h <= 2200; h += 7)
    {
        for (const auto w : { 65, 640, 1001, 1280, 1913, 3840 })
        {
            for (const auto open : { false, true })
            {
                Sizing::Request r;
                r.displayWidth = w;
                r.displayHeight = h;
                r.scale = 10.0f;
                r.drawerOpen = open;
                r.drawerProgress = open ? 1.0f : 0.0f;
                const auto out = Sizing::size (r);
                ASSERT_LE (out.width, out.maxWidth) << w << " x " << h;
                ASSERT_LE (out.height, out.maxHeight) << w << " x " << h;
            }
        }
    }
}

TEST (EditorSizing, ScaleOfAWindowAndTheLogicalWidth)
{
    EXPECT_EQ (Sizing::logicalWidthAt (0.0f), 980);
    EXPECT_EQ (Sizing::logicalWidthAt (1.0f), 1460);
    EXPECT_EQ (Sizing::logicalWidthAt (0.5f), 1220);
    EXPECT_EQ (Sizing::logicalWidthAt (-2.0f), 980);
    EXPECT_EQ (Sizing::logicalWidthAt (7.0f), 1460);

    EXPECT_NEAR (*Sizing::scaleForWindow (735, 657, 0.0f), 0.75f, 1.0e-6f);
    // 613 / 876 = 0.6997717 is smaller than 686 / 980 = 0.7.
    EXPECT_NEAR (*Sizing::scaleForWindow (686, 613, 0.0f), 0.6997717f, 1.0e-6f);
    EXPECT_NEAR (*Sizing::scaleForWindow (1095, 657, 1.0f), 0.75f, 1.0e-6f);
    // A tall window: 500 / 980.
    EXPECT_NEAR (*Sizing::scaleForWindow (500, 1000, 0.0f), 0.5102041f, 1.0e-6f);
    EXPECT_FALSE (Sizing::scaleForWindow (0, 0, 0.0f).has_value());
    EXPECT_FALSE (Sizing::scaleForWindow (0, 500, 0.0f).has_value());
    EXPECT_FALSE (Sizing::scaleForWindow (500, -1, 0.0f).has_value());
}

// Room on the screen, from where the window stands. A standalone's window: the editor at
// (596, 303), a title bar and a notice of 60 above it and a border of 4 around it, on a work
// area of 1920 x 1200.
TEST (EditorSizing, RoomAndPlaceOnTheScreen)
{
    const Sizing::Place standalone { { 596, 303, 735, 657 }, { 60, 4, 4, 4 }, { 0, 0, 1920, 1200 } };

    // Growing right and down: to 1920 - 4 - 596 and 1200 - 4 - 303; left and up: to the area's
    // left and top less the window's own edges there.
    EXPECT_EQ (Sizing::room (standalone, false, false), juce::Point<int> (1320, 893));
    EXPECT_EQ (Sizing::room (standalone, true, true), juce::Point<int> (596 + 735 - 4, 303 + 657 - 60));

    struct Case
    {
        const char* what;
        Sizing::Place place;
        juce::Point<int> size, topLeft;
    };
    const Case cases[] {
        { "fits where it stands", standalone, { 1095, 657 }, { 596, 303 } },
        // 1920 - 4 - 1095 = 821.
        { "near the right edge", { { 1176, 303, 735, 657 }, { 60, 4, 4, 4 }, { 0, 0, 1920, 1200 } }, { 1095, 657 }, { 821, 303 } },
        // 1200 - 4 - 876 = 320.
        { "near the bottom", { { 596, 700, 735, 657 }, { 60, 4, 4, 4 }, { 0, 0, 1920, 1200 } }, { 980, 876 }, { 596, 320 } },
        // Too wide for the area: the left edge stays on it.
        { "wider than the area", standalone, { 2000, 600 }, { 4, 303 } },
        { "left of and above the area", { { -50, 10, 735, 657 }, { 60, 4, 4, 4 }, { 0, 25, 1920, 1175 } }, { 735, 657 }, { 4, 85 } },
        // A second display to the right: the area's own edges count.
        { "on a second display", { { 3700, 100, 735, 657 }, { 0, 0, 0, 0 }, { 1920, 0, 1920, 1080 } }, { 1095, 657 }, { 2745, 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (Sizing::keptInside (c.place, c.size), c.topLeft);
    }
}

// A window that stands well inside its display takes no larger a scale than its room allows; a
// room too small to count (a window mostly off its display) leaves the display's limit.
TEST (EditorSizing, TheRoomFromWhereTheWindowStandsLimitsTheScale)
{
    struct Case
    {
        const char* what;
        juce::Point<int> room;
        bool open;
        float outScale;
        int maxW, maxH;
    };
    // On 1920 x 1200 alone: max min ((1200 - 144) / 876, 1856 / 980, 2) = 1.2054795.
    const Case cases[] {
        { "room enough", { 1320, 1100 }, false, 1.0f, 1181, 1056 },
        // 893 / 876 = 1.0194064: 980 x 1.0194 = 999.02 -> 999.
        { "the room below limits", { 1320, 893 }, false, 1.0f, 999, 893 },
        // 700 / 876 = 0.7990868 below the scale asked for.
        { "a scale that does not fit comes down", { 1320, 700 }, false, 0.7990868f, 783, 700 },
        // With the drawer: 743 / 1460 = 0.5089041.
        { "the open drawer in the room to the right", { 743, 900 }, true, 0.5089041f, 743, 446 },
        { "too little room to count", { 300, 200 }, false, 1.0f, 1181, 1056 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Sizing::Request r;
        r.displayWidth = 1920;
        r.displayHeight = 1200;
        r.scale = 1.0f;
        r.drawerOpen = c.open;
        r.drawerProgress = c.open ? 1.0f : 0.0f;
        r.room = c.room;
        const auto out = Sizing::size (r);
        EXPECT_NEAR (out.scale, c.outScale, 1.0e-6f);
        EXPECT_EQ (out.maxWidth, c.maxW);
        EXPECT_EQ (out.maxHeight, c.maxH);
        EXPECT_LE (out.width, out.maxWidth);
        EXPECT_LE (out.height, out.maxHeight);

        // The largest window the display allows, whatever the room: 1.2054795 x 980 = 1181.4,
        // x 1460 = 1760.0, x 876 = 1056.0. The resize corner takes the room anew where the window
        // stands when it is dragged, up to this.
        EXPECT_EQ (out.largestWidth, c.open ? 1760 : 1181);
        EXPECT_EQ (out.largestHeight, 1056);
    }
}
