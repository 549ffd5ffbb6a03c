/*
 * Turns the sends of one mixed block into reverb sound. BeginReverbBlock blends the active reverbs
 * into one target and opens a send buffer, EndReverbBlock moves what was gathered there to a
 * queue, and RenderGlobalReverb takes frames from that queue and runs them through the delay
 * lines. The queue lets gathering and rendering happen at different moments of the mix.
 * ReverbRender holds all state between blocks, and goes to sleep once its lines have run silent.
 * Gains, delays and diffusion follow the target each block, while the costlier comb gains are
 * recomputed only when the decay changes.
 */
#include "Platform/SoundKit/KitObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The global reverb. Every channel sends its output, at its reverb
// properties' Room level, to one bus; the unit "SFX Reverb" renders that bus
// through a small reverb whose character is the blend of the active 3D
// reverbs around the listener:
// - pre-delay line: early reflections tapped at ReflectionsDelay, at
//   Room + Reflections mB; the late part enters at ReflectionsDelay +
//   ReverbDelay;
// - four feedback combs per output channel, each gain set for a 60 dB decay
//   over DecayTime, with a one-pole low-pass in the loop that makes the decay
//   at HFReference DecayHFRatio times as long;
// - two all-passes in series, their gain following Diffusion;
// - the late part at Room + Reverb mB.
// A reverb weighs 1 with the listener inside its minimum distance, falling
// linearly to 0 at its maximum; overlapping reverbs blend by their weights,
// which sum to at most 1.

namespace soundkit
{
namespace
{
constexpr int kReverbCombs = 4;
constexpr int kReverbAllPasses = 2;
// Lengths at 44.1 kHz, mutually prime; each further channel adds a spread.
constexpr int kReverbCombLengths[kReverbCombs] = {1116, 1188, 1277, 1356};
constexpr int kReverbAllPassLengths[kReverbAllPasses] = {556, 441};
constexpr int kReverbChannelSpread = 23;
// The sum of the largest ReflectionsDelay and ReverbDelay that BeginReverbBlock lets through, so
// the latest tap still fits the pre-delay line.
constexpr float kReverbMaxPreDelay = 0.3f + 0.1f;
constexpr float kReverbSilence = 1e-10f;

float ReverbClamp(float value, float low, float high)
{
    if (!(value >= low)) // NaN too
        return low;
    return value > high ? high : value;
}

// A circular buffer: the slot at position is the oldest sample, read before it is overwritten, so
// the delay equals the buffer's length.
struct ReverbLine
{
    KitVector<float> buffer;
    size_t position = 0;

    void Reset(size_t length)
    {
        // At least one sample, so the position always has a slot to point at, even at very low
        // rates.
        buffer.assign(std::max<size_t>(length, 1), 0.0f);
        position = 0;
    }
};

struct ReverbChannel
{
    ReverbLine preDelay;
    ReverbLine combs[kReverbCombs];
    float combFilter[kReverbCombs] = {};
    float combGain[kReverbCombs] = {};
    float combDamping[kReverbCombs] = {};
    ReverbLine allPasses[kReverbAllPasses];
};

// What the blend of the reverbs asks for.
struct ReverbTarget
{
    float early = 0.0f;
    float late = 0.0f;
    float reflectionsDelay = 0.0f;
    float reverbDelay = 0.0f;
    float decayTime = 1.0f;
    float decayHFRatio = 1.0f;
    float hfReference = 5000.0f;
    float diffusion = 100.0f;

    bool Audible() const { return early > 0.0f || late > 0.0f; }
    // Compares just what the comb gains depend on. Levels, delays and diffusion are read afresh by
    // every Process and need no reshaping.
    bool SameShape(const ReverbTarget& other) const
    {
        return decayTime == other.decayTime && decayHFRatio == other.decayHFRatio &&
               hfReference == other.hfReference;
    }
};

// The pole of y = (1 - a) x + a y[-1] whose gain at angular frequency w is r
// (0 < r < 1); a = 0 passes everything.
float DampingPole(float r, float w)
{
    // A high band that should last as long as the low one, or longer, needs no damping. This also
    // catches NaN and keeps c below from being zero.
    if (!(r < 1.0f))
        return 0.0f;
    // Setting the filter's squared gain at w to r squared gives c a^2 - 2 b a + c = 0. The two
    // roots multiply to 1, so the smaller one is the stable pole. For r = 0.5 and w = pi/2, b is 1
    // and c is 0.75, which gives a = 0.45.
    const double r2 = static_cast<double>(r) * r;
    const double b = 1.0 - r2 * std::cos(w);
    const double c = 1.0 - r2;
    const double disc = std::max(0.0, b * b - c * c);
    return static_cast<float>(ReverbClamp(static_cast<float>((b - std::sqrt(disc)) / c), 0.0f, 0.999f));
}
} // namespace

struct ReverbRender
{
    int channels = 0;
    int rate = 0;
    KitVector<ReverbChannel> lines;
    ReverbTarget target;
    ReverbTarget shaped; // the target the comb gains were computed for
    bool hasShape = false;
    size_t earlyTap = 0;
    size_t lateTap = 0;
    float allPassGain = 0.0f;
    // Sends gathered during the last blocks, waiting for the unit's render.
    KitVector<float> queue;
    // Frames in use at the front of queue; the vector itself only grows and may be longer.
    size_t queuedFrames = 0;
    // The send buffer of the block being mixed. system.reverbSend points into it between
    // BeginReverbBlock and EndReverbBlock.
    KitVector<float> pending;
    KitVector<float> input;
    // True while the lines may still hold sound, so that a tail is rendered after the sends have
    // stopped.
    bool awake = false;
    size_t quietFrames = 0;
    size_t silentLoopFrames = 0;
    size_t longestLoop = 0;

    void Allocate(int outputChannels, int sampleRate)
    {
        channels = outputChannels;
        rate = sampleRate;
        lines.clear();
        lines.resize(static_cast<size_t>(channels));
        longestLoop = 0;
        // Keeps the delays equal in time at every rate. At 48 kHz the first comb becomes 1116 *
        // 48000 / 44100 = 1214 samples, and that of the second channel, 23 longer at 44.1 kHz,
        // becomes 1239.
        const double scale = rate / 44100.0;
        for (int c = 0; c < channels; ++c)
        {
            ReverbChannel& line = lines[c];
            // Two samples more than the longest delay: one because a tap reaches back at most
            // length - 1, one for rounding.
            line.preDelay.Reset(static_cast<size_t>(kReverbMaxPreDelay * rate) + 2);
            for (int k = 0; k < kReverbCombs; ++k)
                line.combs[k].Reset(static_cast<size_t>((kReverbCombLengths[k] + kReverbChannelSpread * c) * scale));
            for (int k = 0; k < kReverbAllPasses; ++k)
                line.allPasses[k].Reset(
                    static_cast<size_t>((kReverbAllPassLengths[k] + kReverbChannelSpread * c) * scale));
            for (const ReverbLine& comb : line.combs)
                longestLoop = std::max(longestLoop, comb.buffer.size());
            for (const ReverbLine& pass : line.allPasses)
                longestLoop = std::max(longestLoop, pass.buffer.size());
        }
        hasShape = false;
        awake = false;
    }

    // Silences the lines but keeps their lengths, positions and comb gains, so the next sound can
    // start without Allocate or Shape.
    void Clear()
    {
        for (ReverbChannel& line : lines)
        {
            std::fill(line.preDelay.buffer.begin(), line.preDelay.buffer.end(), 0.0f);
            for (ReverbLine& comb : line.combs)
                std::fill(comb.buffer.begin(), comb.buffer.end(), 0.0f);
            for (ReverbLine& pass : line.allPasses)
                std::fill(pass.buffer.begin(), pass.buffer.end(), 0.0f);
            std::fill(line.combFilter, line.combFilter + kReverbCombs, 0.0f);
        }
        awake = false;
        quietFrames = 0;
        silentLoopFrames = 0;
    }

    // Changes the gains only and leaves the samples in the loops, so a tail goes on with its new
    // decay when the listener moves between reverbs.
    void Shape()
    {
        if (hasShape && shaped.SameShape(target))
            return;
        shaped = target;
        hasShape = true;
        // Held below half the sample rate, where the filter formula has a meaning: at 22050 Hz a
        // reference of 20000 Hz becomes 9922.5 Hz.
        const float w = 2.0f * 3.14159265358979f * std::min(target.hfReference, 0.45f * rate) / rate;
        for (ReverbChannel& line : lines)
            for (int k = 0; k < kReverbCombs; ++k)
            {
                const float seconds = static_cast<float>(line.combs[k].buffer.size()) / rate;
                // The loss of one trip round the loop, such that the trips in decayTime add up to
                // a factor of 0.001, or 60 dB. A comb of 1116 samples at 44.1 kHz takes 0.0253 s,
                // so for a decay of 1 s the gain is 0.84.
                const float gain = std::pow(10.0f, -3.0f * seconds / target.decayTime);
                const float gainHF = std::pow(10.0f, -3.0f * seconds / (target.decayTime * target.decayHFRatio));
                line.combGain[k] = gain;
                // The comb gain already applies to all frequencies, so the filter supplies just
                // the extra loss at the reference.
                line.combDamping[k] = DampingPole(gainHF / gain, w);
            }
    }

    // Overwrites out with the wet signal alone. Expects frames * channels interleaved samples in
    // input and an audible target, since Shape divides by its decay time.
    void Process(float* out, unsigned int frames)
    {
        const size_t preLength = lines.empty() ? 1 : lines[0].preDelay.buffer.size();
        // Delays become whole samples, 0.25 s at 48 kHz being 12000. The cap matters because a tap
        // of the full length would wrap round to the newest sample.
        earlyTap = std::min(static_cast<size_t>(target.reflectionsDelay * rate), preLength - 1);
        lateTap = std::min(static_cast<size_t>((target.reflectionsDelay + target.reverbDelay) * rate), preLength - 1);
        // At most 0.6, which keeps the all-pass loops stable. At a diffusion of 0 they are plain
        // delays.
        allPassGain = 0.6f * target.diffusion / 100.0f;
        Shape();
        float loudest = 0.0f;
        bool heard = false;
        for (int c = 0; c < channels; ++c)
        {
            ReverbChannel& line = lines[c];
            ReverbLine& pre = line.preDelay;
            const size_t length = pre.buffer.size();
            for (unsigned int i = 0; i < frames; ++i)
            {
                const float x = input[static_cast<size_t>(i) * channels + c];
                heard = heard || x != 0.0f;
                // Written before the taps are read, so a delay of 0 returns the current sample.
                // Adding length before subtracting the tap keeps the unsigned index from wrapping
                // below zero.
                pre.buffer[pre.position] = x;
                const float early = pre.buffer[(pre.position + length - earlyTap) % length];
                float late = pre.buffer[(pre.position + length - lateTap) % length];
                pre.position = pre.position + 1 == length ? 0 : pre.position + 1;
                float sum = 0.0f;
                for (int k = 0; k < kReverbCombs; ++k)
                {
                    ReverbLine& comb = line.combs[k];
                    const float y = comb.buffer[comb.position];
                    const float a = line.combDamping[k];
                    // The filter sits inside the loop, so high frequencies lose a little more on
                    // each trip. The comb's output y is taken before it.
                    line.combFilter[k] = y * (1.0f - a) + line.combFilter[k] * a;
                    const float fed = late + line.combFilter[k] * line.combGain[k];
                    comb.buffer[comb.position] = fed;
                    // Tracks what enters the loops rather than what leaves them, because quiet
                    // output may still have loud samples behind it.
                    loudest = std::max(loudest, std::fabs(fed));
                    comb.position = comb.position + 1 == comb.buffer.size() ? 0 : comb.position + 1;
                    sum += y;
                }
                // The average of the combs, so their number does not set the loudness.
                float v = sum * (1.0f / kReverbCombs);
                for (int k = 0; k < kReverbAllPasses; ++k)
                {
                    ReverbLine& pass = line.allPasses[k];
                    const float delayed = pass.buffer[pass.position];
                    const float fed = v + allPassGain * delayed;
                    pass.buffer[pass.position] = fed;
                    pass.position = pass.position + 1 == pass.buffer.size() ? 0 : pass.position + 1;
                    v = delayed - allPassGain * fed;
                    loudest = std::max(loudest, std::fabs(fed));
                }
                out[static_cast<size_t>(i) * channels + c] = early * target.early + v * target.late;
            }
        }
        // Asleep once nothing is in the pre-delay line and nothing audible
        // went into the loops for longer than the longest of them.
        quietFrames = heard ? 0 : quietFrames + frames;
        // Both counts are needed: the input may have stopped while its last samples are still in
        // the pre-delay line, and one quiet block does not show that a loop longer than the block
        // is empty.
        silentLoopFrames = loudest < kReverbSilence ? silentLoopFrames + frames : 0;
        if (quietFrames > preLength && silentLoopFrames > longestLoop)
            Clear();
    }
};

// A hundred millibels are one decibel, so 2000 mB is a factor of ten in amplitude: 0 gives 1, -600
// gives 0.5. At -10000 and below, or for NaN, the result is exactly 0, which the Audible test
// relies on. Boosts stop at 2000 mB.
float MillibelGain(float millibels)
{
    if (!(millibels > -10000.0f))
        return 0.0f;
    return std::pow(10.0f, std::min(millibels, 2000.0f) / 2000.0f);
}

// Makes everything or nothing: when one of the three parts is missing, the others are destroyed
// again and the pointers are left null.
bool CreateGlobalReverb(SystemImpl& system)
{
    system.outputUnit = CreateUnit(system, UnitRole::Output);
    system.reverbUnit = CreateUnit(system, UnitRole::Reverb);
    system.reverbRender = KitNew<ReverbRender>();
    if (system.outputUnit == nullptr || system.reverbUnit == nullptr || system.reverbRender == nullptr)
    {
        DestroyGlobalReverb(system);
        return false;
    }
    std::strncpy(system.outputUnit->description.name, "Output", sizeof(system.outputUnit->description.name) - 1);
    std::strncpy(system.reverbUnit->description.name, "SFX Reverb", sizeof(system.reverbUnit->description.name) - 1);
    // The lines are sized here for good, so a later change of channel count makes
    // RenderGlobalReverb return silence.
    system.reverbRender->Allocate(std::max(system.outputChannels, 1), std::max(system.sampleRate, 1));
    // The reverb joins the mix at the output unit, beside the master group's head and not through
    // it, so units on the master group do not process it.
    Connect(*system.master->head, *system.outputUnit, 1.0f);
    Connect(*system.reverbUnit, *system.outputUnit, 1.0f);
    return true;
}

void DestroyGlobalReverb(SystemImpl& system)
{
    DestroyUnit(system.outputUnit);
    DestroyUnit(system.reverbUnit);
    if (system.reverbRender != nullptr)
        KitDelete(system.reverbRender);
    system.outputUnit = nullptr;
    system.reverbUnit = nullptr;
    system.reverbRender = nullptr;
    system.reverbSend = nullptr;
}

// Leaves system.reverbSend null when no reverb can be heard, and otherwise pointing at a zeroed
// buffer for this block. EndReverbBlock must follow with the same frame count.
void BeginReverbBlock(SystemImpl& system, unsigned int frames)
{
    system.reverbSend = nullptr;
    ReverbRender* render = system.reverbRender;
    if (render == nullptr)
        return;
    float weights[64];
    // Spares an allocation in the mixer unless there are more than 64 reverbs.
    KitVector<float> manyWeights;
    float* weight = weights;
    if (system.reverbs.size() > 64)
    {
        manyWeights.resize(system.reverbs.size());
        weight = manyWeights.data();
    }
    float total = 0.0f;
    for (size_t i = 0; i < system.reverbs.size(); ++i)
    {
        const ReverbImpl& reverb = *system.reverbs[i];
        weight[i] = 0.0f;
        if (!reverb.active || !(reverb.properties.Room > -10000))
            continue;
        const float dx = system.listenerPosition.x - reverb.position.x;
        const float dy = system.listenerPosition.y - reverb.position.y;
        const float dz = system.listenerPosition.z - reverb.position.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float minimum = ReverbClamp(reverb.minDistance, 0.0f, 1e30f);
        // Never below the minimum. If both are equal, the sphere has a hard edge and the division
        // below is not reached.
        const float maximum = std::max(ReverbClamp(reverb.maxDistance, 0.0f, 1e30f), minimum);
        float w = 0.0f;
        if (distance <= minimum)
            w = 1.0f;
        else if (distance < maximum)
            w = (maximum - distance) / (maximum - minimum);
        if (!(w > 0.0f))
            continue;
        weight[i] = w;
        total += w;
    }
    ReverbTarget target;
    // The defaults are cleared because the loop below adds weighted shares to these fields.
    target.decayTime = 0.0f;
    target.decayHFRatio = 0.0f;
    target.hfReference = 0.0f;
    target.diffusion = 0.0f;
    if (total > 0.0f)
    {
        const float scale = total > 1.0f ? 1.0f / total : 1.0f;
        for (size_t i = 0; i < system.reverbs.size(); ++i)
        {
            if (weight[i] == 0.0f)
                continue;
            const FMOD_REVERB_PROPERTIES& p = system.reverbs[i]->properties;
            // Loudness uses weights scaled down only when they exceed 1 in total; character uses
            // weights that always sum to 1. A lone reverb at weight 0.5 is thus half as loud but
            // keeps its full decay time. Two at 0.75 each count half in both.
            const float gainShare = weight[i] * scale;
            const float shapeShare = weight[i] / total;
            const float room = static_cast<float>(p.Room);
            target.early += gainShare * MillibelGain(room + static_cast<float>(p.Reflections));
            target.late += gainShare * MillibelGain(room + static_cast<float>(p.Reverb));
            target.reflectionsDelay += shapeShare * ReverbClamp(p.ReflectionsDelay, 0.0f, 0.3f);
            target.reverbDelay += shapeShare * ReverbClamp(p.ReverbDelay, 0.0f, 0.1f);
            target.decayTime += shapeShare * ReverbClamp(p.DecayTime, 0.1f, 20.0f);
            target.decayHFRatio += shapeShare * ReverbClamp(p.DecayHFRatio, 0.1f, 2.0f);
            target.hfReference += shapeShare * ReverbClamp(p.HFReference, 20.0f, 20000.0f);
            target.diffusion += shapeShare * ReverbClamp(p.Diffusion, 0.0f, 100.0f);
        }
    }
    render->target = target;
    if (!target.Audible())
    {
        // Out of every zone: the tail stops with the zone's sound.
        if (render->awake)
            render->Clear();
        // Sends from before the listener left must not sound when a reverb is entered again.
        render->queuedFrames = 0;
        return;
    }
    const size_t samples = static_cast<size_t>(frames) * render->channels;
    render->pending.assign(samples, 0.0f);
    system.reverbSend = render->pending.data();
}

void EndReverbBlock(SystemImpl& system, unsigned int frames)
{
    ReverbRender* render = system.reverbRender;
    if (render == nullptr || system.reverbSend == nullptr)
        return;
    system.reverbSend = nullptr;
    const size_t channels = static_cast<size_t>(render->channels);
    // A unit off the graph renders nothing: what it never takes is dropped.
    const size_t cap = static_cast<size_t>(system.blockLength) * 2;
    // Makes room for the new frames by giving up the oldest. With blocks of 1024 the cap is 2048,
    // so a full queue keeps 1024 frames, drops 1024 and is full again after the copy.
    size_t keep = std::min(render->queuedFrames, cap > frames ? cap - frames : 0);
    if (keep < render->queuedFrames)
    {
        const size_t drop = render->queuedFrames - keep;
        std::memmove(render->queue.data(), render->queue.data() + drop * channels, sizeof(float) * keep * channels);
        render->queuedFrames = keep;
    }
    const size_t need = (render->queuedFrames + frames) * channels;
    if (render->queue.size() < need)
        render->queue.resize(need);
    std::memcpy(render->queue.data() + render->queuedFrames * channels, render->pending.data(),
                sizeof(float) * frames * channels);
    render->queuedFrames += frames;
}

// Always fills out, with silence when there is nothing to add. Frames the queue cannot supply are
// zeros at the end of the input, so the tail still advances by the full block.
void RenderGlobalReverb(SystemImpl& system, float* out, unsigned int frames)
{
    ReverbRender* render = system.reverbRender;
    const size_t outChannels = static_cast<size_t>(system.outputChannels);
    std::fill(out, out + frames * outChannels, 0.0f);
    if (render == nullptr || !render->target.Audible() || static_cast<size_t>(render->channels) != outChannels)
        return;
    const size_t channels = outChannels;
    const size_t take = std::min<size_t>(frames, render->queuedFrames);
    // Asleep and without new sends there is nothing to hear, and the filter work is skipped.
    if (take == 0 && !render->awake)
        return;
    render->input.assign(static_cast<size_t>(frames) * channels, 0.0f);
    std::memcpy(render->input.data(), render->queue.data(), sizeof(float) * take * channels);
    // The rest moves to the front, where the next call and EndReverbBlock expect it; source and
    // target may overlap, hence memmove.
    std::memmove(render->queue.data(), render->queue.data() + take * channels,
                 sizeof(float) * (render->queuedFrames - take) * channels);
    render->queuedFrames -= take;
    // Set before Process, which may put the lines back to sleep during this same block.
    render->awake = true;
    render->Process(out, frames);
}
} // namespace soundkit
