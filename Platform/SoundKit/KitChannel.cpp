/*
 * Implements the channel calls on top of VoiceImpl, and the teardown of a voice. A Channel pointer
 * serves as a handle: a call takes the kit lock, looks the voice up from the handle and reports an
 * invalid handle if there is none. Setters check their input and then change the voice; streamed
 * voices also have a feed with a lock of its own, taken inside the kit lock. Stopping goes through
 * EndVoice, which may drop the kit lock to run the user's callback, and ends in FreeVoice, after
 * which the handle no longer resolves.
 */
#include "Platform/SoundKit/KitObjects.h"
#include "Platform/SoundKit/KitWorker.h"

#include <algorithm>

namespace soundkit
{
// Takes the voice out of the graph, destroys its stream feed and clears its fields; the VoiceImpl
// object itself is not deleted. EndVoice calls this with the kit lock held.
void FreeVoice(VoiceImpl& voice)
{
    SystemImpl& system = *voice.system;
    // Effects added to the channel leave the graph; their owners release them.
    while (voice.head != voice.unit)
    {
        DSPImpl* head = voice.head;
        // Read before DisconnectAll, which removes the links that lead to the next unit. A head
        // without inputs ends the walk at the voice's own unit.
        DSPImpl* below = head->inputs.empty() ? voice.unit : head->inputs.front()->input;
        DisconnectAll(*head, true, true);
        SetHeadOwner(head, nullptr, nullptr);
        voice.head = below;
    }
    // The loop has left the voice's own unit as the head, so the voice is named as its owner again
    // before its outputs are cut.
    SetHeadOwner(voice.unit, &voice, nullptr);
    DisconnectAll(*voice.unit, false, true);
    DetachVoice(voice);
    if (voice.feed != nullptr)
    {
        // The worker must let go of the feed before it is destroyed, or it could go on using freed
        // memory.
        if (system.worker != nullptr)
            system.worker->RemoveFeed(voice.feed);
        DestroyFeed(voice.feed);
        voice.feed = nullptr;
    }
    // Cleared only if the sound still names this voice; a link to another voice is left alone.
    if (voice.sound != nullptr && voice.sound->streamVoice == &voice)
        voice.sound->streamVoice = nullptr;
    // From here on a lookup of the old handle fails, so a Channel pointer the user kept yields
    // FMOD_ERR_INVALID_HANDLE.
    UnregisterHandle(voice.handle);
    voice.handle = nullptr;
    voice.sound = nullptr;
    voice.generator = nullptr;
    voice.ended = false;
    voice.stopping = false;
    voice.isVirtual = false;
    voice.callback = nullptr;
    voice.userData = nullptr;
    voice.fifoFrames = 0;
}

// Ends a voice and tells the user. The guard must be locked on entry and is locked again on
// return, but it is released around the callback, so callers must not rely on kit state they read
// before the call.
void EndVoice(KitGuard& guard, VoiceImpl& voice)
{
    // The stopping flag makes the end happen once: a callback that calls stop on its own channel
    // returns here instead of recursing.
    if (voice.stopping || voice.handle == nullptr)
        return;
    voice.stopping = true;
    // Handle and callback are copied while locked, because the voice may change or vanish once the
    // lock is dropped.
    FMOD::Channel* handle = voice.handle;
    FMOD_CHANNEL_CALLBACK callback = voice.callback;
    if (callback != nullptr)
    {
        // Unlocked so that user code does not run under the kit lock. The handle is still
        // registered, so the callback can query the channel, for example its user data.
        guard.unlock();
        callback(handle, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
        guard.lock();
    }
    // The system may have closed meanwhile.
    if (Lookup<VoiceImpl>(handle, Kind::Channel) == &voice)
        FreeVoice(voice);
}
// A finite value inside [low, high] is stored; the kit's own errors otherwise.
FMOD_RESULT StoreInRange(float& field, float value, float low, float high)
{
    // Tested first because comparisons with NaN are false, so a NaN would pass the range test
    // below.
    if (!IsFinite(value))
        return FMOD_ERR_INVALID_FLOAT;
    if (value < low || value > high)
        return FMOD_ERR_INVALID_PARAM;
    field = value;
    return FMOD_OK;
}
} // namespace soundkit

using namespace soundkit;

// Declares the guard and the voice in the calling function, so the lock is held until that
// function returns. It must be used as a statement of its own, not as the body of an if.
#define KIT_VOICE(voice)                                                                                               \
    KitGuard guard(KitLock());                                                                                         \
    VoiceImpl* voice = Lookup<VoiceImpl>(this, Kind::Channel);                                                         \
    if (voice == nullptr)                                                                                              \
    return FMOD_ERR_INVALID_HANDLE

// A complete getter body: it rejects a null output before locking, then finds the voice, writes
// the value and returns. The expression may use voice, since it is evaluated after the lookup, and
// nothing placed after the macro runs.
#define KIT_GET(type, out, expression)                                                                                 \
    if (out == nullptr)                                                                                                \
        return FMOD_ERR_INVALID_PARAM;                                                                                 \
    KIT_VOICE(voice);                                                                                                  \
    *out = static_cast<type>(expression);                                                                              \
    return FMOD_OK

namespace FMOD
{
FMOD_RESULT Channel::getSystemObject(System** system)
{
    KIT_GET(System*, system, voice->system->handle);
}

// Runs the end callback on the calling thread before returning, if one is set.
FMOD_RESULT Channel::stop()
{
    KIT_ENTRY("Channel::stop");
    KIT_VOICE(voice);
    EndVoice(guard, *voice);
    return FMOD_OK;
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    KIT_ENTRY("Channel::setPaused");
    KIT_VOICE(voice);
    voice->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    KIT_GET(bool, paused, voice->paused);
}

FMOD_RESULT Channel::setVolume(float volume)
{
    KIT_ENTRY("Channel::setVolume");
    KIT_VOICE(voice);
    if (!IsFinite(volume))
        return FMOD_ERR_INVALID_FLOAT;
    // Out-of-range volumes are clamped rather than refused: 1.5 is stored as 1 and still returns
    // FMOD_OK.
    voice->volume = std::clamp(volume, 0.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    KIT_GET(float, volume, voice->volume);
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    KIT_ENTRY("Channel::setFrequency");
    KIT_VOICE(voice);
    if (!IsFinite(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    // Negative rates become 0; there is no upper limit here.
    voice->frequency = frequency < 0.0f ? 0.0f : frequency;
    return FMOD_OK;
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    KIT_ENTRY("Channel::getFrequency");
    KIT_GET(float, frequency, voice->frequency);
}

FMOD_RESULT Channel::setPan(float pan)
{
    KIT_ENTRY("Channel::setPan");
    KIT_VOICE(voice);
    if (!IsFinite(pan))
        return FMOD_ERR_INVALID_FLOAT;
    voice->pan = std::clamp(pan, -1.0f, 1.0f);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPan(float* pan)
{
    KIT_GET(float, pan, voice->pan);
}

FMOD_RESULT Channel::setMute(bool mute)
{
    KIT_ENTRY("Channel::setMute");
    KIT_VOICE(voice);
    voice->mute = mute;
    return FMOD_OK;
}

FMOD_RESULT Channel::getMute(bool* mute)
{
    KIT_GET(bool, mute, voice->mute);
}

FMOD_RESULT Channel::setPriority(int priority)
{
    KIT_ENTRY("Channel::setPriority");
    KIT_VOICE(voice);
    // Both ends are allowed, giving 257 levels; unlike volume and pan, a value outside is refused.
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    voice->priority = priority;
    return FMOD_OK;
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    KIT_GET(int, priority, voice->priority);
}

// Changes the mode one group of bits at a time. A group with no bit in the argument keeps its
// setting, so passing just FMOD_LOOP_NORMAL replaces the loop bits and leaves 2D or 3D as it was.
// Bits outside the three groups are ignored.
FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    KIT_ENTRY("Channel::setMode");
    KIT_VOICE(voice);
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    if ((mode & loopBits) != 0)
        voice->mode = (voice->mode & ~loopBits) | (mode & loopBits);
    const FMOD_MODE spaceBits = FMOD_2D | FMOD_3D;
    if ((mode & spaceBits) != 0)
        voice->mode = (voice->mode & ~spaceBits) | (mode & spaceBits);
    // World-relative is stored as the absence of the head-relative bit; if both are passed,
    // head-relative wins.
    const FMOD_MODE relativeBits = FMOD_3D_HEADRELATIVE | FMOD_3D_WORLDRELATIVE;
    if ((mode & relativeBits) != 0)
        voice->mode = (voice->mode & ~relativeBits) | (mode & FMOD_3D_HEADRELATIVE);
    if (voice->feed != nullptr)
    {
        // The loop flag is taken from the merged voice mode, not from the argument, so a call that
        // changes just 2D or 3D does not switch looping off. The feed's own lock guards the write.
        std::lock_guard<std::mutex> feedLock(voice->feed->lock);
        voice->feed->loop = (voice->mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0;
    }
    if (voice->sound != nullptr && voice->sound->loopEnd < voice->readFrame)
        voice->readFrame = std::min<uint64_t>(voice->readFrame, voice->sound->lengthFrames);
    return FMOD_OK;
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    KIT_GET(FMOD_MODE, mode, voice->mode);
}

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    KIT_ENTRY("Channel::setPosition");
    KIT_VOICE(voice);
    SoundImpl* sound = voice->sound;
    // A voice without a sound has no length or format to seek by.
    if (sound == nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // Converted in 64 bits: 100000 ms at 44100 Hz has a product of 4410000000, too big for 32
    // bits, before the division gives frame 4410000. Byte positions round down to a whole frame:
    // with 16-bit stereo, byte 4003 is frame 1000.
    uint64_t frame;
    if (postype == FMOD_TIMEUNIT_PCM)
        frame = position;
    else if (postype == FMOD_TIMEUNIT_MS)
        frame = static_cast<uint64_t>(position) * static_cast<uint64_t>(sound->rate) / 1000u;
    else if (postype == FMOD_TIMEUNIT_PCMBYTES)
        frame = position / static_cast<uint64_t>(sound->channels * std::max(1, BytesPerSample(sound->format)));
    else
        return FMOD_ERR_INVALID_PARAM;
    // The last valid frame is lengthFrames - 1. A sound whose length is 0 skips this test.
    if (frame >= sound->lengthFrames && sound->lengthFrames != 0)
        return FMOD_ERR_INVALID_POSITION;
    if (voice->feed != nullptr)
    {
        StreamFeed& feed = *voice->feed;
        std::lock_guard<std::mutex> feedLock(feed.lock);
        // The seek comes before any bookkeeping, so a failed one leaves the voice's position and
        // the feed's counters as they were.
        if (feed.decoder->Seek(frame) != FMOD_OK)
            return FMOD_ERR_FILE_COULDNOTSEEK;
        // Emptying the buffered frames keeps audio decoded at the old position from being played
        // after the seek. Clearing eof and failed lets a feed that had finished start again.
        feed.decodeFrame = frame;
        feed.readFrame = 0;
        feed.countFrames = 0;
        feed.eof = false;
        feed.failed = false;
    }
    // Both positions move together; getPosition reads fifoStartFrame, so it reports the new place
    // at once.
    voice->readFrame = frame;
    voice->fifoStartFrame = frame;
    ResetVoiceSource(*voice);
    return FMOD_OK;
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_VOICE(voice);
    // Reports fifoStartFrame rather than readFrame, the frame the voice has read up to.
    uint64_t frame = voice->fifoStartFrame;
    // Voices without a sound fall back to the system's sample rate for milliseconds; a byte
    // position is refused for them. Times round down, so a round trip can lose a little: 1 ms at
    // 44100 Hz sets frame 44, which reads back as 0 ms.
    int rate = voice->sound != nullptr ? voice->sound->rate : voice->system->sampleRate;
    if (postype == FMOD_TIMEUNIT_PCM)
        *position = static_cast<unsigned int>(frame);
    else if (postype == FMOD_TIMEUNIT_MS)
        *position = static_cast<unsigned int>(frame * 1000u / static_cast<uint64_t>(std::max(1, rate)));
    else if (postype == FMOD_TIMEUNIT_PCMBYTES && voice->sound != nullptr)
        *position = static_cast<unsigned int>(frame * voice->sound->channels *
                                              std::max(1, BytesPerSample(voice->sound->format)));
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    KIT_ENTRY("Channel::setDelay");
    KIT_VOICE(voice);
    // The type indexes the three delay arrays, so it must be checked before any access.
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    voice->delayHi[delaytype] = delayhi;
    voice->delayLo[delaytype] = delaylo;
    // Setting both halves to zero removes the delay; any other pair marks it as set.
    voice->delaySet[delaytype] = delayhi != 0 || delaylo != 0;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    KIT_VOICE(voice);
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // Either half may be left out by passing null.
    if (delayhi != nullptr)
        *delayhi = voice->delayHi[delaytype];
    if (delaylo != nullptr)
        *delaylo = voice->delayLo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    KIT_ENTRY("Channel::setChannelGroup");
    KIT_VOICE(voice);
    // A null group means the system's master group, so it is a way to undo an earlier assignment.
    GroupImpl* group = channelgroup == nullptr ? voice->system->master : Lookup<GroupImpl>(channelgroup, Kind::Group);
    // A group from another system is refused just like a dead handle, which keeps a voice and its
    // group in one system.
    if (group == nullptr || group->system != voice->system)
        return FMOD_ERR_INVALID_HANDLE;
    AttachVoiceToGroup(*voice, *group);
    return FMOD_OK;
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    KIT_GET(ChannelGroup*, channelgroup, voice->group != nullptr ? voice->group->handle : nullptr);
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    KIT_ENTRY("Channel::setReverbProperties");
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_VOICE(voice);
    // Stored as a copy, so the caller's structure need not outlive the call.
    voice->reverb = *prop;
    return FMOD_OK;
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    KIT_ENTRY("Channel::getReverbProperties");
    KIT_GET(FMOD_REVERB_CHANNELPROPERTIES, prop, voice->reverb);
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    KIT_ENTRY("Channel::set3DAttributes");
    KIT_VOICE(voice);
    // Both vectors are checked before either is stored, so a bad velocity does not leave a new
    // position behind. A null vector keeps the current value.
    if ((pos != nullptr && !IsFinite(*pos)) || (vel != nullptr && !IsFinite(*vel)))
        return FMOD_ERR_INVALID_FLOAT;
    if (pos != nullptr)
        voice->position = *pos;
    if (vel != nullptr)
        voice->velocity = *vel;
    // Rolloff is recomputed here only when the system has no rolloff callback.
    if (voice->system->rolloffCallback == nullptr)
        ComputeRolloff(*voice->system, *voice);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    KIT_VOICE(voice);
    if (pos != nullptr)
        *pos = voice->position;
    if (vel != nullptr)
        *vel = voice->velocity;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    KIT_ENTRY("Channel::set3DMinMaxDistance");
    KIT_VOICE(voice);
    if (!IsFinite(mindistance) || !IsFinite(maxdistance))
        return FMOD_ERR_INVALID_FLOAT;
    // Equal distances are accepted. The pair is checked as a whole and stored together, so the
    // maximum never falls below the minimum through this call.
    if (mindistance < 0.0f || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    voice->minDistance = mindistance;
    voice->maxDistance = maxdistance;
    if (voice->system->rolloffCallback == nullptr)
        ComputeRolloff(*voice->system, *voice);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    KIT_VOICE(voice);
    if (mindistance != nullptr)
        *mindistance = voice->minDistance;
    if (maxdistance != nullptr)
        *maxdistance = voice->maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    KIT_ENTRY("Channel::set3DPanLevel");
    KIT_VOICE(voice);
    // Out-of-range levels are refused and the old value stays, in contrast to setVolume, which
    // clamps.
    return StoreInRange(voice->panLevel, level, 0.0f, 1.0f);
}

FMOD_RESULT Channel::get3DPanLevel(float* level)
{
    KIT_GET(float, level, voice->panLevel);
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    KIT_ENTRY("Channel::set3DSpread");
    KIT_VOICE(voice);
    // Degrees, with a full circle allowed.
    return StoreInRange(voice->spread, angle, 0.0f, 360.0f);
}

FMOD_RESULT Channel::get3DSpread(float* angle)
{
    KIT_GET(float, angle, voice->spread);
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    KIT_ENTRY("Channel::set3DDopplerLevel");
    KIT_VOICE(voice);
    return StoreInRange(voice->dopplerLevel, level, 0.0f, 5.0f);
}

FMOD_RESULT Channel::get3DDopplerLevel(float* level)
{
    KIT_GET(float, level, voice->dopplerLevel);
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    KIT_ENTRY("Channel::set3DConeOrientation");
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    KIT_VOICE(voice);
    // Checked for finite values only; the vector is stored as given, without being normalised.
    if (!IsFinite(*orientation))
        return FMOD_ERR_INVALID_FLOAT;
    voice->coneOrientation = *orientation;
    // Setting it makes the channel's 3D state current again.
    if (voice->system->rolloffCallback == nullptr)
        ComputeRolloff(*voice->system, *voice);
    return FMOD_OK;
}

FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    KIT_ENTRY("Channel::get3DConeOrientation");
    KIT_GET(FMOD_VECTOR, orientation, voice->coneOrientation);
}

FMOD_RESULT Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    KIT_ENTRY("Channel::addDSP");
    KIT_VOICE(voice);
    DSPImpl* unit = Lookup<DSPImpl>(dsp, Kind::DSP);
    if (unit == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // Tested before the unit is taken out of the graph, so a refused unit keeps its existing
    // connections.
    if (unit->role != UnitRole::User && unit->role != UnitRole::Mixer)
        return FMOD_ERR_DSP_CONNECTION;
    // Taken out of wherever it was first.
    RemoveFromGraph(*unit);
    // Added above the current head, so the most recently added effect is the first one FreeVoice
    // meets on its way down.
    ConnectionImpl* made = InsertAboveHead(voice->head, *unit);
    // The connection output is optional, and is set to null when no connection was made.
    if (connection != nullptr)
        *connection = made != nullptr ? made->handle : nullptr;
    return FMOD_OK;
}

FMOD_RESULT Channel::getDSPHead(DSP** dsp)
{
    // With no effects added, the head is the voice's own unit.
    KIT_GET(DSP*, dsp, voice->head->handle);
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    KIT_ENTRY("Channel::setCallback");
    KIT_VOICE(voice);
    // Null turns the notification off. FreeVoice clears the pointer too, so it does not carry over
    // to a later use of the voice.
    voice->callback = callback;
    return FMOD_OK;
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    KIT_ENTRY("Channel::setUserData");
    KIT_VOICE(voice);
    // Kept as a bare pointer: FreeVoice drops it without freeing, so the memory stays the caller's
    // to manage.
    voice->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    KIT_ENTRY("Channel::getUserData");
    KIT_GET(void*, userdata, voice->userData);
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    KIT_ENTRY("Channel::isPlaying");
    // Reads false while the end callback runs, as stopping is already set. Once the voice is freed
    // the call returns FMOD_ERR_INVALID_HANDLE and leaves the output untouched, so callers must
    // check the result too.
    KIT_GET(bool, isplaying, !voice->ended && !voice->stopping);
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    KIT_ENTRY("Channel::isVirtual");
    KIT_GET(bool, isvirtual, voice->isVirtual);
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    // Null with FMOD_OK when the voice plays no sound object.
    KIT_GET(Sound*, sound, voice->sound != nullptr ? voice->sound->handle : nullptr);
}
} // namespace FMOD
