#pragma once

#include <JuceHeader.h>

// Small fixtures for the widget tests: counting a component's repaint requests without a window,
// and putting a component on screen (under Xvfb) for the timers that only run while showing.
namespace qvtest
{
// A snapshot artefact's name for its palette and scale: "knob-0.5-red-x2".
inline juce::String variantName (const juce::String& name, bool alert, float scale)
{
    return name + (alert ? "-red" : "-green") + "-x" + juce::String ((int) scale);
}

// Installed as the component's cached image, it sees every repaint request the component makes
// (JUCE hands them to the cached image first) and swallows them. The component must be visible.
// The component owns it:  auto& repaints = RepaintCounter::attach (button);
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& attach (juce::Component& c)
    {
        auto* counter = new RepaintCounter();
        c.setCachedComponentImage (counter);
        counter->reset(); // installing it repaints
        return *counter;
    }

    int count() const noexcept { return whole + (int) areas.size(); }
    void reset() { whole = 0; areas.clear(); }

    int whole = 0;                            // repaint()
    std::vector<juce::Rectangle<int>> areas;  // repaint (area)

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++whole; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return false; }
    void releaseResources() override {}

private:
    RepaintCounter() = default;
};

// True when neither the component nor its children take mouse clicks.
inline bool letsClicksThrough (const juce::Component& c)
{
    bool self = true, children = true;
    c.getInterceptsMouseClicks (self, children);
    return ! self && ! children;
}

inline bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// A component as its own window on the desktop for the scope, so that it is showing.
struct OnScreen
{
    explicit OnScreen (juce::Component& c) : component (c)
    {
        component.setTopLeftPosition (40, 40);
        component.addToDesktop (0);
        component.setVisible (true);
    }

    ~OnScreen() { component.removeFromDesktop(); }

    juce::Component& component;
};

// The largest (or smallest) value of one channel (0 red, 1 green, 2 blue, 3 alpha) over an area
// of an image.
inline int extremeChannel (const juce::Image& image, juce::Rectangle<int> area, int channel, bool largest)
{
    int best = largest ? 0 : 255;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int v[] = { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() };
            best = largest ? juce::jmax (best, v[channel]) : juce::jmin (best, v[channel]);
        }

    return best;
}

inline int maxChannel (const juce::Image& image, juce::Rectangle<int> area, int channel)
{
    return extremeChannel (image, area, channel, true);
}

inline int minChannel (const juce::Image& image, juce::Rectangle<int> area, int channel)
{
    return extremeChannel (image, area, channel, false);
}
} // namespace qvtest
