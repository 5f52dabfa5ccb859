#include "FuzzSupport.h"

#include "Curve.h"

// Curve text as the state and the curve-shape files hold it.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) juce::jmin (size, (size_t) 1 << 20));
    const auto curve = qv::Curve::fromString (text);

    if (curve.numPoints < 2 || curve.numPoints > qv::Curve::maxPoints)
        qvfuzz::fail ("point count", juce::String (curve.numPoints));
    if (curve.mode < 0 || curve.mode > 2)
        qvfuzz::fail ("mode", juce::String (curve.mode));

    for (int i = 0; i < curve.numPoints; ++i)
    {
        const auto& p = curve.points[(size_t) i];
        if (! (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f && p.bend >= -1.0f && p.bend <= 1.0f))
            qvfuzz::fail ("point out of range", juce::String (i));
        if (i > 0 && p.x < curve.points[(size_t) i - 1].x)
            qvfuzz::fail ("points not sorted", juce::String (i));
    }

    // What the audio thread reads stays a value a destination can take.
    for (int k = 0; k <= 256; ++k)
    {
        const auto y = curve.valueAt ((float) k / 256.0f);
        if (! (y >= -1.0e-5f && y <= 1.0f + 1.0e-5f))
            qvfuzz::fail ("value outside 0 ... 1:", juce::String (y) + " at " + juce::String (k));
    }

    // Written and read again, a curve keeps its shape.
    const auto again = qv::Curve::fromString (curve.toString());
    if (again.numPoints != curve.numPoints || again.mode != curve.mode)
        qvfuzz::fail ("text form does not read back", curve.toString());
    for (int i = 0; i < curve.numPoints; ++i)
        if (std::abs (again.points[(size_t) i].x - curve.points[(size_t) i].x) > 1.0e-5f)
            qvfuzz::fail ("text form moves a point", curve.toString());
    return 0;
}
