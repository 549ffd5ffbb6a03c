#include "Platform/SoundKit/KitObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The block mixer. Each block pulls the DSP graph from the master group's
// head: a group unit sums its inputs times their connection mix, then its
// volume and mute; a voice unit renders its voice; user units get their
// input summed (and copied to their output) before their read callback.
//
// Pan law, per voice, into a stereo output:
// - pan p in [-1, 1] is the 2D pan blended with the 3D direction by the pan
//   level L: p = (1 - L) p2D + L p3D, where p3D is the sine of the source's
//   azimuth in the listener's frame (x on the listener's right, left-handed
//   axes) times cos(spread / 2): spread 180 centres it, 360 mirrors it;
// - a mono source goes to left and right with sqrt((1 - p) / 2) and
//   sqrt((1 + p) / 2) (constant power: 0.707 each at the centre);
// - a stereo source keeps its channels and p is a balance: left times
//   min(1, 1 - p), right times min(1, 1 + p);
// - the distance gain is blended the same way: (1 - L) + L rolloff.
// A mono output takes the mean of the source channels; outputs with more
// than two channels get left and right in their first two.

namespace soundkit
{
namespace
{
constexpr double kMaxStep = 16.0;

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

bool Is3D(const VoiceImpl& voice)
{
    return (voice.mode & FMOD_3D) != 0;
}

bool Loops(const VoiceImpl& voice)
{
    return (voice.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
}

uint64_t DelayClock(const VoiceImpl& voice, int type)
{
    return (static_cast<uint64_t>(voice.delayHi[type]) << 32) | voice.delayLo[type];
}

float GroupPitch(const GroupImpl* group)
{
    float pitch = 1.0f;
    for (; group != nullptr; group = group->parent)
        pitch *= group->pitch;
    return pitch;
}

float GroupAudibility(const GroupImpl* group)
{
    float gain = 1.0f;
    for (; group != nullptr; group = group->parent)
        gain *= group->mute ? 0.0f : group->volume * group->audibility;
    return gain;
}

float VoicePan(const SystemImpl& system, const VoiceImpl& voice, float* distanceBlend)
{
    float pan2D = Clamp(voice.pan, -1.0f, 1.0f);
    *distanceBlend = 1.0f;
    if (!Is3D(voice))
        return pan2D;
    float level = Clamp(voice.panLevel, 0.0f, 1.0f);
    FMOD_VECTOR d = voice.position;
    if ((voice.mode & FMOD_3D_HEADRELATIVE) == 0)
    {
        d.x -= system.listenerPosition.x;
        d.y -= system.listenerPosition.y;
        d.z -= system.listenerPosition.z;
    }
    const FMOD_VECTOR& f = system.listenerForward;
    const FMOD_VECTOR& u = system.listenerUp;
    FMOD_VECTOR right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    float rightLength = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    float pan3D = 0.0f;
    if (length > 0.0f && rightLength > 0.0f)
        pan3D = (d.x * right.x + d.y * right.y + d.z * right.z) / (length * rightLength);
    float spread = Clamp(voice.spread, 0.0f, 360.0f);
    pan3D *= std::cos(spread * 0.5f * 3.14159265358979f / 180.0f);
    *distanceBlend = (1.0f - level) + level * voice.rolloffGain;
    return (1.0f - level) * pan2D + level * Clamp(pan3D, -1.0f, 1.0f);
}

// gains[s * outChannels + o]
void VoiceGains(const SystemImpl& system, const VoiceImpl& voice, float* gains)
{
    const int inChannels = voice.sourceChannels;
    const int outChannels = system.outputChannels;
    std::fill(gains, gains + inChannels * outChannels, 0.0f);
    float distance = 1.0f;
    float pan = VoicePan(system, voice, &distance);
    float gain = voice.mute ? 0.0f : voice.volume * distance;
    if (outChannels == 1)
    {
        for (int s = 0; s < inChannels; ++s)
            gains[s] = gain / static_cast<float>(inChannels);
        return;
    }
    if (inChannels == 1)
    {
        gains[0] = gain * std::sqrt((1.0f - pan) * 0.5f);
        gains[1] = gain * std::sqrt((1.0f + pan) * 0.5f);
        return;
    }
    float left = gain * std::min(1.0f, 1.0f - pan);
    float right = gain * std::min(1.0f, 1.0f + pan);
    const float side = 0.70710678f;
    for (int s = 0; s < inChannels; ++s)
    {
        float* row = gains + s * outChannels;
        if (s == 0)
            row[0] = left;
        else if (s == 1)
            row[1] = right;
        else if (s == 2)
        {
            row[0] = left * side;
            row[1] = right * side;
        }
        else if (s == 3)
            continue; // low-frequency channel
        else if ((s & 1) == 0)
            row[0] = left * side;
        else
            row[1] = right * side;
    }
}

// Moves source frames into the FIFO until it holds `need` frames or the
// source has no more.
void FillFifo(SystemImpl& system, VoiceImpl& voice, size_t need)
{
    const int channels = voice.sourceChannels;
    if (voice.fifo.size() < need * channels)
        voice.fifo.resize(need * channels);
    while (voice.fifoFrames < need && !voice.sourceDone)
    {
        size_t want = need - voice.fifoFrames;
        float* dest = voice.fifo.data() + voice.fifoFrames * channels;
        if (voice.generator != nullptr)
        {
            DSPImpl& gen = *voice.generator;
            size_t chunk = std::min<size_t>(want, system.blockLength);
            std::fill(dest, dest + chunk * channels, 0.0f);
            if (gen.active && !gen.bypass && gen.description.read != nullptr)
            {
                if (system.silence.size() < chunk * channels)
                    system.silence.resize(chunk * channels, 0.0f);
                std::fill(system.silence.begin(), system.silence.begin() + chunk * channels, 0.0f);
                gen.description.read(&gen.state, system.silence.data(), dest, static_cast<unsigned int>(chunk),
                                     channels, channels);
            }
            voice.fifoFrames += chunk;
            continue;
        }
        SoundImpl* sound = voice.sound;
        if (voice.feed != nullptr)
        {
            StreamFeed& feed = *voice.feed;
            std::unique_lock<std::mutex> feedLock(feed.lock);
            if (feed.countFrames < want && system.inlineStreams && !feed.eof && !feed.failed)
                FillFeed(feed, feed.capacityFrames);
            size_t take = std::min(want, feed.countFrames);
            for (size_t i = 0; i < take; ++i)
            {
                const float* src = feed.ring.data() + ((feed.readFrame + i) % feed.capacityFrames) * channels;
                std::memcpy(dest + i * channels, src, sizeof(float) * channels);
            }
            feed.readFrame = (feed.readFrame + take) % feed.capacityFrames;
            feed.countFrames -= take;
            voice.fifoFrames += take;
            if (feed.countFrames == 0 && (feed.eof || feed.failed))
                voice.sourceDone = true;
            if (take == 0)
                break; // starving: the stream thread is behind
            continue;
        }
        if (sound == nullptr)
        {
            voice.sourceDone = true;
            break;
        }
        bool looping = Loops(voice) && sound->loopEnd >= sound->loopStart && sound->loopEnd < sound->lengthFrames;
        if (looping && voice.readFrame > sound->loopEnd)
            voice.readFrame = sound->loopStart;
        uint64_t limit = looping ? sound->loopEnd + 1 : sound->lengthFrames;
        if (voice.readFrame >= limit)
        {
            voice.sourceDone = true;
            break;
        }
        size_t take = static_cast<size_t>(std::min<uint64_t>(want, limit - voice.readFrame));
        std::memcpy(dest, sound->samples.data() + voice.readFrame * channels, sizeof(float) * take * channels);
        voice.readFrame += take;
        voice.fifoFrames += take;
    }
}

void ConsumeFifo(VoiceImpl& voice, size_t frames)
{
    frames = std::min(frames, voice.fifoFrames);
    const int channels = voice.sourceChannels;
    std::memmove(voice.fifo.data(), voice.fifo.data() + frames * channels,
                 sizeof(float) * (voice.fifoFrames - frames) * channels);
    voice.fifoFrames -= frames;
    voice.fifoStartFrame += frames;
    SoundImpl* sound = voice.sound;
    if (sound != nullptr && voice.generator == nullptr && Loops(voice) && sound->loopEnd >= sound->loopStart)
    {
        uint64_t loopLength = sound->loopEnd - sound->loopStart + 1;
        if (voice.fifoStartFrame > sound->loopEnd)
            voice.fifoStartFrame = sound->loopStart + (voice.fifoStartFrame - sound->loopEnd - 1) % loopLength;
    }
}

// The interpolation weight of a 32.32 position: its top 24 fraction bits,
// which convert to float exactly (in vectors too, as signed integers).
constexpr int kFractionBits = 24;
constexpr float kFractionScale = 1.0f / static_cast<float>(1u << kFractionBits);
inline float Fraction(uint64_t position)
{
    return static_cast<float>(static_cast<uint32_t>(position) >> (32 - kFractionBits)) * kFractionScale;
}

float VoiceStep(const SystemImpl& system, const VoiceImpl& voice)
{
    // A generator runs at the output rate until its channel's frequency says otherwise.
    double step = voice.frequency * GroupPitch(voice.group) / static_cast<double>(system.sampleRate);
    if (!(step > 0.0))
        return 0.0f;
    return static_cast<float>(std::min(step, kMaxStep));
}

// Resamples up to `frames` source frames into out (source channels); answers
// how many frames hold sound. Fewer than asked with sourceDone means the end.
size_t Produce(SystemImpl& system, VoiceImpl& voice, float* out, size_t frames)
{
    const int channels = voice.sourceChannels;
    const double step = VoiceStep(system, voice);
    // Enough for the last interpolation pair and for everything the span
    // steps over (more than two frames per output frame above pitch 2).
    size_t need = static_cast<size_t>(voice.fraction + frames * step) + 2;
    FillFifo(system, voice, need);
    const float* fifo = voice.fifo.data();
    const size_t available = voice.fifoFrames;
    size_t produced = 0;
    // Whole block inside the FIFO (the usual case): no end checks per frame.
    if (frames > 0 && voice.fraction + (frames - 1) * step + 1.0 < static_cast<double>(available))
    {
        double x = voice.fraction;
        if (channels == 1)
        {
            // 32.32 fixed point: the same positions without a conversion per frame.
            const uint64_t fixedStep = static_cast<uint64_t>(step * 4294967296.0);
            uint64_t position = static_cast<uint64_t>(voice.fraction * 4294967296.0);
            for (size_t j = 0; j < frames; ++j, position += fixedStep)
            {
                size_t i = static_cast<size_t>(position >> 32);
                out[j] = fifo[i] + (fifo[i + 1] - fifo[i]) * Fraction(position);
            }
        }
        else
            for (size_t j = 0; j < frames; ++j, x += step)
            {
                size_t i = static_cast<size_t>(x);
                float t = static_cast<float>(x - static_cast<double>(i));
                const float* a = fifo + i * channels;
                const float* b = a + channels;
                for (int c = 0; c < channels; ++c)
                    out[j * channels + c] = a[c] + (b[c] - a[c]) * t;
            }
        produced = frames;
    }
    for (; produced < frames; ++produced)
    {
        double x = voice.fraction + produced * step;
        size_t i = static_cast<size_t>(x);
        if (i >= available)
            break;
        float t = static_cast<float>(x - static_cast<double>(i));
        const float* a = fifo + i * channels;
        if (i + 1 < available)
        {
            const float* b = a + channels;
            for (int c = 0; c < channels; ++c)
                out[produced * channels + c] = a[c] + (b[c] - a[c]) * t;
        }
        else if (voice.sourceDone)
        {
            for (int c = 0; c < channels; ++c)
                out[produced * channels + c] = a[c] * (1.0f - t);
        }
        else
            break; // starving
    }
    std::fill(out + produced * channels, out + frames * channels, 0.0f);
    double advanced = voice.fraction + produced * step;
    size_t whole = static_cast<size_t>(advanced);
    voice.fraction = advanced - static_cast<double>(whole);
    ConsumeFifo(voice, whole);
    return produced;
}

// A mono voice of decoded samples whose whole span lies before the sample's
// end (or loop end) resamples straight from the sample into the stereo
// output: no FIFO copy, no scratch pass. The positions and arithmetic are
// those of Produce and the mix below, so both ways give the same samples.
bool MixMonoSampleDirect(SystemImpl& system, VoiceImpl& voice, float* dest, size_t frames, float left, float right)
{
    SoundImpl* sound = voice.sound;
    if (sound == nullptr || voice.feed != nullptr || voice.generator != nullptr || frames == 0 ||
        sound->samples.empty())
        return false;
    // Frames left in the FIFO are the sample's own unless a loop wrapped inside them.
    if (voice.fifoFrames != 0)
    {
        if (voice.fifoStartFrame + voice.fifoFrames != voice.readFrame)
            return false;
        voice.fifoFrames = 0;
        voice.readFrame = voice.fifoStartFrame;
    }
    const bool wraps = Loops(voice) && sound->loopEnd >= sound->loopStart;
    const bool looping = wraps && sound->loopEnd < sound->lengthFrames;
    const uint64_t limit = looping ? sound->loopEnd + 1 : sound->lengthFrames;
    const uint64_t base = voice.fifoStartFrame;
    const double step = VoiceStep(system, voice);
    const uint64_t fixedStep = static_cast<uint64_t>(step * 4294967296.0);
    const uint64_t start = static_cast<uint64_t>(voice.fraction * 4294967296.0);
    const uint64_t last = (start + (frames - 1) * fixedStep) >> 32;
    if (base + last + 1 >= limit || base + last + 1 >= sound->samples.size())
        return false;
    const float* src = sound->samples.data() + base;
    uint64_t position = start;
    size_t j = 0;
#if defined(__SSE2__)
    // Four frames at a time: the fractions ride in one vector (their low 32
    // bits wrap as the scalar positions' do), the samples are gathered.
    const __m128i fractionStep = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(fixedStep * 4)));
    __m128i fractions = _mm_setr_epi32(static_cast<int32_t>(static_cast<uint32_t>(position)),
                                       static_cast<int32_t>(static_cast<uint32_t>(position + fixedStep)),
                                       static_cast<int32_t>(static_cast<uint32_t>(position + 2 * fixedStep)),
                                       static_cast<int32_t>(static_cast<uint32_t>(position + 3 * fixedStep)));
    const __m128 fractionScale = _mm_set1_ps(kFractionScale);
    const __m128 gains = _mm_setr_ps(left, right, left, right);
    for (; j + 4 <= frames; j += 4)
    {
        const size_t i0 = static_cast<size_t>(position >> 32);
        const size_t i1 = static_cast<size_t>((position + fixedStep) >> 32);
        const size_t i2 = static_cast<size_t>((position + 2 * fixedStep) >> 32);
        const size_t i3 = static_cast<size_t>((position + 3 * fixedStep) >> 32);
        position += 4 * fixedStep;
        const __m128 a = _mm_setr_ps(src[i0], src[i1], src[i2], src[i3]);
        const __m128 b = _mm_setr_ps(src[i0 + 1], src[i1 + 1], src[i2 + 1], src[i3 + 1]);
        const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions, 32 - kFractionBits)), fractionScale);
        fractions = _mm_add_epi32(fractions, fractionStep);
        const __m128 sample = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
        float* d = dest + j * 2;
        _mm_storeu_ps(d, _mm_add_ps(_mm_loadu_ps(d), _mm_mul_ps(_mm_unpacklo_ps(sample, sample), gains)));
        _mm_storeu_ps(d + 4, _mm_add_ps(_mm_loadu_ps(d + 4), _mm_mul_ps(_mm_unpackhi_ps(sample, sample), gains)));
    }
#endif
    for (; j < frames; ++j, position += fixedStep)
    {
        const size_t i = static_cast<size_t>(position >> 32);
        const float sample = src[i] + (src[i + 1] - src[i]) * Fraction(position);
        dest[j * 2] += sample * left;
        dest[j * 2 + 1] += sample * right;
    }
    const double advanced = voice.fraction + frames * step;
    const size_t whole = static_cast<size_t>(advanced);
    voice.fraction = advanced - static_cast<double>(whole);
    uint64_t next = base + whole;
    if (wraps && next > sound->loopEnd)
        next = sound->loopStart + (next - sound->loopEnd - 1) % (sound->loopEnd - sound->loopStart + 1);
    voice.fifoStartFrame = next;
    voice.readFrame = next;
    return true;
}

// Adds resampled source frames into output frames through the gain matrix.
void AddVoiceFrames(const float* src, float* dest, size_t produced, int inChannels, int outChannels,
                    const float* gains)
{
    if (inChannels == 1 && outChannels == 2)
    {
        const float left = gains[0];
        const float right = gains[1];
        for (size_t i = 0; i < produced; ++i)
        {
            dest[i * 2] += src[i] * left;
            dest[i * 2 + 1] += src[i] * right;
        }
        return;
    }
    for (size_t i = 0; i < produced; ++i)
        for (int s = 0; s < inChannels; ++s)
        {
            float sample = src[i * inChannels + s];
            const float* row = gains + s * outChannels;
            for (int o = 0; o < outChannels && o < 2; ++o)
                dest[i * outChannels + o] += sample * row[o];
        }
}

bool VoiceAudible(const VoiceImpl& voice)
{
    return voice.handle != nullptr && !voice.ended && !voice.stopping && !voice.paused;
}

// Renders the voice's span of this block into out (output channels, zeroed
// by the caller) and advances it; out may be null for a virtual voice.
void RenderVoice(SystemImpl& system, VoiceImpl& voice, float* out, unsigned int frames, float mix = 1.0f)
{
    if (voice.renderedSerial == system.renderSerial)
        return;
    voice.renderedSerial = system.renderSerial;
    if (!VoiceAudible(voice))
        return;
    const uint64_t clock = system.blockClock;
    size_t begin = 0;
    size_t end = frames;
    if (voice.delaySet[FMOD_DELAYTYPE_DSPCLOCK_START])
    {
        uint64_t start = DelayClock(voice, FMOD_DELAYTYPE_DSPCLOCK_START);
        if (start >= clock + frames)
            return;
        if (start > clock)
            begin = static_cast<size_t>(start - clock);
    }
    bool endsHere = false;
    if (voice.delaySet[FMOD_DELAYTYPE_DSPCLOCK_END])
    {
        uint64_t stopAt = DelayClock(voice, FMOD_DELAYTYPE_DSPCLOCK_END);
        if (stopAt <= clock + begin)
        {
            voice.ended = true;
            return;
        }
        if (stopAt < clock + end)
        {
            end = static_cast<size_t>(stopAt - clock);
            endsHere = true;
        }
    }
    bool pausesHere = false;
    if (voice.delaySet[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])
    {
        uint64_t pauseAt = DelayClock(voice, FMOD_DELAYTYPE_DSPCLOCK_PAUSE);
        if (pauseAt < clock + end)
        {
            end = pauseAt > clock + begin ? static_cast<size_t>(pauseAt - clock) : begin;
            pausesHere = true;
        }
    }
    const int inChannels = voice.sourceChannels;
    const int outChannels = system.outputChannels;
    size_t span = end - begin;
    float gains[kMaxSoundChannels * kMaxSoundChannels];
    if (out != nullptr)
    {
        VoiceGains(system, voice, gains);
        for (int g = 0; g < inChannels * outChannels; ++g)
            gains[g] *= mix;
    }
    // The reverb send: the voice's output at its reverb Room level.
    float send = 0.0f;
    if (out != nullptr && system.reverbSend != nullptr)
        send = MillibelGain(static_cast<float>(voice.reverb.Room));
    const bool direct = out != nullptr && send == 0.0f && inChannels == 1 && outChannels == 2 &&
                        MixMonoSampleDirect(system, voice, out + begin * 2, span, gains[0], gains[1]);
    size_t produced = span;
    if (!direct)
    {
        if (system.scratch.size() < span * inChannels)
            system.scratch.resize(span * inChannels);
        produced = Produce(system, voice, system.scratch.data(), span);
    }
    if (!direct && out != nullptr && produced > 0)
    {
        AddVoiceFrames(system.scratch.data(), out + begin * outChannels, produced, inChannels, outChannels, gains);
        if (send != 0.0f)
        {
            for (int g = 0; g < inChannels * outChannels; ++g)
                gains[g] *= send;
            AddVoiceFrames(system.scratch.data(), system.reverbSend + begin * outChannels, produced, inChannels,
                           outChannels, gains);
        }
    }
    if (produced < span && voice.sourceDone)
        voice.ended = true;
    if (endsHere)
        voice.ended = true;
    if (pausesHere)
    {
        voice.paused = true;
        voice.delaySet[FMOD_DELAYTYPE_DSPCLOCK_PAUSE] = false;
    }
}

const float* Render(SystemImpl& system, DSPImpl& dsp, unsigned int frames);

void SumInputs(SystemImpl& system, DSPImpl& dsp, float* out, unsigned int frames)
{
    const size_t samples = static_cast<size_t>(frames) * system.outputChannels;
    std::fill(out, out + samples, 0.0f);
    for (ConnectionImpl* connection : dsp.inputs)
    {
        DSPImpl& input = *connection->input;
        const float mix = connection->mix;
        // A voice feeding only this unit mixes straight into it.
        if (input.role == UnitRole::Channel && input.active && input.outputs.size() == 1 && input.voice != nullptr &&
            input.renderedSerial != system.renderSerial)
        {
            input.renderedSerial = system.renderSerial;
            if (!input.voice->isVirtual)
                RenderVoice(system, *input.voice, out, frames, mix);
            continue;
        }
        const float* in = Render(system, input, frames);
        if (mix == 0.0f)
            continue;
        for (size_t i = 0; i < samples; ++i)
            out[i] += in[i] * mix;
    }
}

const float* Render(SystemImpl& system, DSPImpl& dsp, unsigned int frames)
{
    const size_t samples = static_cast<size_t>(frames) * system.outputChannels;
    if (dsp.buffer.size() < samples)
        dsp.buffer.resize(samples);
    float* out = dsp.buffer.data();
    if (dsp.renderedSerial == system.renderSerial)
        return out;
    if (dsp.rendering) // a loop in the graph contributes silence
    {
        std::fill(out, out + samples, 0.0f);
        return out;
    }
    dsp.renderedSerial = system.renderSerial;
    dsp.rendering = true;
    if (!dsp.active)
        std::fill(out, out + samples, 0.0f);
    else
    {
        switch (dsp.role)
        {
        case UnitRole::Channel:
            std::fill(out, out + samples, 0.0f);
            if (dsp.voice != nullptr && !dsp.voice->isVirtual)
                RenderVoice(system, *dsp.voice, out, frames);
            break;
        case UnitRole::Group:
        {
            SumInputs(system, dsp, out, frames);
            GroupImpl* group = dsp.group;
            float gain = group == nullptr ? 1.0f : (group->mute ? 0.0f : group->volume);
            if (gain != 1.0f)
                for (size_t i = 0; i < samples; ++i)
                    out[i] *= gain;
            break;
        }
        case UnitRole::Mixer:
        case UnitRole::Output:
            SumInputs(system, dsp, out, frames);
            break;
        case UnitRole::Reverb:
            RenderGlobalReverb(system, out, frames);
            break;
        case UnitRole::User:
        {
            SumInputs(system, dsp, out, frames);
            if (!dsp.bypass && dsp.description.read != nullptr)
            {
                // The output already holds the input, so a callback that
                // writes nothing passes the sound on.
                if (dsp.input.size() < samples)
                    dsp.input.resize(samples);
                std::memcpy(dsp.input.data(), out, sizeof(float) * samples);
                dsp.description.read(&dsp.state, dsp.input.data(), out, frames, system.outputChannels,
                                     system.outputChannels);
            }
            break;
        }
        }
    }
    dsp.rendering = false;
    return out;
}

void ChooseVirtualVoices(SystemImpl& system)
{
    KitVector<VoiceImpl*> contenders;
    for (VoiceImpl* voice : system.voices)
    {
        voice->isVirtual = false;
        if (VoiceAudible(*voice))
            contenders.push_back(voice);
    }
    if (static_cast<int>(contenders.size()) <= system.softwareChannels)
        return;
    KitVector<float> audibility(system.voices.size(), 0.0f);
    for (VoiceImpl* voice : contenders)
    {
        float blend = 1.0f;
        VoicePan(system, *voice, &blend);
        audibility[voice->index] = (voice->mute ? 0.0f : voice->volume) * blend * GroupAudibility(voice->group);
    }
    std::stable_sort(contenders.begin(), contenders.end(),
                     [&](const VoiceImpl* a, const VoiceImpl* b)
                     {
                         if (a->priority != b->priority)
                             return a->priority < b->priority;
                         return audibility[a->index] > audibility[b->index];
                     });
    for (size_t i = static_cast<size_t>(std::max(0, system.softwareChannels)); i < contenders.size(); ++i)
        contenders[i]->isVirtual = true;
}
} // namespace

size_t FillFeed(StreamFeed& feed, size_t maxFrames)
{
    size_t filled = 0;
    const int channels = feed.channels;
    while (feed.countFrames < feed.capacityFrames && filled < maxFrames && !feed.eof && !feed.failed)
    {
        size_t writeFrame = (feed.readFrame + feed.countFrames) % feed.capacityFrames;
        size_t contiguous = std::min(feed.capacityFrames - feed.countFrames, feed.capacityFrames - writeFrame);
        size_t want = std::min(contiguous, maxFrames - filled);
        // Up to the loop end, and at it (want 0) back to the loop start.
        if (feed.loop && feed.loopEnd >= feed.loopStart && feed.decodeFrame <= feed.loopEnd + 1)
            want = static_cast<size_t>(std::min<uint64_t>(want, feed.loopEnd + 1 - feed.decodeFrame));
        if (want == 0)
        {
            // At the loop end: back to its start.
            if (feed.decoder->Seek(feed.loopStart) != FMOD_OK)
                feed.failed = true;
            feed.decodeFrame = feed.loopStart;
            continue;
        }
        uint32_t got = 0;
        FMOD_RESULT result =
            feed.decoder->Read(feed.ring.data() + writeFrame * channels, static_cast<uint32_t>(want), &got);
        feed.countFrames += got;
        feed.decodeFrame += got;
        filled += got;
        if (got < want)
        {
            if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
                feed.failed = true;
            else if (feed.loop && got == 0 && feed.decodeFrame > feed.loopStart)
            {
                // The data ended before the loop end: loop from here.
                if (feed.decoder->Seek(feed.loopStart) != FMOD_OK)
                    feed.failed = true;
                feed.decodeFrame = feed.loopStart;
            }
            else if (!feed.loop || got == 0)
                feed.eof = true;
        }
    }
    return filled;
}

float DistanceToListener(const SystemImpl& system, const VoiceImpl& voice)
{
    FMOD_VECTOR d = voice.position;
    if ((voice.mode & FMOD_3D_HEADRELATIVE) == 0)
    {
        d.x -= system.listenerPosition.x;
        d.y -= system.listenerPosition.y;
        d.z -= system.listenerPosition.z;
    }
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The kit's own curves, for systems without a rolloff callback.
void ComputeRolloff(SystemImpl& system, VoiceImpl& voice)
{
    float distance = DistanceToListener(system, voice);
    float minimum = std::max(voice.minDistance, 0.0f);
    float maximum = std::max(voice.maxDistance, minimum);
    distance = std::min(distance, maximum);
    if ((voice.mode & FMOD_3D_LINEARROLLOFF) != 0)
        voice.rolloffGain = maximum > minimum ? Clamp((maximum - distance) / (maximum - minimum), 0.0f, 1.0f)
                                              : (distance <= minimum ? 1.0f : 0.0f);
    else if (distance <= minimum || minimum <= 0.0f)
        voice.rolloffGain = distance <= minimum ? 1.0f : 0.0f;
    else
        voice.rolloffGain = minimum / (minimum + system.rolloffScale * (distance - minimum));
}

void ResetVoiceSource(VoiceImpl& voice)
{
    voice.fifoFrames = 0;
    voice.fraction = 0.0;
    voice.sourceDone = false;
}

void MixBlock(SystemImpl& system, float* out, unsigned int frames)
{
    system.blockClock = system.dspClock.load(std::memory_order_relaxed);
    ++system.renderSerial;
    ChooseVirtualVoices(system);
    BeginReverbBlock(system, frames);
    const float* mixed = Render(system, *system.outputUnit, frames);
    std::memcpy(out, mixed, sizeof(float) * frames * system.outputChannels);
    // Voices off the graph, and virtual ones, keep time.
    for (VoiceImpl* voice : system.voices)
        if (voice->handle != nullptr && voice->renderedSerial != system.renderSerial)
            RenderVoice(system, *voice, nullptr, frames);
    EndReverbBlock(system, frames);
    system.dspClock.store(system.blockClock + frames, std::memory_order_relaxed);
}
} // namespace soundkit
