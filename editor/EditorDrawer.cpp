// The matrix drawer's slide: pictures of the canvas and the drawer moved against each other
// while the window widens or narrows, so nothing is laid out during the movement. A second call
// mid-slide keeps the pictures and turns back from where the drawer is.
#include "PluginEditor.h"

#include "Clock.h"
#include "EditorSizing.h"

#include <cmath>
#include <utility>

using Sizing = qv::EditorSizing;

namespace
{
constexpr float slideSeconds = 0.34f;
constexpr int slideTickMs = 16;

// How far the drawer's picture has come out, in whole window pixels, so that a picture taken at
// the window's own density is copied and not resampled: at scale 2 that is the difference between
// a frame that fits its 16 ms and one that does not.
float slideOffset (float progress, float scale)
{
    return std::round (Sizing::smoothstep (progress) * (float) Sizing::drawerWidth * scale);
}
} // namespace

float QuorvelAudioProcessorEditor::drawerSnapshotScale() const
{
    const auto* peer = getPeer();
    const auto density = peer != nullptr ? (float) peer->getPlatformScaleFactor() : 1.0f;
    // Below 1 too: a window smaller than the canvas gets pictures of its own pixels, which match
    // the window exactly and are copied rather than shrunk on every frame.
    return juce::jlimit (0.1f, 3.0f, uiScale * density);
}

bool QuorvelAudioProcessorEditor::ownsWindow() const
{
    return audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void QuorvelAudioProcessorEditor::keepWindowOnScreen (juce::Point<int> editorSize)
{
    const auto place = Sizing::placeOf (*this);

    if (! place.has_value())
        return;

    const auto shift = Sizing::keptInside (*place, editorSize) - place->editor.getPosition();

    if (auto* window = getTopLevelComponent(); ! shift.isOrigin())
        window->setTopLeftPosition (window->getPosition() + shift);
}

void QuorvelAudioProcessorEditor::setDrawerOpen (bool open)
{
    if (drawerOpen == open)
        return;

    rippleOverlay.stop();

    // The window size the drawer finished opening at; another size means the user (or the host)
    // resized the open window, and that scale is the one to keep.
    if (! open && ! drawerMoving && juce::Point<int> (getWidth(), getHeight()) != drawerOpenedSize)
        scaleBeforeDrawer.reset();

    drawerOpen = open;

    if (open)
    {
        // The scale leaves room for the open drawer on the display. The Standalone's window then
        // moves as far as needed for the open drawer to fit from where it stands; a host's window
        // is the host's to move, so there the room it has limits the scale too (applyEditorSize).
        const auto area = Sizing::displayUserArea (*this);
        const auto fit = juce::jmin ((float) (juce::jmax (area.getHeight(), 145) - Sizing::marginY) / (float) Sizing::logicalHeight,
                                     (float) (juce::jmax (area.getWidth(), 65) - Sizing::marginX) / (float) Sizing::openWidth,
                                     Sizing::largestScale);
        const auto before = uiScale;
        uiScale = juce::jmin (uiScale, fit);

        if (ownsWindow())
            keepWindowOnScreen ({ juce::roundToInt ((float) Sizing::openWidth * uiScale),
                                  juce::roundToInt ((float) Sizing::logicalHeight * uiScale) });

        // The window shrinks now, when it must, so the open drawer will fit.
        applyEditorSize();

        // A reversal mid-slide keeps the scale the first opening took away.
        if (uiScale < before && ! scaleBeforeDrawer.has_value())
            scaleBeforeDrawer = before;

        matrixOverlay.setVisible (true);
        matrixOverlay.toBack();
        refreshMatrixRows();
    }

    drawerMoving = true;
    constrainer.setFixedAspectRatio (0.0);

    if (! drawerFrame.isVisible())
    {
        const auto snapshotScale = drawerSnapshotScale();
        // The drawer paints outside this window's palette stages here.
        const qv::ScopedPhosphorPalette paletteInUse (ownPalette);
        drawerFrame.baseSnapshot = content.createComponentSnapshot (content.getLocalBounds(), true, snapshotScale);
        drawerFrame.drawerSnapshot = matrixOverlay.createComponentSnapshot (matrixOverlay.getLocalBounds(), true, snapshotScale);
        // 980 and 480 times the scale, taken from the pictures themselves: at the window's own
        // density they are then copied pixel for pixel rather than resampled.
        const auto density = snapshotScale / uiScale;
        drawerFrame.baseWidth = (float) drawerFrame.baseSnapshot.getWidth() / density;
        drawerFrame.drawerWidth = (float) drawerFrame.drawerSnapshot.getWidth() / density;
        drawerFrame.slide = slideOffset (drawerProgress, uiScale);
        drawerFrame.setBounds (getLocalBounds());
        drawerFrame.setVisible (true);
        drawerFrame.toFront (false);
    }

    drawerLastMs = qv::Clock::nowMs();
    drawerAnim.startTimer (slideTickMs);
}

void QuorvelAudioProcessorEditor::drawerStep()
{
    const auto now = qv::Clock::nowMs();
    const auto dt = (float) (now - drawerLastMs) * 0.001f;
    drawerLastMs = now;

    auto step = dt > 0.0f ? dt / slideSeconds : 0.0f;
    if (! drawerOpen)
        step = -step;

    drawerProgress = juce::jlimit (0.0f, 1.0f, drawerProgress + step);
    drawerFrame.slide = slideOffset (drawerProgress, uiScale);

    // While moving this only resizes the window; resized rescales the three layers.
    applyEditorSize();
    drawerFrame.setBounds (getLocalBounds());
    drawerFrame.repaint();

    const auto arrived = drawerOpen ? drawerProgress >= 1.0f : drawerProgress <= 0.0f;
    if (! arrived)
        return;

    drawerAnim.stopTimer();
    drawerMoving = false;

    if (! drawerOpen && scaleBeforeDrawer.has_value())
        uiScale = *std::exchange (scaleBeforeDrawer, std::nullopt);

    // Now clamped, with the aspect and limits of the new width; a full layout pass even when
    // the size stayed the same.
    applyEditorSize();
    resized();

    if (drawerOpen)
        drawerOpenedSize = { getWidth(), getHeight() };
    else
        matrixOverlay.setVisible (false);

    drawerFrame.setVisible (false);
    drawerFrame.baseSnapshot = {};
    drawerFrame.drawerSnapshot = {};
}

void QuorvelAudioProcessorEditor::drawerDoneClicked()
{
    matrixTab.setToggleState (false, juce::dontSendNotification);
    setDrawerOpen (false);
}
