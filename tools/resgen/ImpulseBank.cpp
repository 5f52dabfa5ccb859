/*
 * Synthesises a bank of stereo impulse responses, one for each entry in a fixed design table. A
 * room is built per channel from a banded, decaying noise tail, early reflections, optional
 * repeating echoes and narrow resonances. A speaker cabinet is built from an impulse and short
 * noise passed through a fixed filter chain. render() seeds a random generator from the design's
 * name and fills both channels; for rooms it then filters and cross-blends them to the wanted
 * correlation. Finally it fades the end, normalises the peak and interleaves left and right, and
 * makeImpulseResponses collects the results in table order.
 */
#include "ImpulseBank.h"

#include "SynthDsp.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace resgen
{
namespace
{
// A narrow band of the room that rings on (bottles, silos, glass).
struct Resonance
{
    // decayScale multiplies the room's rt60 for this resonance's own ringing; level is further
    // multiplied by sqrt(q) where it is used.
    double freq = 0.0, q = 10.0, level = 0.0, decayScale = 1.0;
};

// A room, hall or space: a diffuse tail of noise decaying in three bands, early reflections,
// optional repeating diffuse echoes (long echoes or flutter) and resonances.
struct RoomDesign
{
    double rt60 = 1.0;                 // mid-band decay to -60 dB (s)
    double lowScale = 1.1;             // decay of the lows (< 350 Hz) relative to rt60
    double highScale = 0.6;            // decay of the highs (> 3.5 kHz) relative to rt60
    double brightness = 9000.0;        // overall low-pass corner (Hz)
    double lowCut = 40.0;              // overall high-pass corner (Hz)
    double tailDelayMs = 10.0;         // start of the diffuse tail
    double attackMs = 8.0;             // build-up of the diffuse tail
    double erSpanMs = 40.0;            // time over which the early reflections arrive
    // The number of random reflections, besides the direct impulse that opens each channel.
    int erCount = 12;
    double erLevel = 1.0;              // early reflections relative to the tail's initial level
    double correlation = 0.15;         // between left and right
    double echoMs = 0.0;               // period of repeating echoes (0: none)
    double echoLevel = 0.0;
    double echoBurstMs = 5.0;          // length of each echo's diffuse burst
    bool pingPong = false;             // echoes alternate between the sides
    std::vector<Resonance> resonances;
};

// A speaker cabinet as a close microphone hears it: a short filtered burst.
struct CabinetDesign
{
    double highPass = 80.0;
    double thumpFreq = 120.0, thumpDb = 3.0;
    double presenceFreq = 2500.0, presenceDb = 5.0;
    double lowPass = 5000.0, lowPassQ = 0.9;
    double roomLevel = 0.0;            // a trace of the room around the cabinet
};

struct Design
{
    const char* name;
    int frames;
    // Chooses which of room and cab render() uses; the other one stays at its defaults.
    bool cabinet;
    RoomDesign room;
    CabinetDesign cab;
};

// Wrap a room or a cabinet into a Design with its name and its length in frames at
// impulseSampleRate.
Design roomDesign (const char* name, int frames, RoomDesign room) { return { name, frames, false, std::move (room), {} }; }
Design cabinetDesign (const char* name, int frames, CabinetDesign cab) { return { name, frames, true, {}, cab }; }

// A positional builder whose arguments follow the column header above designs().
RoomDesign room (double rt, double lowScale, double highScale, double brightness, double lowCut,
                 double tailDelayMs, double attackMs, double erSpanMs, int erCount, double erLevel, double correlation)
{
    RoomDesign r;
    r.rt60 = rt; r.lowScale = lowScale; r.highScale = highScale; r.brightness = brightness; r.lowCut = lowCut;
    r.tailDelayMs = tailDelayMs; r.attackMs = attackMs; r.erSpanMs = erSpanMs; r.erCount = erCount;
    r.erLevel = erLevel; r.correlation = correlation;
    return r;
}

// Returns a copy with echoes set; a period or level of zero leaves them off.
RoomDesign withEchoes (RoomDesign r, double periodMs, double level, double burstMs, bool pingPong = false)
{
    r.echoMs = periodMs; r.echoLevel = level; r.echoBurstMs = burstMs; r.pingPong = pingPong;
    return r;
}

RoomDesign withResonances (RoomDesign r, std::vector<Resonance> res)
{
    r.resonances = std::move (res);
    return r;
}

// The name seeds each design's noise, so renaming a design changes its sound; frames fixes its
// length. Both pass unchanged into the resources.
std::vector<Design> designs()
{
    //                                                   rt    low   high  bright  lowcut tail  att   er   n   erLvl corr
    return {
        roomDesign ("Block Inside", 62522,              room (1.25, 1.10, 0.60, 9000,  40, 8,  6,   45, 14, 1.2, 0.15)),
        roomDesign ("Bottle Hall", 28191, withResonances (room (0.55, 1.20, 0.50, 7000,  60, 4,  4,   20,  8, 1.0, 0.20),
                                                          { { 190.0, 18.0, 2.5, 0.9 }, { 455.0, 14.0, 1.5, 0.8 } })),
        roomDesign ("Cement Blocks 1", 66367, withEchoes (room (1.30, 1.00, 0.70, 10000, 50, 10, 5,   50, 16, 1.3, 0.10), 14.0, 0.25, 1.5)),
        roomDesign ("Cement Blocks 2", 95868, withEchoes (room (1.90, 1.00, 0.70, 10000, 50, 12, 6,   60, 18, 1.2, 0.10), 17.0, 0.20, 1.5)),
        roomDesign ("Chateau de Logne, Outside", 38741,
                    withEchoes (room (0.70, 0.90, 0.50, 8000,  60, 20, 15, 120, 10, 2.0, 0.05), 95.0, 0.60, 6.0)),
        roomDesign ("Conic Long Echo Hall", 176519, withEchoes (room (3.40, 1.15, 0.55, 8000, 40, 25, 30, 80, 16, 1.0, 0.20), 170.0, 0.80, 12.0)),
        roomDesign ("Deep Space", 7178,                 room (0.14, 1.30, 0.40, 5000,  50, 2,  3,   10,  6, 0.8, 0.00)),
        roomDesign ("Derlon Sanctuary", 176547,         room (3.60, 1.25, 0.50, 7500,  35, 30, 40,  90, 18, 0.9, 0.15)),
        cabinetDesign ("Direct Cabinet N1", 759,  { 90.0, 120.0, 3.0, 2500.0, 5.0, 5000.0, 0.9, 0.0 }),
        cabinetDesign ("Direct Cabinet N2", 1634, { 75.0, 105.0, 4.0, 1900.0, 4.0, 4200.0, 1.1, 0.0 }),
        cabinetDesign ("Direct Cabinet N3", 4097, { 80.0, 130.0, 3.0, 3000.0, 6.0, 6000.0, 0.8, 0.04 }),
        cabinetDesign ("Direct Cabinet N4", 1730, { 100.0, 150.0, 2.0, 2200.0, 3.0, 3500.0, 1.3, 0.0 }),
        roomDesign ("Five Columns Long", 176546,        room (3.20, 1.15, 0.60, 9000,  40, 18, 25,  70, 16, 1.0, 0.20)),
        roomDesign ("Five Columns", 88431,              room (1.70, 1.10, 0.60, 9000,  40, 14, 15,  55, 14, 1.0, 0.20)),
        roomDesign ("French 18th Century Salon", 88300, room (1.25, 1.10, 0.55, 8000,  45, 9,  10,  40, 16, 1.1, 0.25)),
        roomDesign ("Going Home", 176536,               room (3.70, 1.30, 0.45, 6000,  35, 40, 120, 100, 10, 0.4, 0.10)),
        roomDesign ("Greek 7 Echo Hall", 55824, withEchoes (room (1.10, 1.10, 0.60, 8500, 50, 15, 10, 50, 12, 1.0, 0.15), 62.0, 0.70, 5.0)),
        roomDesign ("Highly Damped Large Room", 41763,  room (0.45, 1.00, 0.35, 5500,  45, 12, 8,   60, 14, 1.4, 0.10)),
        roomDesign ("In The Silo Revised", 47766, withResonances (room (0.90, 1.20, 0.60, 8000, 45, 8, 6, 35, 10, 1.0, 0.20),
                                                                  { { 120.0, 25.0, 1.4, 1.0 }, { 310.0, 20.0, 0.9, 0.8 } })),
        roomDesign ("In The Silo", 114426, withResonances (room (2.30, 1.20, 0.60, 8000, 40, 10, 8, 40, 10, 1.0, 0.20),
                                                          { { 120.0, 25.0, 1.6, 1.0 }, { 310.0, 20.0, 1.1, 0.85 } })),
        roomDesign ("Large Bottle Hall", 176550, withResonances (room (3.30, 1.20, 0.55, 7500, 40, 20, 25, 70, 14, 0.9, 0.20),
                                                                { { 150.0, 16.0, 2.0, 0.9 }, { 340.0, 12.0, 1.2, 0.8 } })),
        roomDesign ("Large Long Echo Hall", 176584, withEchoes (room (3.60, 1.15, 0.55, 8000, 40, 25, 30, 90, 16, 1.0, 0.20), 210.0, 0.80, 15.0)),
        roomDesign ("Large Wide Echo Hall", 176596, withEchoes (room (3.40, 1.15, 0.55, 8500, 40, 25, 30, 90, 16, 1.0, -0.05), 150.0, 0.80, 12.0, true)),
        roomDesign ("Masonic Lodge", 53502,             room (1.05, 1.15, 0.55, 8000,  45, 12, 10,  45, 14, 1.0, 0.20)),
        roomDesign ("Musikvereinsaal", 132450,          room (2.20, 1.20, 0.60, 8500,  35, 18, 18,  80, 20, 1.0, 0.15)),
        roomDesign ("Narrow Bumpy Space", 56663, withEchoes (room (0.95, 1.00, 0.60, 8500, 60, 6, 4, 30, 14, 1.0, 0.35), 9.0, 0.30, 1.0)),
        roomDesign ("Nice Drum Room", 49465,            room (0.70, 1.00, 0.70, 11000, 50, 6,  4,   30, 16, 1.3, 0.15)),
        roomDesign ("On a Star", 154497, withResonances (room (3.00, 0.90, 0.90, 14000, 80, 20, 90, 60, 8, 0.3, 0.05),
                                                        { { 2400.0, 30.0, 0.45, 1.0 }, { 3700.0, 30.0, 0.35, 1.0 } })),
        roomDesign ("Parking Garage", 164363, withEchoes (room (2.80, 1.00, 0.65, 9500, 45, 14, 10, 70, 14, 1.4, 0.15), 22.0, 0.15, 2.0)),
        roomDesign ("Rays", 87635,                      room (1.60, 0.90, 0.80, 13000, 70, 15, 60,  50,  8, 0.35, 0.05)),
        roomDesign ("Right Glass Triangle", 176477, withResonances (room (3.40, 0.90, 0.85, 13000, 60, 10, 10, 40, 12, 1.0, 0.15),
                                                                   { { 1250.0, 40.0, 1.0, 1.0 }, { 2890.0, 40.0, 0.8, 0.9 }, { 5200.0, 40.0, 0.5, 0.8 } })),
        roomDesign ("Ruby Room", 55368,                 room (0.90, 1.15, 0.50, 7000,  45, 7,  6,   35, 14, 1.1, 0.20)),
        roomDesign ("Scala Milan Opera Hall", 88594,    room (1.45, 1.20, 0.55, 8000,  35, 16, 14,  70, 18, 0.9, 0.15)),
        roomDesign ("Small Drum Room", 33582,           room (0.45, 1.00, 0.70, 11000, 55, 4,  3,   20, 12, 1.3, 0.20)),
        roomDesign ("Small Prehistoric Cave", 48453, withResonances (room (0.95, 1.15, 0.45, 6500, 45, 10, 8, 60, 10, 1.4, 0.10),
                                                                    { { 230.0, 10.0, 1.0, 0.8 } })),
        roomDesign ("St Nicolaes Church", 352193,       room (6.00, 1.30, 0.45, 7000,  30, 35, 50, 120, 20, 0.8, 0.15)),
        roomDesign ("Trig Room", 46338, withEchoes (room (0.80, 1.00, 0.65, 9500, 50, 6, 4, 30, 14, 1.1, 0.20), 11.0, 0.25, 1.0)),
        roomDesign ("Vocal Duo", 132270,                room (2.00, 0.95, 0.75, 12000, 90, 2,  3,    8,  6, 0.5, 0.00)),
    };
}

// A per-sample exponential decay, by multiplication instead of a power per sample.
class Decay
{
public:
    // After rt60 * rate samples the product of the steps is 10^-3, that is -60 dB in amplitude;
    // for rt60 = 1.25 the gain reaches 0.1 after about 0.42 s.
    Decay (double rt60, double rate) : step (std::pow (10.0, -3.0 / (rt60 * rate))) {}
    double next() noexcept
    {
        const auto g = gain;
        gain *= step;
        return g;
    }

private:
    double step, gain = 1.0;
};

using Channel = std::vector<double>;

void addRoomChannel (Channel& out, const RoomDesign& d, Random& rng, int channel)
{
    const auto rate = (double) impulseSampleRate;
    const auto frames = (int) out.size();
    // The tail starts this many samples in, and nothing of it is written before that point.
    const auto tailStart = (int) std::lround (d.tailDelayMs * 0.001 * rate);

    // Diffuse tail: independent noise per band, so the bands add in energy whatever their phase.
    // The band levels tilt the spectrum down towards the highs, as walls and air do.
    {
        // The four bands split at 250, 1000 and 4000 Hz: below 250, 250 to 1000, 1000 to 4000, and
        // above 4000.
        constexpr double q = 0.7071;
        auto low = Biquad::lowPass (rate, 250.0, q);
        auto lowMidHp = Biquad::highPass (rate, 250.0, q), lowMidLp = Biquad::lowPass (rate, 1000.0, q);
        auto highMidHp = Biquad::highPass (rate, 1000.0, q), highMidLp = Biquad::lowPass (rate, 4000.0, q);
        auto high = Biquad::highPass (rate, 4000.0, q);
        // Lows decay at rt60 * lowScale, low mids at rt60, high mids halfway between rt60 and rt60
        // * highScale, and highs at rt60 * highScale; with rt60 = 1.25 and highScale = 0.6, the
        // high mids take 1.0 s and the highs 0.75 s.
        Decay lowDecay (d.rt60 * d.lowScale, rate), lowMidDecay (d.rt60, rate),
              highMidDecay (d.rt60 * 0.5 * (1.0 + d.highScale), rate), highDecay (d.rt60 * d.highScale, rate);
        // A floor of 0.1 ms, so that -t / attack never divides by zero when attackMs is 0.
        const auto attack = std::max (1.0e-4, d.attackMs * 0.001);

        std::vector<Biquad> ringing;
        std::vector<Decay> ringDecay;
        for (const auto& r : d.resonances)
        {
            // The right channel rings 0.4% higher, so the two sides do not ring in step.
            ringing.push_back (Biquad::bandPass (rate, r.freq * (channel == 0 ? 1.0 : 1.004), r.q));
            ringDecay.emplace_back (d.rt60 * r.decayScale, rate);
        }

        // All filters and decays advance only from tailStart, so every decay is measured from the
        // start of the tail, not from time zero.
        for (int n = tailStart; n < frames; ++n)
        {
            const auto t = (n - tailStart) / rate;
            // Fades the tail in: with attackMs = 8 it reaches 63% at 8 ms and 95% at 24 ms.
            const auto build = 1.0 - std::exp (-t / attack);
            // The band weights 1, 0.75, 0.45 and 0.22 tilt the level down towards the highs; each
            // band draws its own Gaussian sample.
            auto v = 1.0 * low.process (rng.gaussian()) * lowDecay.next()
                   + 0.75 * lowMidLp.process (lowMidHp.process (rng.gaussian())) * lowMidDecay.next()
                   + 0.45 * highMidLp.process (highMidHp.process (rng.gaussian())) * highMidDecay.next()
                   + 0.22 * high.process (rng.gaussian()) * highDecay.next();

            // Each resonance is band-passed noise, scaled by its level times the square root of
            // its Q and decaying at rt60 * decayScale; the build-up below applies to it as well.
            for (size_t i = 0; i < ringing.size(); ++i)
                v += d.resonances[i].level * std::sqrt (d.resonances[i].q) * ringing[i].process (rng.gaussian()) * ringDecay[i].next();

            out[(size_t) n] += build * v;
        }
    }

    // Early reflections: sparse at first, denser towards the tail, each side its own pattern.
    {
        Channel er (out.size(), 0.0);
        // The right channel's direct impulse, and with it every reflection, arrives 0.35 ms later.
        const auto firstOffset = channel == 0 ? 0 : (int) std::lround (0.00035 * rate);
        er[(size_t) firstOffset] += d.erLevel;
        for (int k = 0; k < d.erCount; ++k)
        {
            // The square root of a uniform spread bunches arrival times towards the end of the
            // span: with 14 reflections over 45 ms, the first falls in 0..12 ms and the last in
            // 43.4..45 ms.
            const auto t = d.erSpanMs * 0.001 * std::sqrt ((k + rng.uniform()) / d.erCount);
            const auto n = (int) std::lround (t * rate) + firstOffset;
            // A reflection that would land past the end of the response is dropped.
            if (n >= frames)
                continue;
            const auto sign = rng.uniform() < 0.5 ? -1.0 : 1.0;
            // Random polarity, an amplitude of 0.35 plus 0.65 times a uniform draw of erLevel,
            // weakened by the room's decay at that time and by a further 0.8.
            er[(size_t) n] += sign * d.erLevel * (0.35 + 0.65 * rng.uniform()) * decayGain (t, d.rt60) * 0.8;
        }

        // Reflections are softened by a one-pole low-pass at the room's brightness, capped at 9000
        // Hz, and doubled when they are added.
        OnePole absorb (rate, std::min (d.brightness, 9000.0));
        for (size_t i = 0; i < er.size(); ++i)
            out[i] += absorb.process (er[i]) * 2.0;
    }

    // Repeating diffuse echoes: long echoes between far walls, or flutter between near ones.
    if (d.echoMs > 0.0 && d.echoLevel > 0.0)
    {
        // The guard above keeps echoMs positive, which lets the loop below end once an echo would
        // start past the last frame.
        OnePole dull (rate, 4500.0);
        Channel echoes (out.size(), 0.0);
        const auto burstTau = d.echoBurstMs * 0.001 / 3.0;
        for (int k = 1;; ++k)
        {
            // Echo k is centred at k periods, nudged by 0.02 times a bipolar random draw so the
            // repeats are not exactly periodic.
            const auto centre = k * d.echoMs * 0.001 * (1.0 + 0.02 * rng.bipolar());
            const auto start = (int) std::lround (centre * rate);
            if (start >= frames)
                break;
            // Echoes fade faster than the tail, at 0.85 of rt60.
            auto level = d.echoLevel * decayGain (centre, d.rt60 * 0.85);
            // With ping-pong, odd echoes are full on the right and even ones are full on the left;
            // the other side gets 0.35 of the level.
            if (d.pingPong && (k % 2) != channel)
                level *= 0.35;
            // A burst lasts six time constants (twice echoBurstMs) plus one sample, and is cut off
            // at the end of the response; with echoBurstMs = 12, tau is 4 ms and the burst 24 ms.
            const auto length = std::min (frames - start, (int) std::lround (6.0 * burstTau * rate) + 1);
            for (int i = 0; i < length; ++i)
            {
                const auto t = i / rate;
                // A 0.4 ms rise followed by a decay with burstTau, shaping Gaussian noise.
                const auto shape = (1.0 - std::exp (-t / 0.0004)) * std::exp (-t / burstTau);
                echoes[(size_t) (start + i)] += level * shape * rng.gaussian();
            }
        }
        // The summed echoes pass through one low-pass at 4500 Hz, duller than the early
        // reflections.
        for (size_t i = 0; i < echoes.size(); ++i)
            out[i] += dull.process (echoes[i]);
    }
}

void addCabinetChannel (Channel& out, const CabinetDesign& d, Random& rng, int channel)
{
    const auto rate = (double) impulseSampleRate;
    const auto frames = (int) out.size();
    // The duration in seconds; the cabinet's decays are set relative to it, so a longer response
    // decays more slowly.
    const auto duration = frames / rate;

    // Excitation: the cone's impulse plus a short diffuse burst (cone break-up, the box's panels)
    // decaying over the response, and for some a trace of the surrounding room.
    Channel x (out.size(), 0.0);
    // The right microphone's impulse and noise start 2 samples later; because both sides share the
    // seed, the same noise values land 2 samples later on the right.
    const auto micOffset = channel == 0 ? 0 : 2;
    x[(size_t) micOffset] = 1.0;
    // Noise at 0.12 that reaches -60 dB at 80% of the response.
    Decay burst (duration * 0.8, rate);
    for (int n = micOffset; n < frames; ++n)
        x[(size_t) n] += 0.12 * rng.gaussian() * burst.next();

    if (d.roomLevel > 0.0)
    {
        Decay roomDecay (duration * 0.7, rate);
        // The room trace begins 3 ms in and reaches -60 dB at 70% of the response.
        const auto start = (int) std::lround (0.003 * rate);
        for (int n = start; n < frames; ++n)
            x[(size_t) n] += d.roomLevel * rng.gaussian() * roomDecay.next();
    }

    // The right microphone's scoop and presence sit 6% higher, the only difference in filtering
    // between the two sides.
    const auto spread = channel == 0 ? 1.0 : 1.06;
    auto hp = Biquad::highPass (rate, d.highPass, 0.7071);
    auto thump = Biquad::peak (rate, d.thumpFreq, 1.2, d.thumpDb);
    // A fixed 3 dB cut at 500 Hz on every cabinet.
    auto scoop = Biquad::peak (rate, 500.0 * spread, 1.0, -3.0);
    auto presence = Biquad::peak (rate, d.presenceFreq * spread, 1.5, d.presenceDb);
    // Two low-passes in series, the second 10% higher and using the design's Q.
    auto lp1 = Biquad::lowPass (rate, d.lowPass, 0.6);
    auto lp2 = Biquad::lowPass (rate, d.lowPass * 1.1, d.lowPassQ);

    for (size_t i = 0; i < out.size(); ++i)
        out[i] += lp2.process (lp1.process (presence.process (scoop.process (thump.process (hp.process (x[i]))))));
}

std::vector<float> render (const Design& design)
{
    const auto rate = (double) impulseSampleRate;
    const auto frames = (size_t) design.frames;
    std::array<Channel, 2> ch { Channel (frames, 0.0), Channel (frames, 0.0) };
    // The seed depends only on the name, so different designs get different noise.
    const auto seed = hashName (design.name);

    // A room offsets the seed by a different multiple of the constant for each channel, giving
    // left and right different seeds.
    for (int c = 0; c < 2; ++c)
    {
        // A cabinet is one source heard by two close microphones: both sides share its excitation.
        Random rng (design.cabinet ? seed : seed + 0x9e3779b97f4a7c15ULL * (std::uint64_t) (c + 1));
        if (design.cabinet)
            addCabinetChannel (ch[(size_t) c], design.cab, rng, c);
        else
            addRoomChannel (ch[(size_t) c], design.room, rng, c);
    }

    if (! design.cabinet)
    {
        const auto& d = design.room;
        for (auto& channel : ch)
        {
            // An overall band limit on each channel: a high-pass at lowCut and a low-pass at
            // brightness, applied to the whole sum.
            auto hp = Biquad::highPass (rate, d.lowCut, 0.7071);
            auto lp = Biquad::lowPass (rate, d.brightness, 0.7071);
            for (auto& s : channel)
                s = lp.process (hp.process (s));
        }

        // Blend the two sides to the design's correlation (independent sides have none).
        const auto theta = 0.5 * std::asin (std::clamp (d.correlation, -0.95, 0.95));
        const auto a = std::cos (theta), b = std::sin (theta);
        for (size_t i = 0; i < frames; ++i)
        {
            // Both old values are read before either one is overwritten.
            const auto l = ch[0][i], r = ch[1][i];
            ch[0][i] = a * l + b * r;
            ch[1][i] = b * l + a * r;
        }
    }

    // A raised-cosine fade over the last part, so the response never stops on a step.
    const auto fade = std::max<size_t> (16, (size_t) (frames * (design.cabinet ? 0.25 : 0.12)));
    // The fade covers 12% of a room and 25% of a cabinet, at least 16 frames; with 62522 frames it
    // is 7502. The gain runs from 0 at the last frame to nearly 1 at fade frames before it, and i
    // < frames guards responses shorter than the fade.
    for (size_t i = 0; i < fade && i < frames; ++i)
    {
        const auto g = 0.5 - 0.5 * std::cos (pi * (double) i / (double) fade);
        ch[0][frames - 1 - i] *= g;
        ch[1][frames - 1 - i] *= g;
    }

    double peak = 0.0;
    for (const auto& channel : ch)
        for (auto s : channel)
            peak = std::max (peak, std::abs (s));
    // Scales the louder channel's peak to 0.89 of full scale, with one gain for both channels so
    // their balance stays; a silent response stays at zero.
    const auto gain = peak > 0.0 ? 0.89 / peak : 0.0;

    // Left then right in each frame.
    std::vector<float> interleaved (frames * 2);
    for (size_t i = 0; i < frames; ++i)
    {
        interleaved[2 * i] = (float) (ch[0][i] * gain);
        interleaved[2 * i + 1] = (float) (ch[1][i] * gain);
    }
    return interleaved;
}
} // namespace

// One resource per design, in table order; each render finishes before the next one starts.
std::vector<ImpulseResource> makeImpulseResponses()
{
    std::vector<ImpulseResource> out;
    for (const auto& d : designs())
        out.push_back ({ d.name, d.frames, render (d) });
    return out;
}
} // namespace resgen
