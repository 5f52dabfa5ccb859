#pragma once

#include "../PresetTestFixture.h"
#include "EditorSizing.h"
#include "ModRing.h"
#include "PluginEditor.h"

#include <memory>

// What the editor tests share: a processor with a home folder of its own (building an editor
// creates the preset folders), a display of a known size, and a count of JUCE's assertions.
namespace qvtest
{
// Counts the assertions JUCE reports while it lives; other messages pass on to the logger that
// was there before. JUCE reports them where its assertions are compiled in (a debug build, or the
// sanitizer build, which logs them); elsewhere the count stays 0.
class AssertionLog : public juce::Logger
{
public:
    AssertionLog() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~AssertionLog() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            failures.add (message);
        else if (previous == nullptr)
            juce::Logger::outputDebugString (message);
        else
        {
            juce::Logger::setCurrentLogger (previous);
            juce::Logger::writeToLog (message);
            juce::Logger::setCurrentLogger (this);
        }
    }

    juce::StringArray failures;

private:
    juce::Logger* previous = nullptr;
};

// The palette as it was, back when the test ends: the editor sets the program-wide palette.
class ScopedPaletteRestore
{
public:
    ScopedPaletteRestore() : saved (Phosphor::current()) {}
    ~ScopedPaletteRestore() { Phosphor::apply (saved); }

private:
    Phosphor::Palette saved;
};

// A component's area in the editor's pixels, through every transform on the way.
inline juce::Rectangle<float> areaInEditor (juce::Component& editor, juce::Component& c)
{
    return editor.getLocalArea (&c, c.getLocalBounds().toFloat());
}
} // namespace qvtest

// A processor, its home folder and an editor on a display whose user area is 1920 x 1055 unless
// a test asks for another.
class EditorFixture : public PresetFixture
{
protected:
    using Editor = QuorvelAudioProcessorEditor;

    void TearDown() override
    {
        editor.reset();
        display.reset();
        PresetFixture::TearDown();
    }

    Editor& open (juce::Rectangle<int> displayArea = { 0, 25, 1920, 1055 })
    {
        editor.reset();
        display.reset(); // one display override at a time
        display = std::make_unique<qv::EditorSizing::ScopedDisplayArea> (displayArea);
        editor = std::make_unique<Editor> (processor);
        return *editor;
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    Editor::Knob* knob (const juce::String& id) const
    {
        for (auto& k : editor->knobs)
            if (k->paramID == id)
                return k.get();
        return nullptr;
    }

    qvtest::ScopedPaletteRestore palette;
    std::unique_ptr<qv::EditorSizing::ScopedDisplayArea> display;
    std::unique_ptr<Editor> editor;
};
