#pragma once

#include <JuceHeader.h>

#include "BrandArtwork.h"
#include "ClickFocus.h"
#include "CrtPushThroughGL.h"
#include "DiceButton.h"
#include "EditorSizing.h"
#include "HistoryButton.h"
#include "ImageReduction.h"
#include "ImpulseList.h"
#include "PaletteStage.h"
#include "ModDest.h"
#include "PanelButtons.h"
#include "PanelShield.h"
#include "Panels.h"
#include "PresetBrowser.h"
#include "PresetManager.h"
#include "QuorLookAndFeel.h"
#include "RefreshFeeds.h"
#include "ResonatorField.h"
#include "ResponseDisplay.h"
#include "RippleRefractionGL.h"
#include "RollPulse.h"
#include "SweepLights.h"
#include "VerticalTabButton.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QuorvelAudioProcessor;
class CurveComponent;
class ModChip;
class ModRing;

namespace qv
{
struct Curve;
}

// The plug-in's window: one 980 x 876 canvas scaled as a whole, a matrix drawer that slides out
// to its right, the curve editor and preset browser overlays, and a help bubble.
//
// One class, its implementation split over editor/ by concern:
//   EditorShell.cpp         construction, the control set-up, teardown, createEditor
//   EditorLayout.cpp        sizing (applyEditorSize), the layout (resized), the roll lists
//   EditorKnobs.cpp         addKnob and the modulation ring callbacks
//   EditorRefresh.cpp       the 16 ms refresh timer, readouts, section enablement
//   EditorHelp.cpp          help mode
//   EditorMatrix.cpp        ring menu, chip drag and drop, matrix rows
//   EditorDrawer.cpp        the drawer slide
//   EditorPresets.cpp       preset bar and browser hookup
//   EditorDice.cpp          dice, patch history, knob glide
//   EditorRollWave.cpp      the wave callbacks of the roll effects
//   EditorCurves.cpp        curve section and curve editor overlay
//   EditorCurveDialogs.cpp  curve-shape save and load
//   EditorImpulse.cpp       impulse-response section
//   EditorPaint.cpp         panel painting, envelope meter
//   EditorAlert.cpp         alert palette switch
//   EditorShared.h          small helpers these files share
//
// Members are declared, and so built and destroyed, in a fixed order: the order below is part of
// the design (the browser before the manager it refers to goes, the knobs after every control
// that points to them, each attachment before the control it binds). Everything is public: the
// host only sees an AudioProcessorEditor, and the tests reach into the parts they check.
//
// Message thread only. "uiScale" and "alert" are read and written through the processor's
// getStateProperty and setStateProperty, since a host may restore the state on its own thread.
class QuorvelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::DragAndDropContainer,
                                    public juce::Timer
{
public:
    explicit QuorvelAudioProcessorEditor (QuorvelAudioProcessor& p);
    ~QuorvelAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    //==============================================================================
    // The 980 x 876 logical canvas that holds almost every control; it paints through the
    // editor's paintContent and takes curve chips dropped on knobs.
    struct Content : public juce::Component,
                     public juce::DragAndDropTarget
    {
        explicit Content (QuorvelAudioProcessorEditor& e);
        ~Content() override;

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;
        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails& details) override;
        void itemDragExit (const SourceDetails& details) override;
        void itemDragMove (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;

        QuorvelAudioProcessorEditor& owner;
    };

    // The envelope level bar of the master panel, fed by the refresh timer.
    struct EnvMeter : public juce::Component
    {
        ~EnvMeter() override;
        void paint (juce::Graphics& g) override;

        bool active = false;
        float level = 1.0f;
    };

    // The drawer slide's 16 ms timer.
    struct DrawerAnim : public juce::Timer
    {
        void timerCallback() override;

        std::function<void()> tick;
    };

    // The window's tooltips, none while help mode explains what is under the mouse.
    struct Tooltips : juce::TooltipWindow
    {
        Tooltips (juce::Component* parent, const bool& helpShowing) : juce::TooltipWindow (parent), inHelpMode (helpShowing) {}

        juce::String getTipFor (juce::Component& c) override { return inHelpMode ? juce::String() : juce::TooltipWindow::getTipFor (c); }

        const bool& inHelpMode;
    };

    // A button that draws nothing: the click area over the brand mark.
    struct InvisibleButton : public juce::Button
    {
        explicit InvisibleButton (const juce::String& name);
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

    // One rotary control: its slider, value readout, attachment, caption, parameter, modulation
    // destination, layout rectangles and, for a destination, its ring. Made by addKnob.
    struct Knob
    {
        Knob();
        ~Knob();

        juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
        juce::Label valueLabel;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::String label;
        juce::String paramID;
        qv::ModDest dest = qv::ModDest::None;
        juce::Rectangle<int> knobBounds;
        juce::Rectangle<int> captionBounds;
        std::unique_ptr<ModRing> ring;

        JUCE_DECLARE_NON_COPYABLE (Knob)
    };

    // One row of the modulation matrix in the drawer.
    struct MatrixRow
    {
        juce::ComboBox source;
        juce::ComboBox destination;
        juce::Slider amount { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
        juce::TextButton bypass { "M" };
        juce::TextButton clear { "X" };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> sourceAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> destinationAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> amountAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    };

    // The controls of one curve in the modulators panel.
    struct CurveUI
    {
        CurveUI();
        ~CurveUI();

        std::unique_ptr<CurveComponent> view;
        std::unique_ptr<ModChip> chip;
        Knob* rate = nullptr;
        Knob* div = nullptr;
        Knob* depth = nullptr;
        Knob* loop = nullptr;
        Knob* polar = nullptr;
        Knob* trig = nullptr;
        juce::TextButton edit { "EDIT" };
        juce::TextButton mute { "MUTE" };
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;

        JUCE_DECLARE_NON_COPYABLE (CurveUI)
    };

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    //==============================================================================
    // Construction and layout (EditorShell.cpp, EditorLayout.cpp, EditorKnobs.cpp).
    Knob* addKnob (const juce::String& paramID, const juce::String& label, qv::ModDest dest);
    void buildPresetBar();
    void buildModulators();
    void buildMatrix();
    void applyEditorSize();
    void layoutContent();
    void rebuildSweepList();
    // The drawer panel's transform for the current scale and slide.
    void placeMatrixOverlay();

    // "uiScale" and "alert" as the state holds them, through the state lock.
    float storedScale() const;
    void storeScale (float scale);
    bool storedAlert() const;
    void storeAlert (bool on);
    // The palette, blend and brand morph set from "alert" without animation (the constructor).
    void restoreAlertPalette();

    // Refresh and section enablement (EditorRefresh.cpp).
    void updateFilterEnablement();
    void updateEnvEnablement();
    void filterClicked();
    void envClicked();

    // Help (EditorHelp.cpp). The refresh timer calls updateHelpUnderMouse on every other tick;
    // it does nothing while help mode is off. updateHelpAt is the same step for a pointer at a
    // point of the editor (window pixels), so tests need no real mouse.
    void updateHelpUnderMouse();
    void helpClicked();
    void updateHelpAt (juce::Point<float> editorPoint);
    juce::String helpTextAt (juce::Point<float> editorPoint);

    // Ring menu, drag and drop, matrix rows (EditorMatrix.cpp).
    void showRingMenu (qv::ModDest dest, juce::Component* ring);
    // The ring menu of dest as the matrix stands now; empty when no row with a source drives dest.
    juce::PopupMenu buildRingMenu (qv::ModDest dest);
    // What choosing item id of dest's ring menu does (0: dismissed, nothing).
    void ringMenuChosen (qv::ModDest dest, int id);
    // The destination knob whose drop zone holds a point of the canvas, null when none.
    Knob* dropTargetAt (juce::Point<int> position) const;
    void refreshMatrixRows();
    void clearMatrixRow (int row);

    // Drawer (EditorDrawer.cpp).
    void setDrawerOpen (bool open);
    void drawerStep();
    void drawerDoneClicked();
    // The pictures of the slide are taken at the window's scale times the display's density (at
    // most 3), so they hold the window's own pixels.
    float drawerSnapshotScale() const;
    // Whether the window around the editor is the program's own (the Standalone): it may be moved.
    bool ownsWindow() const;
    // Moves the program's own window as little as needed for an editor of that size to fit, whole,
    // in the work area of its display.
    void keepWindowOnScreen (juce::Point<int> editorSize);
    // The resize corner in front of every overlay, the browser's shield included.
    void keepResizeCornerInFront();
    // The resize grip's lines shrink with the window (QuorLookAndFeel::cornerGripSize).
    void sizeResizeGrip();

    // Presets (EditorPresets.cpp).
    void rebuildPresetMenu();
    void selectPresetInBox();
    void afterPresetLoad();
    void showSaveAsDialog();
    void presetBoxChanged();
    void stepPreset (int delta);
    void saveClicked();
    void browseClicked();
    void browserClosedAnimated();
    void browserClosed();
    void browserPicked (const juce::String& id);
    // The preset bar's own loads end here: the views follow, and the box names the loaded preset
    // (or, when nothing loaded, what the state still is).
    void finishPresetLoad (bool loaded, bool selectInBox);
    // The items follow the manager's list after a rescan, the box keeps what it showed.
    void refreshPresetBox();
    // A text in the box that ticks no item: a roll's, or what stands for no stored preset.
    void showDetachedInBox (const juce::String& text);
    // The box follows a user preset deleted outside the window (the refresh timer's look).
    void followDeletedPreset();
    // The box after anything but the user's own pick: the current preset, or the roll's text while
    // the processor says the state is a roll's.
    void showPresetInBox();
    // Whether the state is still the current preset's (not rolled, stepped to a roll's entry of the
    // history or restored by the host since it was loaded or saved): only then does SAVE overwrite it.
    bool stateIsCurrentPreset() const;
    // Whether the state is a roll's or a roll's history entry: no preset's, whatever "presetName" says.
    bool stateIsRolled() const;
    // One line in a box of the kind SAVE AS shows, telling of a failure that would look like success.
    void showNotice (const juce::String& title, const juce::String& message);
    void showPresetUnreadable (const juce::String& id);
    void showSaveAsDialogWith (const juce::String& initialText);
    void showReplacePresetDialog (const juce::String& name);
    void showPresetSaveFailed (const juce::String& name, bool offerAgain);
    void savePresetAs (const juce::String& name);
    // Every preset dialog and message goes through these: it takes saveAsWindow's place, and only
    // the window still held there gets its answer acted on.
    void openPresetDialog (std::unique_ptr<juce::AlertWindow> window,
                           std::function<void (juce::AlertWindow&, int)> onAnswer);
    void presetDialogAnswered (int dialogId, int result);
    // A whole-state replacement the editor did not make (a host's restore): on an even tick the
    // editor follows it as after a load, unless a curve view is being dragged.
    void followStateReplacement();
    bool curveViewDragged() const;

    // Dice and history (EditorDice.cpp).
    void diceClicked();
    void undoClicked();
    void redoClicked();
    void syncAfterPatchChange (const juce::String& presetBoxText);
    void knobGlide (int index, float arrival);

    // The roll's wave, as the pulses, the software lens and the sweep lights ask for it
    // (EditorRollWave.cpp).
    void rollPulseRepaint (juce::Rectangle<int> area);
    float waveShift (float r) const;
    float waveSlope (float r) const;
    juce::AffineTransform waveRingTransform (float r, juce::Point<float> centre) const;
    bool waveRunning() const;
    float waveGlowAt (juce::Point<float> point) const;
    float waveArrivalAt (juce::Point<float> point) const;

    // Curves (EditorCurves.cpp, EditorCurveDialogs.cpp).
    void selectCurve (int index);
    void openCurveEditor (int curveIndex);
    void curveViewEdited (int curveIndex, const qv::Curve& curve);
    void bigCurveEdited (const qv::Curve& curve);
    void interpChanged();
    void curveDoneClicked();
    // The five small views and, while the overlay is open, the big view and the interpolation box
    // take the processor's curves again (after a preset load, a roll or a history step).
    void refreshCurveViews();
    void showSaveCurveDialog (int curveIndex);
    void showLoadCurveMenu (int curveIndex, juce::Component& target);
    // The load menu's answer: id 2 shows the folder, 100 + i reads files[i] into curve curveIndex.
    void loadCurveMenuChosen (int curveIndex, const juce::File& folder, const juce::Array<juce::File>& files, int id);
    // Reads one shape file into a curve, or tells the user it could not.
    void loadCurveShape (int curveIndex, const juce::File& file, const juce::File& folder);
    // The save dialog's answer; a dialog that is no longer the open one is ignored.
    void curveSaveDialogClosed (juce::AlertWindow* dialog, int curveIndex, int result);
    // Writes the curve's shape under name (trimmed), or tells the user it could not.
    void writeCurveShape (int curveIndex, const juce::String& name);

    // Impulse responses (EditorImpulse.cpp).
    void rebuildIrList();
    void updateIrEnablement();
    void chooseImpulseResponse();
    void irToggleClicked();
    void irBoxChanged();
    void stepIr (int delta);
    // LOAD's answer: a file loads and the list is rebuilt; the empty File (cancelled) does nothing.
    void irFileChosen (const juce::File& file);

    // Painting and the alert switch (EditorPaint.cpp, EditorAlert.cpp).
    void paintContent (juce::Graphics& g);
    void paintPanelFurniture (juce::Graphics& g);
    void drawPanelBackdrop (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float opacity,
                            float focusX, float focusY);
    void logoClicked();
    // The alert blend brought up to date at nowMs and the wordmark area repainted (the refresh
    // timer's step too).
    void stepAlertBlend (double nowMs);

    //==============================================================================
    // Members, in the order they are built.
    juce::Image backdropCache;
    juce::Image furnitureCache;
    juce::String backdropCacheKey;
    // The wordmark and the label logo as drawn at the caches' density (made on first use after
    // each rebuild): drawing them from their large source pictures costs milliseconds a paint.
    std::array<juce::Image, 2> wordmarkCache;
    // The furniture laid over the backdrop once (opaque, made on first use after each rebuild): while
    // no roll pulse runs between the two, a repaint copies one layer instead of copying and blending two.
    juce::Image flatCache;
    int selectedCurve = 0;
    int sectionMask = -1;
    DrawerAnim drawerAnim;
    DrawerSlideFrame drawerFrame;
    float drawerProgress = 0.0f;
    bool drawerOpen = false;
    bool drawerMoving = false;
    double drawerLastMs = 0.0;

    QuorvelAudioProcessor& audioProcessor;

    QuorLookAndFeel lnf;
    Content content { *this };
    qv::EditorSizing::Constrainer constrainer { *this };
    float uiScale = 1.0f;
    // The size the editor last gave its window itself; any other is the user's or the host's.
    juce::Point<int> ownSize;
    juce::Rectangle<int> lastDisplayArea;
    int displayStableTicks = 0;
    int displayCheckTicks = 0;
    ResponseDisplay responseDisplay;

    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<Knob*> sweepKnobs;
    std::vector<float> rollStartPositions;

    Knob* cutoffKnob = nullptr;
    Knob* resKnob = nullptr;
    Knob* dampKnob = nullptr;
    Knob* driveKnob = nullptr;
    Knob* spreadKnob = nullptr;
    Knob* mixKnob = nullptr;
    Knob* outputKnob = nullptr;
    Knob* fltFreqKnob = nullptr;
    Knob* fltResKnob = nullptr;
    Knob* fltMixKnob = nullptr;
    juce::TextButton filterButton { "FILTER" };
    std::unique_ptr<ButtonAttachment> filterAttachment;
    juce::ComboBox filterTypeBox;
    std::unique_ptr<ComboBoxAttachment> filterTypeAttachment;
    bool filterSectionEnabled = true;

    Knob* envThreshKnob = nullptr;
    Knob* envAttackKnob = nullptr;
    Knob* envDecayKnob = nullptr;
    Knob* envSustainKnob = nullptr;
    Knob* envReleaseKnob = nullptr;
    Knob* envDepthKnob = nullptr;
    juce::TextButton envButton { "ENVELOPE" };
    juce::TextButton retrigButton { "RETRIG" };
    std::unique_ptr<ButtonAttachment> envAttachment;
    std::unique_ptr<ButtonAttachment> retrigAttachment;
    bool envSectionEnabled = true;
    EnvMeter envMeter;

    Knob* irMixKnob = nullptr;
    Knob* irPreKnob = nullptr;
    Knob* irWidthKnob = nullptr;
    juce::TextButton irOnButton { "IR" };
    juce::TextButton irLoadButton { "LOAD" };
    std::unique_ptr<ButtonAttachment> irOnAttachment;
    std::unique_ptr<juce::FileChooser> irChooser;
    bool irEnabledShown = true;
    juce::ComboBox irBox;
    juce::TextButton irPrevButton { "<" };
    juce::TextButton irNextButton { ">" };
    juce::StringArray irRefs;
    juce::String shownIrRef;
    // When set, LOAD hands its request to this instead of opening a dialog, and the answer comes
    // back through picked (tests answer in place of the user).
    std::function<void (const qv::ImpulseList::ChooserRequest& request,
                        std::function<void (const juce::File& picked)> picked)>
        irChooserHook;

    juce::TextButton keyButton { "KEY" };
    std::unique_ptr<ButtonAttachment> keyAttachment;
    juce::TextButton clipButton { "SOFT CLIP" };
    std::unique_ptr<ButtonAttachment> clipAttachment;
    juce::Label clipReadout;
    juce::TextButton autoLevelButton { "AUTO LEVEL" };
    std::unique_ptr<ButtonAttachment> autoLevelAttachment;
    juce::Label autoLevelReadout;

    PresetManager presetManager;
    PresetBrowser presetBrowser { presetManager };
    CrtPushThroughGL crtOverlay;
    // While the browser shows, and while its closing transition plays, nothing behind it or in its
    // margins takes the mouse.
    qv::PanelShield browserShield { presetBrowser, crtOverlay };
    MenuButton browseButton { "BROWSE" };
    juce::ComboBox presetBox;
    juce::TextButton presetPrevButton { "<" };
    juce::TextButton presetNextButton { ">" };
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton saveAsButton { "SAVE AS" };

    DiceButton diceButton;
    std::array<RollPulse, 3> rollPulses;
    int nextRollPulse = 0;
    SweepLights sweepLights;
    RippleRefractionGL rippleOverlay;
    HistoryButton undoButton { false };
    HistoryButton redoButton { true };

    juce::TextButton helpButton { "?" };
    HelpBubble helpBubble;
    bool helpMode = false;
    juce::String helpKey;

    std::unique_ptr<juce::AlertWindow> saveAsWindow;
    std::function<void (juce::AlertWindow&, int)> presetDialogHandler;
    int presetDialogId = 0;
    // Tests answer the preset dialogs without a window or a modal loop: when set, this is called
    // in place of entering the modal state, and the test calls presetDialogAnswered.
    std::function<void (juce::AlertWindow&)> presetDialogOpened;
    // What the box shows while the state is a roll's (the processor keeps whether it is:
    // QuorvelAudioProcessor::presetStanding), also in a window opened later.
    juce::String detachedBoxText { "RANDOM" };
    std::uint32_t seenStateReplacements = 0;

    std::array<CurveUI, 5> curves;
    juce::TextButton saveShapeButton { "SAVE SHAPE" };
    juce::TextButton loadShapeButton { "LOAD SHAPE" };
    std::unique_ptr<juce::AlertWindow> curveSaveWindow;
    OverlayPanel curveOverlay;
    std::unique_ptr<CurveComponent> bigCurve;
    juce::TextButton curveDoneButton { "DONE" };
    juce::TextButton curveSaveButton { "SAVE SHAPE" };
    juce::TextButton curveLoadButton { "LOAD SHAPE" };
    juce::ComboBox interpBox;
    int editingCurve = -1;

    int tickCount = 0;
    qv::RefreshMemory refreshMemory;

    juce::Image brandWordmark, labelLogo;
    // The logos and the blend between the palettes, which the wordmark's morph follows.
    qv::BrandMorph brandMorph;
    // This window's own palette: every paint of the window runs with Phosphor's globals set to it.
    Phosphor::Palette ownPalette = Phosphor::Palette::normal();
    qv::PaletteStage editorPaletteStage { ownPalette };
    qv::PaletteStage contentPaletteStage { ownPalette };
    juce::Image masterBackground, partnerLogo, resonatorBackdrop, masterBackdrop, modulatorsBackdrop;
    // The panel art as the backdrop caches draw it, reduced from its larger stored size.
    qv::ImageReductions panelArtReductions;

    OverlayPanel matrixOverlay;
    std::array<MatrixRow, 10> matrixRows;
    ResonatorField resonatorField;
    InvisibleButton logoButton { "LOGO" };
    int barDividerX = 0, barDividerTop = 0, barDividerBottom = 0, presetCaptionX = 0;
    VerticalTabButton matrixTab { "MATRIX" };
    juce::TextButton drawerDoneButton { "DONE" };
    juce::Rectangle<int> resonatorPanel, masterPanel, modulatorsPanel;
    int filterDividerY = 0, envDividerY = 0, irDividerY = 0;
    Knob* dragHoverKnob = nullptr;
    bool dragActive = false;
    // The scale the drawer lowered on opening, given back when it closes unless the window was
    // resized while it was open (the size it had when it finished opening tells).
    std::optional<float> scaleBeforeDrawer;
    juce::Point<int> drawerOpenedSize;
    // Shows the tooltips, among them a name cut short in its box.
    Tooltips tooltips { this, helpMode };
    // Last, so it stops watching clicks before any part goes.
    qv::ClickFocus clickFocus { *this, ownsWindow() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvelAudioProcessorEditor)
};
