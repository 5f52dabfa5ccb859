// The curve-shape dialogs as JUCE really shows them, in windows (skipped without a display): the
// save dialog, a save dialog replaced while open, the replace confirmation and a warning.
#include "EditorTestKit.h"
#include "WindowTestKit.h"

#include "CurveDialogs.h"
#include "CurveFiles.h"
#include "CurveLibrary.h"

#include <gtest/gtest.h>

namespace
{
using qv::test::hasDisplay;
using qv::test::pump;
// Polls up to 50 turns of 10 ms each for an AlertWindow to become the modal component, because the
// dialogs appear only after the message loop runs; returns nullptr if none appears, or if the
// modal component is not an alert.
juce::AlertWindow* modalAlert()
{
    for (int i = 0; i < 50; ++i)
    {
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            return alert;
        pump (10);
    }
    return nullptr;
}

// Collects the button texts in child order, so the tests' comparisons against ordered arrays also
// check the order of the buttons.
juce::StringArray buttonsOf (juce::AlertWindow& alert)
{
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

// Clicks a button of the alert and lets its answer arrive.
void answer (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
            {
                button->triggerClick();
                // Waits up to 20 turns for the alert to leave its modal state, then pumps once
                // more so that the callback carrying the answer also runs.
                for (int i = 0; i < 20 && juce::Component::getCurrentlyModalComponent() == &alert; ++i)
                    pump (10);
                pump (10);
                return;
            }
    // Reached only when no button has that text; the failure is non-fatal, so the test carries on.
    ADD_FAILURE() << "no button " << text;
}

class CurveDialogWindows : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        qv::CurveDialogs::restoreDefaultHooks();
    }

    void TearDown() override
    {
        // Any dialog left open, for instance after a failed assertion, is dismissed with 0 before
        // the editor goes; each dismissal is followed by a pump so that a dialog opened by its
        // answer surfaces and is dismissed in turn.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            pump (10);
        }
        EditorFixture::TearDown();
    }

    juce::File shapeFile (const juce::String& name) const
    {
        // For example, "Taken" maps to Taken.quorcurve in the library directory.
        return qv::CurveLibrary::directory().getChildFile (name + ".quorcurve");
    }
};
} // namespace

TEST_F (CurveDialogWindows, AReplacedSaveDialogsLateAnswerKeepsTheNewOneOpen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto& e = open();
    e.showSaveCurveDialog (0);
    ASSERT_EQ (modalAlert(), e.curveSaveWindow.get());

    // JUCE answers the destroyed first dialog with 0 once the loop runs.
    e.showSaveCurveDialog (2);
    auto* second = e.curveSaveWindow.get();
    // Gives the late answer of 0 to the first dialog time to arrive; the checks below show it did
    // not close the second dialog.
    pump (60);
    ASSERT_EQ (e.curveSaveWindow.get(), second);
    EXPECT_EQ (modalAlert(), second);
    // Index 2 gives the default name "Curve 3 Shape".
    EXPECT_EQ (second->getTextEditorContents ("name"), "Curve 3 Shape");
    EXPECT_EQ (buttonsOf (*second), juce::StringArray ({ "Save", "Cancel" }));

    answer (*second, "Save");
    EXPECT_EQ (e.curveSaveWindow, nullptr);
    EXPECT_TRUE (shapeFile ("Curve 3 Shape").existsAsFile());
}

TEST_F (CurveDialogWindows, ReplaceConfirmationAndWarningBoxes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";

    auto& e = open();
    ASSERT_TRUE (qv::CurveFiles::writeShape (qv::CurveLibrary::directory(), "Taken", qv::Curve()));
    // The text before the attempt, so the test can show that Cancel leaves the file untouched.
    const auto before = shapeFile ("Taken").loadFileAsString();

    // An ASSERT inside the lambda returns only from the lambda, so each caller checks the next
    // alert itself.
    auto saveAs = [&] (const juce::String& name)
    {
        e.showSaveCurveDialog (1);
        auto* dialog = modalAlert();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name);
        answer (*dialog, "Save");
    };

    saveAs ("Taken");
    auto* confirm = modalAlert();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Replace saved shape?");
    EXPECT_EQ (buttonsOf (*confirm), juce::StringArray ({ "Replace", "Cancel" }));
    answer (*confirm, "Cancel");
    EXPECT_EQ (shapeFile ("Taken").loadFileAsString(), before);

    qv::Curve stepped;
    stepped.mode = qv::Curve::step;
    // Step mode makes the replacing shape differ from the default curve already saved, so the
    // readback proves the file was replaced.
    processor.setCurve (1, stepped);
    saveAs ("Taken");
    confirm = modalAlert();
    ASSERT_NE (confirm, nullptr);
    answer (*confirm, "Replace");
    EXPECT_EQ (qv::CurveFiles::readShape (shapeFile ("Taken"), qv::CurveLibrary::directory()).curve.mode, qv::Curve::step);

    saveAs ("bad/name");
    auto* warning = modalAlert();
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (warning->getName(), "Invalid curve name");
    EXPECT_EQ (buttonsOf (*warning).size(), 1);
    // The warning's only button is clicked by position, since its text is not checked.
    answer (*warning, buttonsOf (*warning)[0]);
    EXPECT_EQ (e.curveSaveWindow, nullptr);
}
