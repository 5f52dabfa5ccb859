/*
 * Tests saving and restoring the plug-in state: round trips of parameters, curves and properties,
 * the exact layout of the host blob, damaged blobs that must leave everything unchanged, the
 * migration of older impulse-response settings, non-finite values, preset loads and rolled
 * patches, and restores on another thread. The helpers `save`, `xmlOf`, `wrap` and `restore` form
 * a loop: a processor's blob becomes an XmlElement, the test edits that XML, and the result is
 * wrapped and fed back through the same entry point a host uses. Each test then judges the restore
 * by its effects, because that entry point returns nothing.
 */
#include "CurveRunnerAccess.h"
#include "PresetTestFixture.h"
#include "ProcessorHarness.h"
#include "Signals.h"
#include "TempFolder.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

// Saving and restoring the plug-in state, as a host does with its project.

namespace
{
using qvtest::makeCurve;

// The reference a fresh processor holds, and the one a restore falls back to when the state names
// no response, as the migration cases below expect.
const juce::String defaultRef = "factory:Block Inside";

juce::MemoryBlock save (QuorvelAudioProcessor& p)
{
    // The blob comes from the host-facing save, so every check here sees exactly what a host would
    // store.
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (QuorvelAudioProcessor& p, const juce::MemoryBlock& blob)
{
    // The host entry point returns nothing, so callers check parameters, properties and flags
    // afterwards to see whether the blob was taken.
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    // Uses JUCE's own wrapping, so edited XML reaches the restore exactly as if a host had saved
    // it.
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    // Returns null for a blob JUCE cannot unwrap; callers that dereference the result straight
    // away rely on the blob being a valid save.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// The blob's header and trailing zero around any bytes.
juce::MemoryBlock blobWithText (const std::string& text)
{
    // The wrapping is built by hand so that text JUCE would never write, such as a leading zero
    // byte or broken XML, can reach the restore. For "abc" this gives 4 magic bytes, a length
    // field of 3, the three bytes and a zero: 12 bytes in all.
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

float value (QuorvelAudioProcessor& p, const juce::String& id) { return qvtest::paramValue (p, id); }

// The stored default is normalised; `convertFrom0to1` maps it into the parameter's real range. The
// id must name an existing parameter, because the pointer is not checked.
float defaultOf (QuorvelAudioProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

// Real values after a trip through normalised form differ by float rounding only.
void expectSameValue (float actual, float expected, const juce::String& id)
{
    // The tolerance is relative for large values and absolute near zero: expected 1234 allows
    // 0.01234, while expected 0.3 allows 1e-5.
    EXPECT_NEAR (actual, expected, 1.0e-5f * std::max (1.0f, std::abs (expected))) << id;
}

juce::XmlElement* paramChild (juce::XmlElement& xml, const juce::String& id)
{
    // Returns the first child whose id attribute matches, or null when none does; the PARAM tag
    // itself is not checked.
    return xml.getChildByAttribute ("id", id);
}

// The five curves of the round trip: distinct, and exact in the five-decimal text form.
std::array<qv::Curve, qv::numCurves> testCurves()
{
    // There is one curve per slot, each with a different shape and point count, so a curve
    // restored into the wrong slot fails the identity check.
    return { makeCurve (qv::Curve::linear, { { 0.0f, 0.25f, 0.5f }, { 1.0f, 0.75f, 0.0f } }),
             makeCurve (qv::Curve::step, { { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 1.0f, 0.5f, 0.0f } }),
             makeCurve (qv::Curve::smooth, { { 0.0f, 1.0f, -0.25f }, { 0.125f, 0.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } }),
             makeCurve (qv::Curve::linear, { { 0.25f, 0.5f, 0.0f }, { 0.75f, 0.5f, 1.0f } }),
             makeCurve (qv::Curve::smooth, { { 0.0f, 0.0f, 0.0f }, { 0.375f, 0.625f, -1.0f }, { 0.875f, 0.125f, 0.0f }, { 1.0f, 1.0f, 0.0f } }) };
}

// Every parameter moved away from its default, by its normalised value.
void moveEveryParameter (QuorvelAudioProcessor& p, float low = 0.2f, float high = 0.8f)
{
    // A default below 0.5 goes to `high` and any other to `low`, and since `low` is below 0.5 and
    // `high` is not, the requested value never equals the default. The round-trip test asserts
    // that this still holds after each parameter's own rounding.
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? high : low);
}
} // namespace

class PluginState : public ::testing::Test
{
protected:
    // Each test gets a new processor, so no state carries over between tests.
    QuorvelAudioProcessor processor;
};

//==============================================================================
TEST_F (PluginState, RoundTripRestoresEveryParameterPropertyAndCurve)
{
    moveEveryParameter (processor);
    // Without this check, a parameter left at its default could pass the round trip even if the
    // restore ignored it.
    for (auto* parameter : processor.getParameters())
        ASSERT_NE (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (32);

    const auto curves = testCurves();
    for (int i = 0; i < qv::numCurves; ++i)
        processor.setCurve (i, curves[(size_t) i]);

    // A non-default response, so the check on `irRef` cannot pass just by falling back to the
    // default.
    processor.loadImpulseRef ("factory:Rays");
    // The restore matches the level of the patch it brings; so does the source, so autogain compares too.
    processor.matchOutputLevel();
    processor.setStateProperty ("presetName", "Rooms/Big Hall");
    processor.setStateProperty ("uiScale", 1.25);
    processor.setStateProperty ("alert", true);

    const auto blob = save (processor);

    QuorvelAudioProcessor restored;
    // This value is one the restore must clear, so the check of 0 afterwards proves the restore
    // reset it.
    restored.levelCorrectionDb = 4.0f;
    // The flag is confirmed clear here, so the later true can only come from the restore.
    ASSERT_FALSE (restored.patchChanged.load());
    restore (restored, blob);

    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        // The comparison goes by id rather than by position in the parameter list, through the
        // real value each instance reports.
        expectSameValue (value (restored, id), value (processor, id), id);
    }

    for (int i = 0; i < qv::numCurves; ++i)
        EXPECT_TRUE (qvtest::identical (restored.readCurve (i), curves[(size_t) i])) << "curve " << i + 1;

    EXPECT_EQ (restored.getStateProperty ("irRef").toString(), "factory:Rays");
    EXPECT_EQ (restored.currentIrRef(), "factory:Rays");
    EXPECT_EQ (restored.getStateProperty ("presetName").toString(), "Rooms/Big Hall");
    EXPECT_EQ ((double) restored.getStateProperty ("uiScale"), 1.25);
    EXPECT_TRUE ((bool) restored.getStateProperty ("alert"));

    EXPECT_TRUE (restored.patchChanged.load());
    EXPECT_EQ (restored.levelCorrectionDb.load(), 0.0f);

    // Saved again, the restored state says the same.
    auto first = xmlOf (blob);
    // Saving the restored instance again must reproduce every root attribute of the first save,
    // value for value.
    auto second = xmlOf (save (restored));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getNumAttributes(), first->getNumAttributes());
    for (int i = 0; i < first->getNumAttributes(); ++i)
        EXPECT_EQ (second->getStringAttribute (first->getAttributeName (i)), first->getAttributeValue (i)) << first->getAttributeName (i);
    // Exactly one PARAM child per parameter, so the restore added no duplicates and dropped none.
    EXPECT_EQ (second->getNumChildElements(), qv::numParameters);
}

TEST_F (PluginState, RestoreMatchesTheLevelOfThePatchItBrings)
{
    QuorvelAudioProcessor reference;
    // The value the level match gives for the default patch; the restore below must arrive at the
    // same figure.
    reference.matchOutputLevel();
    const auto matched = value (reference, "autogain");

    // The default patch with a trim that the level match would never give.
    QuorvelAudioProcessor fresh;
    auto xml = xmlOf (save (fresh));
    paramChild (*xml, "autogain")->setAttribute ("value", 25.0);
    // The check fails unless 25 is more than 1 away from the matched trim, so an applied 25 can be
    // told apart from a recomputed value.
    ASSERT_GT (std::abs (matched - 25.0f), 1.0f);

    restore (processor, wrap (*xml));
    // An exact comparison: the file's trim is replaced by the matched value, not blended with it.
    EXPECT_EQ (value (processor, "autogain"), matched);
}

// Some hosts restore the state they have just saved: the patch that plays on must sound exactly as
// if nothing had happened (a restore starts a crossfade to what it brings, which would duck and
// cut the ringing for a patch that does not change).
TEST (PluginStateAgain, TheStateJustSavedRestoresWithoutATouchOnTheSound)
{
    // One second at 48 kHz, played after the warm-up so that any duck or cut from a crossfade
    // would show in the output.
    const auto input = qvtest::sine (220.0, 0.25f, 48000.0, 48000);
    juce::AudioBuffer<float> outputs[2];
    for (const auto again : { false, true })
    {
        // Each pass uses a new harness with the same warm-up, so the only difference between the
        // two outputs is the save-and-restore.
        qvtest::ProcessorHarness h;
        auto& out = outputs[again ? 1 : 0];
        // Half a second of the same tone first builds up ringing for a needless crossfade to
        // disturb; this output is then overwritten by the run below.
        out = h.run (qvtest::sine (220.0, 0.25f, 48000.0, 24000), 256);
        if (again)
        {
            const auto blob = save (h.processor);
            h.processor.setStateInformation (blob.getData(), (int) blob.getSize());
        }
        out = h.run (input, 256);
    }
    // Sample-exact equality on both channels: any crossfade, however small, changes at least one
    // sample.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (outputs[1].getSample (ch, i), outputs[0].getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

TEST_F (PluginState, BlobIsTheXmlInJucesBinaryWrapping)
{
    // A root property whose presence in the parsed XML shows that properties travel as attributes.
    processor.setStateProperty ("author", "Someone");
    const auto blob = save (processor);
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    const auto size = blob.getSize();

    // The header takes 8 bytes and the trailing zero 1, so 9 bytes is the smallest blob with any
    // text in it.
    ASSERT_GT (size, 9u);
    // These four fixed bytes are the magic that every check on the wrapping looks for.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    // The length is stored little-endian: a 300-byte text appears as 0x2c, 0x01, 0, 0.
    const auto length = (juce::uint32) bytes[4] | (juce::uint32) bytes[5] << 8 | (juce::uint32) bytes[6] << 16 | (juce::uint32) bytes[7] << 24;
    EXPECT_EQ (length, size - 9) << "the length leaves out the header and the trailing zero";
    EXPECT_EQ (bytes[size - 1], 0);

    // The decode takes exactly `length` bytes from just past the header, leaving the trailing zero
    // out.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) length);
    // The decoded text must take up the same number of UTF-8 bytes as the length field gives.
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), (size_t) length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text.substring (0, 60);
    // The blob must contain neither a carriage return nor a newline anywhere, so the whole
    // document is on one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "the root element sits on one line";

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QUORVEL");
    EXPECT_EQ (xml->getStringAttribute ("author"), "Someone");
    EXPECT_EQ (xml->getStringAttribute ("irRef"), defaultRef);
    EXPECT_EQ (xml->getNumChildElements(), qv::numParameters);

    auto* cutoff = paramChild (*xml, "cutoff");
    ASSERT_NE (cutoff, nullptr);
    EXPECT_EQ (cutoff->getTagName(), "PARAM");
    // The value is written as text with limited decimals, so the default matches only to within
    // 1e-3.
    EXPECT_NEAR (cutoff->getDoubleAttribute ("value"), defaultOf (processor, "cutoff"), 1.0e-3);
}

// Nothing of the current state may change: parameters, properties, curves, the response, the
// level correction and the flag.
TEST_F (PluginState, RejectedBlobsChangeNothing)
{
    // Different fractions from the round-trip test, so the saved values are distinct from the ones
    // that test produces.
    moveEveryParameter (processor, 0.3f, 0.6f);
    processor.setCurve (2, testCurves()[2]);
    processor.loadImpulseRef ("factory:Rays");
    processor.setStateProperty ("presetName", "Mine");
    // A correction the restore would otherwise reset to 0, so a rejected blob can be seen to have
    // left it alone.
    processor.levelCorrectionDb = 2.5f;

    const auto valid = save (processor);
    // The text of a valid save on one line; the damaged blobs below are built from it.
    const auto validText = xmlOf (valid)->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();

    juce::MemoryBlock randomBytes (300);
    // A fixed seed, so the "random" blobs are the same on every run and any failure can be
    // repeated.
    juce::Random random (1234);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    juce::MemoryBlock magicThenRandom (randomBytes);
    std::memcpy (magicThenRandom.getData(), "VC2!", 4);

    // Only the 8-byte header of a valid blob, with no text and no trailing zero.
    juce::MemoryBlock shortBlob (valid.getData(), 8);

    juce::MemoryBlock wrongMagic (valid);
    // Changes the last byte of the magic and leaves the rest of the blob valid.
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    juce::MemoryBlock zeroLength (valid);
    // The length field is zeroed while the text stays in place.
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);

    juce::MemoryBlock negativeLength (valid);
    // Four 0xff bytes read as -1 when the field is taken as a signed int.
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    const Case cases[] {
        { "empty", {} },
        { "too short (8 bytes)", shortBlob },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "text begins with a zero byte", blobWithText (std::string (1, '\0') + validText) },
        { "malformed XML", blobWithText ("<QUORVEL irRef=\"x\"><PARAM id=\"cutoff\" value=\"100\"></QUORVEL>") },
        { "cut off inside the root tag", blobWithText ("<QUORVEL irRef=\"factory:Rays\"") },
        { "cut off inside a child", blobWithText (validText.substr (0, validText.size() / 2)) },
        { "not XML", blobWithText ("just some words") },
        { "another root", blobWithText ("<PRESET irRef=\"x\"/>") },
        { "root with a character added", blobWithText ("<QUORVELS irRef=\"x\"/>") },
        { "root with a character in front", blobWithText ("<XQUORVEL irRef=\"x\"/>") },
        { "random bytes", randomBytes },
        { "magic, then random bytes", magicThenRandom },
    };

    // Blob equality covers every parameter, property and attribute at once; the curve, response,
    // correction and flag are checked separately below.
    const auto before = save (processor);
    const auto curveBefore = processor.readCurve (2);

    for (const auto& c : cases)
    {
        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());

        EXPECT_TRUE (save (processor) == before) << c.name;
        EXPECT_TRUE (qvtest::identical (processor.readCurve (2), curveBefore)) << c.name;
        EXPECT_EQ (processor.currentIrRef(), "factory:Rays") << c.name;
        EXPECT_EQ (processor.levelCorrectionDb.load(), 2.5f) << c.name;
        // The flag must stay clear, so a rejected blob also does not tell the editor the patch
        // changed.
        EXPECT_FALSE (processor.patchChanged.load()) << c.name;
    }

    // A null pointer with a non-zero size must be refused before anything is read from it.
    processor.setStateInformation (nullptr, 100);
    EXPECT_TRUE (save (processor) == before) << "null data";
}

TEST_F (PluginState, RootIsComparedIgnoringCaseAndSavedInItsOwnCase)
{
    auto xml = xmlOf (save (processor));
    // Only the case of the root tag changes; the new `res` value shows that the state was actually
    // applied.
    xml->setTagName ("quorvel");
    paramChild (*xml, "res")->setAttribute ("value", 0.9);

    restore (processor, wrap (*xml));
    EXPECT_NEAR (value (processor, "res"), 0.9f, 1.0e-6f);
    EXPECT_TRUE (processor.patchChanged.load());
    // The next save writes the root in upper case again, whatever case it was read in.
    EXPECT_EQ (xmlOf (save (processor))->getTagName(), "QUORVEL");
}

//==============================================================================
// States from before the impulse-response stage, and the stage's switch-off.
TEST_F (PluginState, ImpulseResponseParametersAndSwitchOff)
{
    // An existing user file for the legacy "irPath".
    const auto folder = qvtest::makeTempFolder ("quorvel-state");
    ASSERT_TRUE (folder.isDirectory());
    const auto wavFile = folder.getChildFile ("room.wav");
    {
        // A short stereo signal that decays: every seventh sample is positive and the rest are
        // negative at 0.3 of that level. Sample 0 is 0.5, and sample 1 is about -0.149.
        juce::AudioBuffer<float> audio (2, 2000);
        for (int n = 0; n < audio.getNumSamples(); ++n)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample (ch, n, 0.5f * std::exp (-0.005f * (float) n) * (n % 7 == 0 ? 1.0f : -0.3f));
        ASSERT_TRUE (qvtest::writeWav (wavFile, audio, 44100.0, 16));
    }

    struct Case
    {
        const char* name;
        bool keepParams;       // the four PARAMs in the state, with iron 1 and the others away from default
        juce::String irRef, irPath;
        float iron, irmix, irpre, irwidth;
        juce::String loadedRef;
    };
    const auto userRef = "file:" + wavFile.getFullPathName();
    // States without the four PARAMs must give iron 0, irmix 1, irpre 0 and irwidth 1 from the
    // migration. Iron 1 holds only when the state names a response, by `irRef` or by `irPath`;
    // `irPath` loads as a "file:" reference.
    const Case cases[] {
        { "older state: no parameters, no response", false, {}, {}, 0.0f, 1.0f, 0.0f, 1.0f, defaultRef },
        { "older state naming a file by irPath", false, {}, wavFile.getFullPathName(), 0.0f, 1.0f, 0.0f, 1.0f, userRef },
        { "stage on with irPath only", true, {}, wavFile.getFullPathName(), 1.0f, 0.4f, 120.0f, 0.3f, userRef },
        { "stage on naming no response", true, {}, {}, 0.0f, 0.4f, 120.0f, 0.3f, defaultRef },
        { "stage on with irRef", true, "factory:Rays", {}, 1.0f, 0.4f, 120.0f, 0.3f, "factory:Rays" },
    };

    for (const auto& c : cases)
    {
        QuorvelAudioProcessor source;
        qvtest::setParam (source, "iron", 1.0f);
        qvtest::setParam (source, "irmix", 0.4f);
        qvtest::setParam (source, "irpre", 120.0f);
        qvtest::setParam (source, "irwidth", 0.3f);
        auto xml = xmlOf (save (source));
        // Every save carries `irRef`, so it is removed first and each case then adds only the
        // references it names.
        xml->removeAttribute ("irRef");
        if (c.irRef.isNotEmpty())
            xml->setAttribute ("irRef", c.irRef);
        if (c.irPath.isNotEmpty())
            xml->setAttribute ("irPath", c.irPath);
        if (! c.keepParams)
            for (auto* id : { "iron", "irmix", "irpre", "irwidth" })
                xml->removeChildElement (paramChild (*xml, id), true);

        // The target starts elsewhere, so the defaults must come from the migration.
        QuorvelAudioProcessor target;
        // Every value here differs from both the source and the migration defaults, so each
        // expected value must come from the restore.
        qvtest::setParam (target, "iron", 1.0f);
        qvtest::setParam (target, "irmix", 0.1f);
        qvtest::setParam (target, "irpre", 300.0f);
        qvtest::setParam (target, "irwidth", 1.7f);
        restore (target, wrap (*xml));

        expectSameValue (value (target, "iron"), c.iron, c.name);
        expectSameValue (value (target, "irmix"), c.irmix, c.name);
        expectSameValue (value (target, "irpre"), c.irpre, c.name);
        expectSameValue (value (target, "irwidth"), c.irwidth, c.name);
        EXPECT_EQ (target.currentIrRef(), c.loadedRef) << c.name;
        // A response is loaded in every case, including those that fall back to the default
        // reference.
        EXPECT_TRUE (target.convolver.irLoaded) << c.name;
        EXPECT_TRUE (target.patchChanged.load()) << c.name;

        // The next save holds the four parameters.
        auto saved = xmlOf (save (target));
        for (auto* id : { "iron", "irmix", "irpre", "irwidth" })
            EXPECT_NE (paramChild (*saved, id), nullptr) << c.name << ": " << id;
    }

    // This is reached only when no ASSERT above has stopped the test, so a failed case leaves the
    // folder behind.
    folder.deleteRecursively();
}

TEST_F (PluginState, PresetMetadataAndUnknownAttributesSurviveToTheNextSave)
{
    auto xml = xmlOf (save (processor));
    // Preset metadata and an attribute the code has no use for; all four must come back in the
    // next save.
    xml->setAttribute ("rating", 4);
    xml->setAttribute ("author", "A. Person");
    xml->setAttribute ("tags", "dark,wide");
    xml->setAttribute ("futureThing", "kept");
    restore (processor, wrap (*xml));

    // An edit made after the restore still must not drop attributes the processor does not know.
    processor.setStateProperty ("uiScale", 0.9); // a later edit does not lose them

    auto saved = xmlOf (save (processor));
    EXPECT_EQ (saved->getIntAttribute ("rating"), 4);
    EXPECT_EQ (saved->getStringAttribute ("author"), "A. Person");
    EXPECT_EQ (saved->getStringAttribute ("tags"), "dark,wide");
    EXPECT_EQ (saved->getStringAttribute ("futureThing"), "kept");
}

TEST_F (PluginState, MissingParameterKeepsItsValueAndTheNextSaveHoldsIt)
{
    // A non-default cutoff on the target; a state without cutoff must leave this value in place
    // rather than reset it to the default.
    qvtest::setParam (processor, "cutoff", 1234.0f);
    qvtest::setParam (processor, "output", -6.0f);
    const auto cutoff = value (processor, "cutoff");

    QuorvelAudioProcessor fresh;
    auto xml = xmlOf (save (fresh));
    xml->removeChildElement (paramChild (*xml, "cutoff"), true);
    paramChild (*xml, "output")->setAttribute ("value", 3.0);
    // A PARAM for no parameter, which must stay in the tree and so raises the next save's child
    // count by one.
    auto* unknown = xml->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "nosuchparam");
    unknown->setAttribute ("value", 7.0);
    restore (processor, wrap (*xml));

    expectSameValue (value (processor, "cutoff"), cutoff, "cutoff");
    expectSameValue (value (processor, "output"), 3.0f, "output");

    auto saved = xmlOf (save (processor));
    ASSERT_NE (paramChild (*saved, "cutoff"), nullptr);
    EXPECT_NEAR (paramChild (*saved, "cutoff")->getDoubleAttribute ("value"), cutoff, 1.0e-3);
    ASSERT_NE (paramChild (*saved, "nosuchparam"), nullptr) << "a child for no parameter stays in the tree";
    EXPECT_EQ (saved->getNumChildElements(), qv::numParameters + 1);

    QuorvelAudioProcessor next;
    restore (next, save (processor));
    // A second instance restored from that save gets the kept cutoff, so the value really was
    // written into the file.
    expectSameValue (value (next, "cutoff"), cutoff, "cutoff after a second trip");
}

TEST_F (PluginState, NonFiniteValuesBecomeTheParameterDefault)
{
    // Several spellings, including a leading blank and a number too large for a double; each must
    // give the parameter's default.
    const std::pair<const char*, const char*> damaged[] {
        { "cutoff", "nan" }, { "res", "NaN" }, { "output", "inf" }, { "mix", "-inf" },
        { "irmix", "1e999" }, { "c2rate", "Infinity" }, { "mod3amt", " nan" },
    };

    moveEveryParameter (processor);
    auto xml = xmlOf (save (processor));
    for (const auto& [id, text] : damaged)
        paramChild (*xml, id)->setAttribute ("value", text);
    // A valid value beside the damaged ones, showing that the rest of the state is still applied.
    paramChild (*xml, "drive")->setAttribute ("value", 0.125);

    QuorvelAudioProcessor target;
    // The target starts away from both the source and the defaults, so a default can only come
    // from the restore.
    moveEveryParameter (target, 0.1f, 0.9f);
    restore (target, wrap (*xml));

    for (const auto& [id, text] : damaged)
    {
        EXPECT_TRUE (std::isfinite (value (target, id))) << id << " from " << text;
        expectSameValue (value (target, id), defaultOf (target, id), juce::String (id) + " from " + text);
    }
    expectSameValue (value (target, "drive"), 0.125f, "drive");
    // `damp` is untouched in the XML, so it must take the source's saved value.
    expectSameValue (value (target, "damp"), value (processor, "damp"), "damp");

    auto saved = xmlOf (save (target));
    for (const auto& [id, text] : damaged)
        EXPECT_TRUE (std::isfinite (paramChild (*saved, id)->getDoubleAttribute ("value"))) << id;
}

using PluginStatePresets = PresetFixture;

TEST_F (PluginStatePresets, PresetLoadGoesThroughTheSameRestore)
{
    QuorvelAudioProcessor fresh;
    auto xml = xmlOf (save (fresh));
    xml->setAttribute ("author", "Them");
    xml->removeAttribute ("irRef");
    // Iron is switched on, but the preset names no response and the restore turns it off, as the
    // migration does.
    paramChild (*xml, "iron")->setAttribute ("value", 1);
    ASSERT_TRUE (defaultRoot().createDirectory().wasOk());
    ASSERT_TRUE (xml->writeTo (defaultRoot().getChildFile ("Plain.quorvel")));

    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.loadUser ("Plain"));

    EXPECT_EQ (valueOf ("iron"), 0.0f) << "the preset names no response";
    EXPECT_EQ (processor.getStateProperty ("author").toString(), "Them");
    // A user preset load sets `presetName` to the file's name.
    EXPECT_EQ (processor.getStateProperty ("presetName").toString(), "Plain");
    EXPECT_EQ (processor.currentIrRef(), defaultRef);
    EXPECT_TRUE (processor.patchChanged.load());
}

// The window's size and palette are the user's: a preset file stores them, but loading it keeps
// the window's own (and, where the window never set them, none). A host's project brings its own.
TEST_F (PluginStatePresets, APresetLoadKeepsTheWindowsSizeAndPalette)
{
    struct Case
    {
        const char* what;
        bool windowSet, fileSet;
    };
    const Case cases[] {
        { "both set", true, true },
        { "an older file without them", true, false },
        { "a window never opened", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        QuorvelAudioProcessor source;
        qvtest::setParam (source, "drive", 0.4f);
        auto xml = xmlOf (save (source));
        if (c.fileSet)
        {
            // The window's scale and palette flag, written into the preset file; the load must
            // ignore both.
            xml->setAttribute ("uiScale", 0.75);
            xml->setAttribute ("alert", 1);
        }
        ASSERT_TRUE (defaultRoot().createDirectory().wasOk());
        ASSERT_TRUE (xml->writeTo (defaultRoot().getChildFile ("Sized.quorvel")));

        QuorvelAudioProcessor p;
        if (c.windowSet)
        {
            // Settings the window has made, which the preset load must keep.
            p.setStateProperty ("uiScale", 0.93);
            p.setStateProperty ("alert", false);
        }

        PresetManager manager (p.apvts);
        ASSERT_TRUE (manager.loadUser ("Sized"));
        EXPECT_NEAR (qvtest::paramValue (p, "drive"), 0.4f, 1.0e-5f) << "the preset's sound came in";

        const auto scale = p.getStateProperty ("uiScale");
        const auto alert = p.getStateProperty ("alert");
        // A window that never set them has none after the load, even though the file holds them.
        EXPECT_EQ (scale.isVoid(), ! c.windowSet);
        EXPECT_EQ (alert.isVoid(), ! c.windowSet);
        if (c.windowSet)
        {
            EXPECT_DOUBLE_EQ ((double) scale, 0.93);
            EXPECT_FALSE ((bool) alert);
        }

        // A preset saved now stores the window's settings as they stand.
        ASSERT_TRUE (manager.save ("Again"));
        const auto again = juce::parseXML (defaultRoot().getChildFile ("Again.quorvel"));
        ASSERT_NE (again, nullptr);
        // The -1 default stands for "no attribute": with no window settings, the new preset stores
        // no scale.
        EXPECT_EQ (again->getDoubleAttribute ("uiScale", -1.0), c.windowSet ? 0.93 : -1.0);

        // The host's own project restores both.
        QuorvelAudioProcessor project;
        project.setStateProperty ("uiScale", 1.5);
        project.setStateProperty ("alert", true);
        // A project restore, unlike a preset load, replaces the window's settings with the
        // project's.
        restore (p, save (project));
        EXPECT_DOUBLE_EQ ((double) p.getStateProperty ("uiScale"), 1.5);
        EXPECT_TRUE ((bool) p.getStateProperty ("alert"));
    }
}

// Whether the patch is a roll's travels with the saved state, so that a reopened project or the
// Standalone's next start does not offer the roll as the preset it was rolled from. Only the saved
// state carries the mark: never the live tree, a preset file or a state without it.
TEST_F (PluginStatePresets, ARollIsSavedAndRestoredAsOne)
{
    using Standing = QuorvelAudioProcessor::PresetStanding;

    auto xml = xmlOf (save (processor));
    xml->setAttribute ("rating", 5);
    xml->setAttribute ("author", "Me");
    // Metadata of the loaded preset, which a roll must not inherit in its save.
    xml->setAttribute ("notes", "mine alone");
    ASSERT_TRUE (defaultRoot().createDirectory().wasOk());
    ASSERT_TRUE (xml->writeTo (defaultRoot().getChildFile ("Mine.quorvel")));

    PresetManager manager (processor.apvts);
    ASSERT_TRUE (manager.loadUser ("Mine"));
    // A fixed seed, so the randomised patch is the same on every run.
    processor.seedDice (7);
    processor.randomisePatch();
    ASSERT_EQ (processor.presetStanding(), Standing::rolled);

    const auto rolled = save (processor);
    const auto saved = xmlOf (rolled);
    EXPECT_EQ (saved->getStringAttribute ("presetStanding"), "rolled");
    EXPECT_EQ (saved->getStringAttribute ("presetName"), "Mine") << "the arrows still step from it";
    // The roll's save drops every preset metadata name that the processor lists.
    for (auto* name : QuorvelAudioProcessor::presetMetadata)
        EXPECT_FALSE (saved->hasAttribute (name)) << name << " is Mine's, not the roll's";
    // The mark is added only when the state is saved; the live tree never holds it.
    EXPECT_TRUE (processor.getStateProperty ("presetStanding").isVoid());

    // Into a new instance (a reopened project), into the same one, and on through a second trip.
    QuorvelAudioProcessor reopened;
    restore (reopened, rolled);
    EXPECT_EQ (reopened.presetStanding(), Standing::rolled);
    EXPECT_TRUE (reopened.getStateProperty ("presetStanding").isVoid());
    EXPECT_EQ (xmlOf (save (reopened))->getStringAttribute ("presetStanding"), "rolled");
    restore (processor, rolled);
    EXPECT_EQ (processor.presetStanding(), Standing::rolled);

    // A state saved without the mark, as older ones are, loads as before: restored, not a preset.
    auto older = xmlOf (rolled);
    older->removeAttribute ("presetStanding");
    QuorvelAudioProcessor old;
    restore (old, wrap (*older));
    // A state without the mark counts as restored, not as a roll.
    EXPECT_EQ (old.presetStanding(), Standing::restored);

    // Saved as a preset, the roll is that preset's: neither the file nor the next project is marked.
    ASSERT_TRUE (manager.save ("Rolled"));
    // Once the roll is saved as a preset it belongs to that preset, and neither the file nor the
    // next project save is marked.
    EXPECT_FALSE (juce::parseXML (defaultRoot().getChildFile ("Rolled.quorvel"))->hasAttribute ("presetStanding"));
    EXPECT_FALSE (xmlOf (save (processor))->hasAttribute ("presetStanding"));
}

//==============================================================================
// A host restores on its own thread while the editor writes properties and curves and the state is
// saved on the message thread. Run under ThreadSanitizer to see races; here nothing may tear or hang.
TEST_F (PluginState, RestoreOnAnotherThreadWhileTheMessageThreadWritesProperties)
{
    const auto curves = testCurves();

    QuorvelAudioProcessor source;
    moveEveryParameter (source);
    for (int i = 0; i < qv::numCurves; ++i)
        source.setCurve (i, curves[(size_t) i]);
    const auto blob = save (source);

    // The host keeps restoring until the message thread has made its writes, and at least twice.
    std::atomic<bool> writing { true };
    std::atomic<int> restores { 0 };
    std::thread host ([&]
    {
        while (writing.load() || restores.load() < 2)
        {
            restore (processor, blob);
            ++restores;
        }
    });

    constexpr int writes = 200;
    int badSaves = 0;
    for (int i = 0; i < writes; ++i)
    {
        processor.setStateProperty ("uiScale", 0.5 + 0.01 * (i % 50));
        processor.setStateProperty ("alert", i % 2 == 0);
        // Slot i takes the curve of the next index: with five curves, write 0 puts the second
        // curve into slot 0.
        processor.setCurve (i % qv::numCurves, curves[(size_t) (i + 1) % qv::numCurves]);
        // Every twentieth write loads a response, alternating: write 0 loads "factory:Rays", write
        // 20 the default, write 40 "factory:Rays" again.
        if (i % 20 == 0)
            processor.loadImpulseRef (i % 40 == 0 ? "factory:Rays" : defaultRef);

        auto xml = xmlOf (save (processor));
        // A save counts as bad if it fails to unwrap or does not have one PARAM per parameter.
        badSaves += xml != nullptr && xml->getNumChildElements() == qv::numParameters ? 0 : 1;
    }
    writing = false;
    host.join();

    EXPECT_EQ (badSaves, 0) << "of " << writes << " saves, " << restores.load() << " restores";
    // The host's restores raised the flag, whichever of them ran last.
    ASSERT_TRUE (processor.patchChanged.load());

    // Whatever the interleaving, each slot holds the curve its property names.
    for (int i = 0; i < qv::numCurves; ++i)
    {
        // Properties are numbered from 1, so slot 0's curve text is under "curve1".
        const auto text = processor.getStateProperty ("curve" + juce::String (i + 1)).toString();
        EXPECT_TRUE (qvtest::identical (processor.readCurve (i), qv::Curve::fromString (text))) << "curve " << i + 1;
    }
    // Whatever the order of writes and restores, the loaded response must match the reference the
    // state names.
    EXPECT_EQ (processor.currentIrRef(), processor.getStateProperty ("irRef").toString());
}

// The editor reads the current impulse-response reference on the message thread while a host loads
// states on its own. Run under ThreadSanitizer to see a race; here every read is a whole reference.
TEST_F (PluginState, ImpulseReferenceReadsWholeWhileAHostRestores)
{
    QuorvelAudioProcessor rays, block;
    rays.loadImpulseRef ("factory:Rays");
    block.loadImpulseRef (defaultRef);
    // Two states that differ only in their response reference, restored in turn by the host
    // thread.
    const juce::MemoryBlock blobs[] { save (rays), save (block) };

    std::atomic<bool> reading { true };
    std::atomic<int> restores { 0 };
    std::thread host ([&]
    {
        while (reading.load())
            restore (processor, blobs[restores++ % 2]);
    });

    int reads = 0, wrong = 0;
    // At least 400 reads, and more until four restores have run, so reads overlap several changes
    // of reference.
    for (; reads < 400 || restores.load() < 4; ++reads)
    {
        const auto ref = processor.currentIrRef();
        // A read counts as wrong if it is neither of the two references, for example half of one
        // and half of the other.
        wrong += ref == "factory:Rays" || ref == defaultRef ? 0 : 1;
    }
    reading = false;
    host.join();

    EXPECT_EQ (wrong, 0) << "of " << reads << " reads during " << restores.load() << " restores";
}

// The editor polls the replacement count on the message thread while a host restores on its own:
// once it sees the count move, the curves and the impulse response are those of the new state.
TEST_F (PluginState, ReplacementCountIsRaisedOnceTheNewStateIsWhole)
{
    const auto curves = testCurves();
    QuorvelAudioProcessor source;
    for (int i = 0; i < qv::numCurves; ++i)
        source.setCurve (i, curves[(size_t) i]);
    source.loadImpulseRef ("factory:Rays");
    const auto blob = save (source);

    const auto before = processor.stateReplacements();
    std::thread host ([&] { restore (processor, blob); });

    // Spins until the host's restore raises the count; every check after this must already see the
    // new state.
    while (processor.stateReplacements() == before)
        std::this_thread::yield();

    for (int i = 0; i < qv::numCurves; ++i)
        EXPECT_TRUE (qvtest::identical (processor.readCurve (i), curves[(size_t) i])) << "curve " << i + 1;
    EXPECT_EQ (processor.currentIrRef(), "factory:Rays");
    host.join();
    // One restore raises the count by exactly one.
    EXPECT_EQ (processor.stateReplacements(), before + 1);
}
