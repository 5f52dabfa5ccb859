// The editor's shell: the members are built in declaration order, then the body wires every
// control in a fixed order; the teardown detaches the OpenGL overlays before anything they draw
// goes. What each callback does lives in the file of its concern.
#include "PluginEditor.h"

#include "BinaryData.h"
#include "CurveComponent.h"
#include "ModChip.h"
#include "ModRing.h"
#include "PluginProcessor.h"

#include <cmath>
#include <future>
#include <locale>
#include <optional>
#include <sstream>
#include <vector>

namespace
{
// The built-in pictures live in JUCE's image cache, keyed by where their bytes are, so editors
// share one decoded copy.
juce::int64 cacheKeyOf (const void* data)
{
    // The key is the embedded resource's address as an integer, so every editor in the process
    // that asks for the same resource finds the same cache entry.
    return (juce::int64) (juce::pointer_sized_int) data;
}

// Looks the picture up by resource name, reuses the cached decode when there is one, and otherwise
// decodes it and caches it; a name with no resource gives an empty image.
juce::Image builtInImage (const char* name)
{
    int size = 0;
    // getNamedResource writes the byte count into size; data is null for an unknown name.
    const auto* data = BinaryData::getNamedResource (name, size);
    if (data == nullptr)
        return {};

    // A hit here skips decoding entirely, which is the usual case after decodeBuiltInImages has
    // run.
    auto image = juce::ImageCache::getFromHashCode (cacheKeyOf (data));
    if (image.isNull())
    {
        // Only on a miss: the bytes are decoded here on the calling thread, then cached under the
        // same address key.
        image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        juce::ImageCache::addImageToCache (image, cacheKeyOf (data));
    }
    return image;
}

// Decodes the pictures the cache does not hold, all at once on threads of their own: the first
// window of a session, or one opened after the cache let them go, would otherwise wait for nine
// decodes in a row (a third of a second, most of it three large ones).
void decodeBuiltInImages (std::initializer_list<const char*> names)
{
    // Keeps each resource's address next to its pending decode, so the result can be cached under
    // the key builtInImage later looks up.
    struct Job
    {
        const void* data;
        std::future<juce::Image> image;
    };
    std::vector<Job> jobs;

    for (const auto* name : names)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        // Unknown names and pictures already in the cache start no thread, so a second editor
        // opened while the cache still holds them launches nothing.
        if (data != nullptr && juce::ImageCache::getFromHashCode (cacheKeyOf (data)).isNull())
            jobs.push_back ({ data, std::async (std::launch::async, [data, size]
                                                { return juce::ImageFileFormat::loadFrom (data, (size_t) size); }) });
    }

    // get() blocks until that decode ends, so the loop returns only after all of them; the wait is
    // roughly the longest decode instead of the sum, and every cache insert happens on the calling
    // thread.
    for (auto& job : jobs)
        juce::ImageCache::addImageToCache (job.image.get(), cacheKeyOf (job.data));
}

// A matrix amount as typed into its row, in the percent the row shows: "50", "50 %" and "50%" are
// 50 %, "-35" is -35 %. Anything else (no number, another unit) is no amount.
std::optional<double> typedPercent (const juce::String& text)
{
    // Leading and trailing spaces go first, so " 50 % " reads like "50 %".
    std::istringstream in (text.trim().toStdString());
    // The classic locale makes '.' the decimal point whatever the user's locale, so "12.5" is 12.5
    // and not 12.
    in.imbue (std::locale::classic());
    double percent = 0.0;
    in >> percent;
    // No leading number ("abc", "%") sets the fail bit; an infinite number is refused as well.
    if (in.fail() || ! std::isfinite (percent))
        return std::nullopt;

    std::string rest;
    // Reads everything left after the number, up to a NUL, which the trimmed text does not
    // contain.
    std::getline (in, rest, '\0');
    const auto unit = juce::String (rest).trim();
    // After trimming, "50 %" leaves "%" and "50" leaves nothing; "50 dB" leaves "dB" and is
    // refused.
    if (unit.isNotEmpty() && unit != "%")
        return std::nullopt;

    // Percent to the raw amount: "50 %" gives 0.5, "-35" gives -0.35.
    return percent / 100.0;
}

// The choice names of a parameter as the engine's layout gives them, so the boxes and the
// parameters share one table.
juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    // The cast yields null for an unknown id or a parameter that is not a choice, and the box then
    // gets no items.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (apvts.getParameter (id)))
        return choice->choices;

    return {};
}
} // namespace

//==============================================================================
QuorvelAudioProcessorEditor::Content::Content (QuorvelAudioProcessorEditor& e) : owner (e) {}
QuorvelAudioProcessorEditor::Content::~Content() = default;

QuorvelAudioProcessorEditor::EnvMeter::~EnvMeter() = default;

// The drawer animation's timer only forwards to tick, which buildMatrix sets to drawerStep; while
// tick is unset a firing does nothing.
void QuorvelAudioProcessorEditor::DrawerAnim::timerCallback()
{
    if (tick)
        tick();
}

QuorvelAudioProcessorEditor::InvisibleButton::InvisibleButton (const juce::String& name) : juce::Button (name) {}

QuorvelAudioProcessorEditor::Knob::Knob() = default;
QuorvelAudioProcessorEditor::Knob::~Knob() = default;

QuorvelAudioProcessorEditor::CurveUI::CurveUI() = default;
QuorvelAudioProcessorEditor::CurveUI::~CurveUI() = default;

//==============================================================================
juce::AudioProcessorEditor* QuorvelAudioProcessor::createEditor()
{
    // By JUCE's convention the caller of createEditor owns and deletes the editor returned here.
    return new QuorvelAudioProcessorEditor (*this);
}

//==============================================================================
QuorvelAudioProcessorEditor::QuorvelAudioProcessorEditor (QuorvelAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      presetManager (p.apvts)
{
    auto& apvts = audioProcessor.apvts;

    // Set before any child is added, so each control picks it up from the start; the destructor
    // clears it again.
    setLookAndFeel (&lnf);

    // The artwork, decoded once by the image cache and shared between editors.
    decodeBuiltInImages ({ "KIRUfullblk01_png", "fenwix_logo_png", "master_bg_png", "tolma_logo_png", "KIRUtrs_png",
                           "bg_resonator_png", "bg_master_png", "bg_modulators_png", "matrix_bg_png" });
    // The two wordmarks are the endpoints of the brand morph, each with the ink colour sampled
    // from its own picture.
    brandWordmark = qv::wordmarkContent (builtInImage ("KIRUfullblk01_png"));
    labelLogo = qv::wordmarkContent (builtInImage ("fenwix_logo_png"));
    brandMorph.fromImage = brandWordmark;
    brandMorph.toImage = labelLogo;
    brandMorph.fromInk = qv::BrandMorph::sampleInk (brandWordmark);
    brandMorph.toInk = qv::BrandMorph::sampleInk (labelLogo);
    masterBackground = builtInImage ("master_bg_png");
    partnerLogo = builtInImage ("tolma_logo_png");
    // The dice's mark is set after construction, so the button is repainted to show it.
    diceButton.setMark (builtInImage ("KIRUtrs_png"));
    diceButton.repaint();
    resonatorBackdrop = builtInImage ("bg_resonator_png");
    masterBackdrop = builtInImage ("bg_master_png");
    modulatorsBackdrop = builtInImage ("bg_modulators_png");

    addAndMakeVisible (content);
    // The editor declares itself opaque, so JUCE draws nothing behind it.
    setOpaque (true);
    content.setInterceptsMouseClicks (true, true);
    content.addAndMakeVisible (responseDisplay);
    // The display repaints on almost every tick while audio plays; opaque, it draws the canvas
    // only in its corners instead of having the whole canvas beneath it drawn again each time.
    responseDisplay.setOpaque (true);
    // Shifting the origin by minus the display's position lets paintContent draw in content
    // coordinates: with the display at (40, 120), the canvas point (40, 120) lands on the
    // display's own (0, 0).
    responseDisplay.paintBeneath = [this] (juce::Graphics& g)
    {
        g.setOrigin (-responseDisplay.getPosition());
        paintContent (g);
    };

    // Each control's parameter id and modulation destination are fixed here; the IR knobs pass
    // ModDest::None.
    cutoffKnob = addKnob ("cutoff", "CUTOFF", qv::ModDest::Cutoff);
    resKnob = addKnob ("res", "RESONANCE", qv::ModDest::Resonance);
    dampKnob = addKnob ("damp", "DAMP", qv::ModDest::Damp);
    driveKnob = addKnob ("drive", "DRIVE", qv::ModDest::Drive);
    spreadKnob = addKnob ("spread", "SPREAD", qv::ModDest::Spread);
    mixKnob = addKnob ("mix", "MIX", qv::ModDest::Mix);
    fltFreqKnob = addKnob ("fltfreq", "FREQ", qv::ModDest::FilterFreq);
    fltResKnob = addKnob ("fltres", "RES", qv::ModDest::FilterRes);
    fltMixKnob = addKnob ("fltmix", "FLT MIX", qv::ModDest::FilterMix);
    outputKnob = addKnob ("output", "OUTPUT", qv::ModDest::Output);
    envThreshKnob = addKnob ("envthr", "THRESH", qv::ModDest::EnvThreshold);
    envAttackKnob = addKnob ("enva", "ATTACK", qv::ModDest::EnvAttack);
    envDecayKnob = addKnob ("envd", "DECAY", qv::ModDest::EnvDecay);
    envSustainKnob = addKnob ("envs", "SUSTAIN", qv::ModDest::EnvSustain);
    envReleaseKnob = addKnob ("envr", "RELEASE", qv::ModDest::EnvRelease);
    envDepthKnob = addKnob ("envdepth", "DEPTH", qv::ModDest::EnvDepth);
    irMixKnob = addKnob ("irmix", "IR MIX", qv::ModDest::None);
    irPreKnob = addKnob ("irpre", "PRE-DELAY", qv::ModDest::None);
    irWidthKnob = addKnob ("irwidth", "WIDTH", qv::ModDest::None);

    // Impulse-response section.
    irOnButton.setClickingTogglesState (true);
    content.addAndMakeVisible (irOnButton);
    // The attachment keeps the toggle and the "iron" parameter in step; onClick only runs the
    // editor's reaction to a click.
    irOnAttachment = std::make_unique<ButtonAttachment> (apvts, "iron", irOnButton);
    irOnButton.onClick = [this] { irToggleClicked(); };
    content.addAndMakeVisible (irLoadButton);
    irLoadButton.onClick = [this] { chooseImpulseResponse(); };
    content.addAndMakeVisible (irBox);
    irBox.setTextWhenNothingSelected ("NO IMPULSE LOADED");
    irBox.repaint();
    irBox.onChange = [this] { irBoxChanged(); };
    content.addAndMakeVisible (irPrevButton);
    content.addAndMakeVisible (irNextButton);
    irPrevButton.onClick = [this] { stepIr (-1); };
    irNextButton.onClick = [this] { stepIr (1); };
    // Fills the impulse list from the current state before the first tick; later the timer
    // rebuilds it whenever currentIrRef differs from shownIrRef.
    rebuildIrList();

    // Envelope.
    envButton.setClickingTogglesState (true);
    content.addAndMakeVisible (envButton);
    envAttachment = std::make_unique<ButtonAttachment> (apvts, "envon", envButton);
    envButton.onClick = [this] { envClicked(); };
    retrigButton.setClickingTogglesState (true);
    content.addAndMakeVisible (retrigButton);
    retrigAttachment = std::make_unique<ButtonAttachment> (apvts, "envretrig", retrigButton);
    envMeter.setInterceptsMouseClicks (false, false);
    content.addAndMakeVisible (envMeter);

    // Filter.
    filterButton.setClickingTogglesState (true);
    content.addAndMakeVisible (filterButton);
    filterAttachment = std::make_unique<ButtonAttachment> (apvts, "flton", filterButton);
    filterButton.onClick = [this] { filterClicked(); };
    // Items are numbered from 1, so choice index i is item ID i + 1; they are added before the
    // attachment so it can select the parameter's current choice at once.
    filterTypeBox.addItemList (choicesOf (apvts, "flttype"), 1);
    content.addAndMakeVisible (filterTypeBox);
    filterTypeAttachment = std::make_unique<ComboBoxAttachment> (apvts, "flttype", filterTypeBox);

    // Key Mode, soft clip and automatic level, with their readouts.
    keyButton.setClickingTogglesState (true);
    content.addAndMakeVisible (keyButton);
    keyAttachment = std::make_unique<ButtonAttachment> (apvts, "keyon", keyButton);
    clipButton.setClickingTogglesState (true);
    content.addAndMakeVisible (clipButton);
    clipAttachment = std::make_unique<ButtonAttachment> (apvts, "clip", clipButton);

    // Every readout starts centred, dim and deaf to the mouse; the timer's setReadout then sets
    // its text and accent every other tick.
    auto setUpReadout = [this] (juce::Label& readout)
    {
        readout.setJustificationType (juce::Justification::centred);
        readout.setColour (juce::Label::textColourId, QuorColours::inkOnDarkDim);
        readout.setInterceptsMouseClicks (false, false);
        content.addAndMakeVisible (readout);
    };
    setUpReadout (clipReadout);
    autoLevelButton.setClickingTogglesState (true);
    content.addAndMakeVisible (autoLevelButton);
    autoLevelAttachment = std::make_unique<ButtonAttachment> (apvts, "autolevel", autoLevelButton);
    setUpReadout (autoLevelReadout);

    // Run once the attachments have set the switches from the parameters, so each section opens
    // enabled or dimmed as saved.
    updateFilterEnablement();
    updateEnvEnablement();
    updateIrEnablement();

    // The preset bar, then the modulators, then the matrix: their knobs are created after the main
    // ones above.
    buildPresetBar();
    buildModulators();
    buildMatrix();

    // Records the processor's count of state replacements now, so followStateReplacement on later
    // ticks reacts only to restores made after the window opened.
    seenStateReplacements = audioProcessor.stateReplacements();
    rebuildPresetMenu();
    showPresetInBox();
    // Opens with the first curve selected.
    selectCurve (0);

    // A reopened window shows the history the processor kept.
    const auto entries = (int) audioProcessor.patchHistory.size();
    // With 3 history entries and historyIndex 2, undo is on and redo off; an empty history with
    // index 0 turns both off.
    undoButton.setEnabled (audioProcessor.historyIndex > 0);
    redoButton.setEnabled (audioProcessor.historyIndex + 1 < entries);

    // The curve editor overlay, above everything but the help bubble.
    addChildComponent (curveOverlay);
    curveOverlay.setAlwaysOnTop (true);
    curveOverlay.setInterceptsMouseClicks (true, true);
    curveOverlay.title = "CURVE EDITOR";
    curveOverlay.subtitle = "DOUBLE-CLICK TO ADD A POINT   -   DRAG TO MOVE   -   RIGHT-CLICK TO REMOVE   -   "
                            "DRAG BETWEEN POINTS TO BEND";
    matrixOverlay.backdrop = builtInImage ("matrix_bg_png");
    matrixOverlay.title = "MODULATION MATRIX";
    matrixOverlay.subtitle = "M BYPASSES A LINK   -   X CLEARS IT";

    // Created here, so the timer's check of bigCurve against null passes from the first tick on.
    bigCurve = std::make_unique<CurveComponent>();
    bigCurve->setGrid (8, 4);
    curveOverlay.addAndMakeVisible (*bigCurve);
    bigCurve->onChange = [this] (const qv::Curve& c) { bigCurveEdited (c); };
    // LINEAR, SMOOTH and STEP take item IDs 1 to 3.
    interpBox.addItemList ({ "LINEAR", "SMOOTH", "STEP" }, 1);
    interpBox.onChange = [this] { interpChanged(); };
    curveOverlay.addAndMakeVisible (interpBox);
    curveDoneButton.onClick = [this] { curveDoneClicked(); };
    curveOverlay.addAndMakeVisible (curveDoneButton);
    curveSaveButton.onClick = [this]
    {
        // editingCurve is negative while no curve is open in the editor, so save and load then do
        // nothing.
        if (editingCurve >= 0)
            showSaveCurveDialog (editingCurve);
    };
    curveLoadButton.onClick = [this]
    {
        if (editingCurve >= 0)
            showLoadCurveMenu (editingCurve, curveLoadButton);
    };
    curveOverlay.addAndMakeVisible (curveSaveButton);
    curveOverlay.addAndMakeVisible (curveLoadButton);

    // The constrainer is set before resizing is allowed; the stored scale is then applied to size
    // the window.
    setConstrainer (&constrainer);
    setResizable (true, true);
    uiScale = storedScale();
    applyEditorSize();
    clickFocus.apply();
    // The 16 ms refresh starts last, so its first tick finds every control and overlay already
    // built.
    startTimer (16);
}

QuorvelAudioProcessorEditor::~QuorvelAudioProcessorEditor()
{
    // The OpenGL overlays stop before any member they draw is destroyed.
    rippleOverlay.stop();
    crtOverlay.stop();

    // A ring dragged while the window closes still ends the host's change gesture.
    for (auto& knob : knobs)
        if (knob->ring != nullptr)
            knob->ring->endDrag();

    // JUCE expects a component's LookAndFeel to be cleared before that LookAndFeel, here the lnf
    // member, is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void QuorvelAudioProcessorEditor::buildPresetBar()
{
    content.addAndMakeVisible (presetBox);
    content.addAndMakeVisible (presetPrevButton);
    content.addAndMakeVisible (presetNextButton);
    content.addAndMakeVisible (saveButton);
    content.addAndMakeVisible (saveAsButton);
    presetBox.onChange = [this] { presetBoxChanged(); };
    presetPrevButton.onClick = [this] { stepPreset (-1); };
    presetNextButton.onClick = [this] { stepPreset (1); };
    saveButton.onClick = [this] { saveClicked(); };
    saveAsButton.onClick = [this] { showSaveAsDialog(); };

    content.addAndMakeVisible (diceButton);
    diceButton.onClick = [this] { diceClicked(); };

    // Each roll pulse sends its repaint area through rollPulseRepaint instead of repainting on its
    // own.
    for (auto& pulse : rollPulses)
        pulse.onRepaint = [this] (juce::Rectangle<int> area) { rollPulseRepaint (area); };

    content.addAndMakeVisible (rippleOverlay);
    // The ripple overlay asks the editor for the wave's shift, slope and ring transform at a
    // radius, and whether a pulse runs.
    rippleOverlay.shiftAt = [this] (float r) { return waveShift (r); };
    rippleOverlay.slopeAt = [this] (float r) { return waveSlope (r); };
    rippleOverlay.ringTransform = [this] (float r, juce::Point<float> c) { return waveRingTransform (r, c); };
    rippleOverlay.pulseActive = [this] { return waveRunning(); };

    content.addAndMakeVisible (sweepLights);
    sweepLights.glowAt = [this] (juce::Point<float> pt) { return waveGlowAt (pt); };
    sweepLights.sweepActive = [this] { return waveRunning(); };
    sweepLights.sweptAt = [this] (juce::Point<float> pt) { return waveArrivalAt (pt); };
    // When the sweep reaches a knob, its index and arrival value go to knobGlide.
    sweepLights.onSwept = [this] (int index, float arrival) { knobGlide (index, arrival); };

    content.addAndMakeVisible (undoButton);
    content.addAndMakeVisible (redoButton);
    undoButton.onClick = [this] { undoClicked(); };
    redoButton.onClick = [this] { redoClicked(); };

    helpButton.setClickingTogglesState (true);
    helpButton.onClick = [this] { helpClicked(); };
    content.addAndMakeVisible (helpButton);
    // The help bubble starts hidden and stays above the other children when it shows.
    addChildComponent (helpBubble);
    helpBubble.setAlwaysOnTop (true);
}

void QuorvelAudioProcessorEditor::buildModulators()
{
    // Both act on whichever curve is selected at the moment of the click, not at wiring time.
    saveShapeButton.onClick = [this] { showSaveCurveDialog (selectedCurve); };
    loadShapeButton.onClick = [this] { showLoadCurveMenu (selectedCurve, loadShapeButton); };
    content.addAndMakeVisible (saveShapeButton);
    content.addAndMakeVisible (loadShapeButton);

    for (int k = 0; k < (int) curves.size(); ++k)
    {
        auto& c = curves[(size_t) k];
        // Gives "c1", "c2", and so on, the prefix of each curve's parameter ids such as "c1rate".
        const auto prefix = "c" + juce::String (k + 1);

        c.view = std::make_unique<CurveComponent>();
        c.view->setGrid (8, 4);
        // A view opens on the curve the processor currently holds.
        c.view->setCurve (audioProcessor.readCurve (k));
        content.addAndMakeVisible (*c.view);
        // k is captured by value, so each view and chip reports its own curve index.
        c.view->onChange = [this, k] (const qv::Curve& curve) { curveViewEdited (k, curve); };

        c.chip = std::make_unique<ModChip> (k, "CURVE " + juce::String (k + 1));
        c.chip->onClick = [this, k] { selectCurve (k); };
        content.addAndMakeVisible (*c.chip);

        c.rate = addKnob (prefix + "rate", "RATE", qv::ModDest::None);
        c.div = addKnob (prefix + "div", "DIV", qv::ModDest::None);
        c.depth = addKnob (prefix + "depth", "DEPTH", qv::ModDest::None);
        c.loop = addKnob (prefix + "loop", "LOOP", qv::ModDest::None);
        c.polar = addKnob (prefix + "polar", "POLAR", qv::ModDest::None);
        c.trig = addKnob (prefix + "trig", "TRIG", qv::ModDest::None);

        c.edit.onClick = [this, k] { openCurveEditor (k); };
        content.addAndMakeVisible (c.edit);

        c.mute.setClickingTogglesState (true);
        content.addAndMakeVisible (c.mute);
        // Attached to "cNoff", the same parameter showCurveStates reads to fade a muted curve's
        // view.
        c.muteAttachment = std::make_unique<ButtonAttachment> (audioProcessor.apvts, prefix + "off", c.mute);
    }
}

void QuorvelAudioProcessorEditor::buildMatrix()
{
    auto& apvts = audioProcessor.apvts;

    addChildComponent (drawerFrame);
    matrixTab.setClickingTogglesState (true);
    // The tab's toggle state after the click decides whether the drawer opens or closes.
    matrixTab.onClick = [this] { setDrawerOpen (matrixTab.getToggleState()); };
    drawerAnim.tick = [this] { drawerStep(); };

    content.addAndMakeVisible (resonatorField);
    // Sent behind its siblings, so the field is drawn beneath the other controls in content.
    resonatorField.toBack();

    addChildComponent (browserShield);
    addChildComponent (presetBrowser);
    addChildComponent (crtOverlay);
    presetBrowser.onCloseAnimated = [this] { browserClosedAnimated(); };
    presetBrowser.onClose = [this] { browserClosed(); };
    presetBrowser.onLoad = [this] (const juce::String& id) { browserPicked (id); };
    // A rename or delete of the loaded preset shows in the bar at once, under the browser.
    presetBrowser.onPresetsChanged = [this]
    { refreshPresetBox(); };
    presetBrowser.onNotice = [this] (const juce::String& title, const juce::String& message)
    { showNotice (title, message); };

    content.addAndMakeVisible (browseButton);
    browseButton.setTooltip ("Browse the library");
    browseButton.onClick = [this] { browseClicked(); };

    content.addAndMakeVisible (logoButton);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.onClick = [this] { logoClicked(); };
    restoreAlertPalette();

    content.addAndMakeVisible (matrixTab);
    addChildComponent (matrixOverlay);
    // The matrix overlay starts hidden and is placed behind the editor's other children.
    matrixOverlay.toBack();
    content.setOpaque (true);

    for (int i = 0; i < (int) matrixRows.size(); ++i)
    {
        auto& row = matrixRows[(size_t) i];
        // Matrix rows use "mod1", "mod2", and so on, giving ids such as "mod1src", "mod1amt" and
        // "mod1off".
        const auto prefix = "mod" + juce::String (i + 1);

        // As with the filter type, items go in before the attachments, numbered from 1.
        row.source.addItemList (choicesOf (apvts, prefix + "src"), 1);
        row.destination.addItemList (choicesOf (apvts, prefix + "dst"), 1);
        matrixOverlay.addAndMakeVisible (row.source);
        matrixOverlay.addAndMakeVisible (row.destination);
        row.sourceAttachment = std::make_unique<ComboBoxAttachment> (apvts, prefix + "src", row.source);
        row.destinationAttachment = std::make_unique<ComboBoxAttachment> (apvts, prefix + "dst", row.destination);

        // The amount's text box sits on the right, 56 by 18 pixels, and can be typed into.
        row.amount.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 18);
        matrixOverlay.addAndMakeVisible (row.amount);
        row.amountAttachment = std::make_unique<SliderAttachment> (apvts, prefix + "amt", row.amount);
        // The attachment reads typed text as the raw -1 ... 1 amount; the row shows percent, and
        // text that is no amount leaves the amount as it was.
        row.amount.valueFromTextFunction = [&slider = row.amount] (const juce::String& text)
        {
            // The slider is captured by reference: "50%" gives 0.5, while "abc" returns the
            // slider's current value, so the amount stays as it was.
            return typedPercent (text).value_or (slider.getValue());
        };

        row.bypass.setClickingTogglesState (true);
        row.bypass.setTooltip ("Bypass this link");
        matrixOverlay.addAndMakeVisible (row.bypass);
        // The bypass toggle follows "modNoff", the link's off switch.
        row.bypassAttachment = std::make_unique<ButtonAttachment> (apvts, prefix + "off", row.bypass);

        row.clear.setTooltip ("Clear this row");
        // i is captured by value, so each clear button empties only its own row.
        row.clear.onClick = [this, i] { clearMatrixRow (i); };
        matrixOverlay.addAndMakeVisible (row.clear);
    }

    drawerDoneButton.onClick = [this] { drawerDoneClicked(); };
    matrixOverlay.addAndMakeVisible (drawerDoneButton);
}
