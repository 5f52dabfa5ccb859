/*
 * Tests the processor's modulation matrix through its parameters: each row has a source curve, a
 * destination, an amount and a bypass, written as parameters whose ids are built from a one-based
 * row number. A source of 0 means no source, and source n reads curve n-1. The tests either render
 * a block and read the summed offsets per destination, or call the row helpers and check the rows
 * they change and the parameter events they log. Those helpers report rows by zero-based index, so
 * row number 7 comes back as 6.
 */
#include "CurveRunnerAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qvtest::makeCurve;
using Access = CurveRunnerAccess;
using qv::ModDest;

namespace
{
// One row as its four parameters hold it; src and dst are the integer values written as floats.
struct Row
{
    int src, dst;
    float amt;
    bool off;
};

using qvtest::ParameterLog;
} // namespace

class ModulationMatrix : public ::testing::Test
{
protected:
    // Each curve is flat from x 0 to 1, so a row's contribution is curve value times amount
    // wherever the curve is read.
    ModulationMatrix()
    {
        // Curves 1 to 5 hold the constant values 0.1 ... 0.5.
        for (int i = 0; i < qv::numCurves; ++i)
        {
            const auto y = 0.1f * (float) (i + 1);
            processor.setCurve (i, makeCurve (qv::Curve::linear, { { 0, y, 0 }, { 1, y, 0 } }));
        }
    }

    // Writes all four parameters of the one-based row, with the bypass as 1 or 0.
    void setRow (int rowNumber, const Row& r)
    {
        set (qv::modParamId (rowNumber, "src"), (float) r.src);
        set (qv::modParamId (rowNumber, "dst"), (float) r.dst);
        set (qv::modParamId (rowNumber, "amt"), r.amt);
        set (qv::modParamId (rowNumber, "off"), r.off ? 1.0f : 0.0f);
    }

    // Reads a row back: src and dst are truncated to int, and the bypass counts as on above 0.5.
    Row row (int rowNumber)
    {
        return { (int) value (qv::modParamId (rowNumber, "src")), (int) value (qv::modParamId (rowNumber, "dst")),
                 value (qv::modParamId (rowNumber, "amt")), value (qv::modParamId (rowNumber, "off")) > 0.5f };
    }

    void set (const juce::String& id, float v) { qvtest::setParam (processor, id, v); }
    float value (const juce::String& id) { return qvtest::paramValue (processor, id); }

    QuorvelAudioProcessor processor;
};

TEST_F (ModulationMatrix, RowsAddUpIntoTheirDestinations)
{
    setRow (1, { 1, (int) ModDest::Cutoff, 0.5f, false });
    setRow (2, { 1, (int) ModDest::Cutoff, 0.5f, false });    // same curve and destination: adds up
    setRow (3, { 3, (int) ModDest::Cutoff, -0.5f, false });
    setRow (4, { 2, (int) ModDest::EnvDepth, 1.0f, false });
    setRow (5, { 5, (int) ModDest::Mix, 1.0f, true });        // bypassed
    setRow (6, { 0, (int) ModDest::Drive, 1.0f, false });     // no source
    setRow (7, { 4, (int) ModDest::None, 1.0f, false });      // no destination
    setRow (10, { 4, (int) ModDest::FilterFreq, 0.25f, false });

    // Rendering one block is what rebuilds the offsets from the rows.
    Access::run (processor, 256);

    std::array<float, qv::numDestinations> expected {};
    // Source 1 reads 0.1 and source 3 reads 0.3, so 0.05 + 0.05 - 0.15 gives -0.05; Mix, Drive and
    // None stay 0 because those rows are bypassed, have no source or have no destination.
    expected[(size_t) ModDest::Cutoff] = 0.5f * 0.1f + 0.5f * 0.1f - 0.5f * 0.3f;
    expected[(size_t) ModDest::EnvDepth] = 0.2f;
    expected[(size_t) ModDest::FilterFreq] = 0.25f * 0.4f;

    for (int d = 0; d < qv::numDestinations; ++d)
        EXPECT_NEAR (Access::offsets (processor)[(size_t) d], expected[(size_t) d], 1e-6f) << "destination " << d;
}

TEST_F (ModulationMatrix, OffsetsAreRebuiltEveryBlock)
{
    setRow (1, { 2, (int) ModDest::Damp, 1.0f, false });
    Access::run (processor, 64);
    ASSERT_NEAR (Access::offset (processor, ModDest::Damp), 0.2f, 1e-6f);

    // Turning on the bypass leaves the row's routing in place, so the offset falls back to exactly
    // 0 only if it is rebuilt on every block.
    set (qv::modParamId (1, "off"), 1.0f);
    Access::run (processor, 64);
    EXPECT_EQ (Access::offset (processor, ModDest::Damp), 0.0f);
}

TEST_F (ModulationMatrix, FindModulationRow)
{
    EXPECT_EQ (processor.findModulationRow (ModDest::Cutoff), -1);

    setRow (2, { 0, (int) ModDest::Cutoff, 1.0f, false }); // no source: not a link
    setRow (4, { 3, (int) ModDest::Cutoff, 1.0f, true });  // bypassed still counts
    setRow (7, { 1, (int) ModDest::Cutoff, 1.0f, false });
    setRow (9, { 1, (int) ModDest::Output, 1.0f, false });

    // The first link to Cutoff is row number 4, which is index 3; the bypass does not stop it from
    // counting, while row 2 has no source and so is skipped.
    EXPECT_EQ (processor.findModulationRow (ModDest::Cutoff), 3);
    EXPECT_EQ (processor.findModulationRow (ModDest::Output), 8);
    EXPECT_EQ (processor.findModulationRow (ModDest::Resonance), -1);
}

TEST_F (ModulationMatrix, SetModulationAmountLimitsAndMakesNoGesture)
{
    setRow (3, { 2, (int) ModDest::Spread, 0.1f, false });
    setRow (5, { 2, (int) ModDest::Spread, 0.1f, false });

    ParameterLog log (processor);
    // Amounts outside -1 to 1 are clamped, so 3 becomes 1 and -7 becomes -1.
    const struct { float amount, expected; } cases[] { { 0.4f, 0.4f }, { 3.0f, 1.0f }, { -7.0f, -1.0f }, { -0.25f, -0.25f } };
    for (const auto& c : cases)
    {
        processor.setModulationAmount (ModDest::Spread, c.amount);
        EXPECT_NEAR (row (3).amt, c.expected, 1e-6f) << "amount " << c.amount;
    }
    EXPECT_NEAR (row (5).amt, 0.1f, 1e-6f) << "only the first row";

    processor.setModulationAmount (ModDest::Mix, 0.5f); // no row: nothing
    // Each call is one plain set with no begin or end of a gesture, and the call on Mix, which has
    // no row, logs nothing.
    EXPECT_EQ (log.events, std::vector<std::string> (4, "set mod3amt"));
}

TEST_F (ModulationMatrix, ClearModulationClearsOnlyTheFirstMatch)
{
    setRow (2, { 4, (int) ModDest::FilterRes, 0.7f, true });
    setRow (6, { 1, (int) ModDest::FilterRes, 0.3f, false });

    ParameterLog log (processor);
    processor.clearModulation (ModDest::FilterRes);

    const auto cleared = row (2);
    EXPECT_EQ (cleared.src, 0);
    EXPECT_EQ (cleared.dst, 0);
    EXPECT_EQ (cleared.amt, 0.0f);
    // Only the source, the destination and the amount are reset, each in its own begin, set and
    // end gesture.
    EXPECT_TRUE (cleared.off) << "the bypass is left as it was";
    EXPECT_EQ (processor.findModulationRow (ModDest::FilterRes), 5) << "the second row remains";

    const std::vector<std::string> expected { "begin mod2src", "set mod2src", "end mod2src",
                                              "begin mod2dst", "set mod2dst", "end mod2dst",
                                              "begin mod2amt", "set mod2amt", "end mod2amt" };
    EXPECT_EQ (log.events, expected);

    // The second clear finds row 6 and logs another nine events; the third finds no row and logs
    // none.
    processor.clearModulation (ModDest::FilterRes);
    processor.clearModulation (ModDest::FilterRes); // nothing left: no change
    EXPECT_EQ (processor.findModulationRow (ModDest::FilterRes), -1);
    EXPECT_EQ (log.events.size(), 2 * expected.size());
}

TEST_F (ModulationMatrix, AssignModulationReusesOrTakesTheFirstFreeRow)
{
    setRow (1, { 2, (int) ModDest::Cutoff, 0.2f, false });
    setRow (3, { 5, (int) ModDest::EnvAttack, -0.4f, true });

    ParameterLog log (processor);

    // A new destination takes the first row without a source.
    processor.assignModulation (3, ModDest::Drive, 0.5f);
    // Curve index 3 is stored as source 4, and row 2 is the first row without a source.
    const auto fresh = row (2);
    EXPECT_EQ (fresh.src, 4);
    EXPECT_EQ (fresh.dst, (int) ModDest::Drive);
    EXPECT_NEAR (fresh.amt, 0.5f, 1e-6f);

    const std::vector<std::string> expected { "begin mod2src", "set mod2src", "end mod2src",
                                              "begin mod2dst", "set mod2dst", "end mod2dst",
                                              "begin mod2amt", "set mod2amt", "end mod2amt" };
    EXPECT_EQ (log.events, expected);

    // A destination with a (bypassed) row is re-routed in place and stays bypassed.
    processor.assignModulation (0, ModDest::EnvAttack, 0.5f);
    // Row 3 already routes to EnvAttack, so it is reused and only its source and amount change.
    const auto rerouted = row (3);
    EXPECT_EQ (rerouted.src, 1);
    EXPECT_EQ (rerouted.dst, (int) ModDest::EnvAttack);
    EXPECT_NEAR (rerouted.amt, 0.5f, 1e-6f);
    EXPECT_TRUE (rerouted.off);
    EXPECT_EQ (processor.findModulationRow (ModDest::EnvAttack), 2);
}

TEST_F (ModulationMatrix, AssignModulationWithEveryRowTakenDoesNothing)
{
    // Every row gets a source, so none is free for a new destination and no parameter event is
    // logged.
    for (int r = 1; r <= qv::numModRows; ++r)
        setRow (r, { 1, r, 0.1f, false });

    ParameterLog log (processor);
    processor.assignModulation (2, ModDest::EnvDepth, 0.5f);
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (processor.findModulationRow (ModDest::EnvDepth), -1);
}
