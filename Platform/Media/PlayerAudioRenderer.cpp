/*
 * Turns the passing of a player's time into sound on a background thread. Run repeats RenderPass
 * every few milliseconds while the player plays and otherwise sleeps until Wake. A pass takes one
 * snapshot of the player's state, opens or repositions the reader when the item or the generation
 * changed, and works out how many frames each track owes. Those frames flow from the reader
 * through PullTrack's queue, the stretcher when the speed is not 1, and the mix's tap; what is
 * left goes to the SDL output, whose Flush mixes and queues it. Reader, tracks and output belong
 * to the audio thread, while m_WakeMutex guards the flags that pass between threads.
 */
#include "Platform/Media/PlayerAudioRenderer.h"

#include "Platform/Media/Player.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace media
{
// The tracks that play through the platform, mixed into one SDL2 audio
// device: each is converted to the device's format by a stream of its own,
// and what every track of a pass has is queued.
class PlayerDirectAudioOutput
{
public:
    // Runs on the audio thread at the end of Run. The device closes before the subsystem it was
    // opened from, and the subsystem has a flag of its own because it may have started although no
    // device could be opened.
    ~PlayerDirectAudioOutput()
    {
        for (auto& entry : m_Streams)
            SDL_FreeAudioStream(entry.second.stream);
        if (m_Device != 0)
            SDL_CloseAudioDevice(m_Device);
        if (m_SubsystemStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    // Takes interleaved samples at the track's own format and leaves them converted in the track's
    // pending list; nothing reaches the device before Flush. The volume is applied here, after any
    // tap, so a tap gets the audio at full level.
    void Add(int32_t trackID, const float* samples, int64_t frames, int channels, int rate, float volume)
    {
        if (!Open())
            return;
        Stream& stream = m_Streams[trackID];
        // SDL fixes a stream's input format when it is made, so a track ID that comes back with
        // other channels or another rate needs a new stream. A stream that could not be made stays
        // null and is tried again on the next call.
        if (stream.stream == nullptr || stream.channels != channels || stream.rate != rate)
        {
            if (stream.stream != nullptr)
                SDL_FreeAudioStream(stream.stream);
            stream.stream = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(channels), rate, AUDIO_F32SYS,
                                               PlayerAudioRenderer::kOutputChannels, PlayerAudioRenderer::kOutputRate);
            stream.channels = channels;
            stream.rate = rate;
            stream.pending.clear();
            if (stream.stream == nullptr)
            {
                std::fprintf(stderr, "Video audio: a track of %d channels at %d Hz cannot be converted: %s\n", channels,
                             rate, SDL_GetError());
                return;
            }
        }
        stream.used = true;
        // A copy is scaled, as the caller's samples are const; the member keeps its allocation
        // from call to call.
        m_Scaled.assign(samples, samples + frames * channels);
        for (float& sample : m_Scaled)
            sample *= volume;
        SDL_AudioStreamPut(stream.stream, m_Scaled.data(), int(m_Scaled.size() * sizeof(float)));
        // A resampling stream may hold some input back, so what comes out need not match what was
        // just put in; the rest comes out with a later call.
        const int available = SDL_AudioStreamAvailable(stream.stream);
        if (available > 0)
        {
            const size_t old = stream.pending.size();
            stream.pending.resize(old + size_t(available) / sizeof(float));
            const int got = SDL_AudioStreamGet(stream.stream, stream.pending.data() + old, available);
            // SDL_AudioStreamGet returns bytes, or -1 on failure; the list shrinks to what really
            // arrived, so no zeros from the resize are played as audio.
            stream.pending.resize(old + size_t(got > 0 ? got : 0) / sizeof(float));
        }
    }

    // Queues the mix of what every track used since the last flush has;
    // tracks that were not used are dropped.
    void Flush()
    {
        if (m_Device == 0)
            return;
        // The mix is as long as the shortest pending list. With 960 samples pending for one track
        // and 700 for another, 700 are mixed and 260 stay for the next flush, so the tracks keep
        // in step.
        size_t common = SIZE_MAX;
        for (auto it = m_Streams.begin(); it != m_Streams.end();)
        {
            if (!it->second.used || it->second.stream == nullptr)
            {
                if (it->second.stream != nullptr)
                    SDL_FreeAudioStream(it->second.stream);
                it = m_Streams.erase(it);
                continue;
            }
            common = std::min(common, it->second.pending.size());
            it->second.used = false;
            ++it;
        }
        // The test for no streams matters as well: common is then still SIZE_MAX and must not size
        // the mix.
        if (m_Streams.empty() || common == 0)
            return;
        m_Mix.assign(common, 0.0f);
        for (auto& entry : m_Streams)
        {
            std::vector<float>& pending = entry.second.pending;
            for (size_t i = 0; i < common; ++i)
                m_Mix[i] += pending[i];
            // Consumed before the queue's limit is checked, so dropped audio is gone from all
            // tracks alike and the pending lists do not grow meanwhile.
            pending.erase(pending.begin(), pending.begin() + int64_t(common));
        }
        // A clock that runs ahead of the device (a replay on virtual time)
        // must not queue without end: beyond a second, audio is dropped.
        const Uint32 second =
            Uint32(PlayerAudioRenderer::kOutputRate * PlayerAudioRenderer::kOutputChannels) * Uint32(sizeof(float));
        // In bytes: 48000 frames of 2 channels of 4 bytes make 384000.
        if (SDL_GetQueuedAudioSize(m_Device) > second)
            return;
        SDL_QueueAudio(m_Device, m_Mix.data(), Uint32(common * sizeof(float)));
    }

private:
    // One track's converter, with its input format and its output that waits for the mix.
    struct Stream
    {
        SDL_AudioStream* stream = nullptr;
        int channels = 0;
        int rate = 0;
        // Set by Add and cleared by Flush: tells whether the track was fed since the last flush.
        bool used = false;
        // Interleaved samples already in the device's format, so lists of different tracks can be
        // added up sample by sample.
        std::vector<float> pending;
    };

    // Opens the device on first use. A failure is remembered, so it is reported once and later
    // calls return at once instead of trying again on every chunk.
    bool Open()
    {
        if (m_Device != 0)
            return true;
        if (m_Failed)
            return false;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            std::fprintf(stderr, "Video audio: SDL audio is not available: %s\n", SDL_GetError());
            m_Failed = true;
            return false;
        }
        m_SubsystemStarted = true;
        SDL_AudioSpec wanted;
        // The zeroed spec leaves the callback null, which is what lets SDL_QueueAudio feed the
        // device.
        SDL_zero(wanted);
        wanted.freq = PlayerAudioRenderer::kOutputRate;
        wanted.format = AUDIO_F32SYS;
        wanted.channels = PlayerAudioRenderer::kOutputChannels;
        wanted.samples = 1024;
        SDL_AudioSpec obtained;
        // No changes are allowed, so SDL converts if the hardware differs, and the streams can
        // count on the wanted format.
        m_Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (m_Device == 0)
        {
            std::fprintf(stderr, "Video audio: no audio device could be opened: %s\n", SDL_GetError());
            m_Failed = true;
            return false;
        }
        // SDL opens devices paused; without this the queue would fill and nothing would sound.
        SDL_PauseAudioDevice(m_Device, 0);
        return true;
    }

    SDL_AudioDeviceID m_Device = 0;
    bool m_SubsystemStarted = false;
    bool m_Failed = false;
    std::map<int32_t, Stream> m_Streams;
    std::vector<float> m_Scaled;
    std::vector<float> m_Mix;
};

PlayerAudioRenderer::PlayerAudioRenderer(Player& player) : m_Player(player) {}

// The flag is set under the mutex so that the thread cannot miss it between testing its condition
// and falling asleep. The join waits for a running pass, which needs the player's audio pass
// mutex: a caller that holds that mutex would deadlock here.
PlayerAudioRenderer::~PlayerAudioRenderer()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_Stopping = true;
    }
    m_WakeCondition.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
}

void PlayerAudioRenderer::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        if (m_Stopping)
            return;
        // A flag, not a count: several wakes before a pass lead to one pass, which reads the
        // newest state.
        m_Woken = true;
        if (!m_Thread.joinable())
            m_Thread = std::thread([this] { Run(); });
    }
    m_WakeCondition.notify_all();
}

void PlayerAudioRenderer::Run()
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    while (!m_Stopping)
    {
        // Cleared before the pass, not after it: a wake that comes during the pass sets it again
        // and ends the wait below at once. The mutex is free during the pass so that Wake does not
        // block on decoding.
        m_Woken = false;
        lock.unlock();
        const bool playing = RenderPass();
        lock.lock();
        // While it plays, the time moves on by itself: look again soon.
        if (playing)
            m_WakeCondition.wait_for(lock, std::chrono::milliseconds(5), [&] { return m_Woken || m_Stopping; });
        else
            m_WakeCondition.wait(lock, [&] { return m_Woken || m_Stopping; });
    }
    lock.unlock();
    // What the thread opened it closes.
    m_Direct.reset();
    m_PreparedTaps.clear();
    m_Tracks.clear();
    m_Reader.reset();
    m_Item.reset();
    // SDL keeps per-thread state (its error text) for threads it did not make.
    SDL_TLSCleanup();
}

// Sets m_Item even when nothing can be opened, so a clip without usable audio is not opened again
// on every pass; RenderPass then sees no reader and stops polling. The cleared m_Synced makes the
// pass position the new reader before it renders.
void PlayerAudioRenderer::OpenItem(const std::shared_ptr<PlayerItem>& item)
{
    m_Item = item;
    m_Tracks.clear();
    m_PreparedTaps.clear();
    m_Synced = false;
    std::string error;
    m_Reader = item->GetAsset()->OpenReader(error);
    if (!m_Reader)
        return;
    const std::vector<TrackInfo>& infos = m_Reader->GetTracks();
    for (size_t i = 0; i < infos.size(); ++i)
    {
        // The rate's test is written as a negated range so that a NaN is refused too.
        const TrackInfo& info = infos[i];
        // The same limits as the engine's video audio: a hostile header must
        // not make the thread render millions of frames a second.
        if (info.type != kMediaTypeAudio || !info.decodable || info.channelsPerFrame <= 0 ||
            info.channelsPerFrame > 8 || !(info.sampleRate >= 1.0 && info.sampleRate <= 384000.0))
            continue;
        // A track that cannot be enabled is left out; the others still play.
        if (!m_Reader->EnableTrack(i, error))
            continue;
        Track track;
        track.readerIndex = i;
        track.trackID = info.trackID;
        track.channels = info.channelsPerFrame;
        track.sampleRate = int(info.sampleRate);
        m_Tracks.push_back(std::move(track));
    }
    if (m_Tracks.empty())
        m_Reader.reset();
}

// Starts a new timeline at an item time. Frames are counted from this anchor, so produced goes
// back to 0, while queueStart counts clip frames: a clip time of 1.5 s at 48000 Hz gives 72000.
// Needs an open reader.
void PlayerAudioRenderer::Resync(const MediaTime& time, float rate)
{
    m_AnchorTime = time.IsValid() ? time : ZeroMediaTime();
    m_Rate = rate;
    const MediaTime source = m_Item->ToSourceTime(m_AnchorTime);
    m_Reader->SeekTo(source.IsValid() ? source : ZeroMediaTime());
    for (Track& track : m_Tracks)
    {
        const MediaTime start = ConvertMediaTimeScale(source, track.sampleRate);
        track.queue.clear();
        track.queueStart = start.IsValid() && start.value > 0 ? start.value : 0;
        track.ended = false;
        track.produced = 0;
        track.stretcher.Reset(track.channels);
    }
}

bool PlayerAudioRenderer::RenderPass()
{
    // Taken before the state is read; otherwise the item could be replaced between the snapshot
    // and the call of its taps.
    std::lock_guard<std::mutex> pass(m_Player.GetAudioPassMutex());
    const PlayerAudioState state = m_Player.GetAudioState();
    if (!state.item || state.item->GetStatus() != kPlayerItemStatusReadyToPlay)
    {
        // Forgetting the item makes a later pass open it afresh once it is ready.
        m_Item.reset();
        m_Reader.reset();
        m_Tracks.clear();
        m_PreparedTaps.clear();
        // A playing player's item may yet become ready.
        return state.item && state.rate != 0.0f;
    }
    if (state.item != m_Item)
        OpenItem(state.item);
    if (!m_Reader)
        return false;
    // After OpenItem m_Synced is false, so the old item's last stretch is not rendered from the
    // new item's reader. After more than one change, changedAt belongs to a timeline this thread
    // never rendered, so it is not used.
    if (m_Synced && state.generation != m_Generation)
    {
        // One change since the last pass: the old timeline played up to it.
        if (state.generation == m_Generation + 1 && m_Rate != 0.0f && state.changedAt.IsValid())
            RenderUpTo(state.changedAt);
        m_Synced = false;
    }
    if (!m_Synced)
    {
        // From where the latest change left the timeline: the time may have
        // moved on since, and that audio is due too.
        Resync(state.anchor, state.rate);
        m_Generation = state.generation;
        m_Synced = true;
    }
    if (m_Rate != 0.0f)
        RenderUpTo(state.time);
    // Null until some track first has audio for the platform. A paused pass flushes too, which
    // drops the streams that were not fed.
    if (m_Direct)
        m_Direct->Flush();
    return m_Rate != 0.0f;
}

// Works out each track's total since the anchor and subtracts what was produced, so rounding does
// not add up. At rate 2 and 44100 Hz, 0.25 s of item time makes 5512 frames (5512.5 rounded down);
// at 0.5 s the total is 11025, so 5513 more are due. Played backwards, elapsed and rate are both
// negative and the count is still positive.
void PlayerAudioRenderer::RenderUpTo(const MediaTime& time)
{
    const MediaTime elapsed = SubtractMediaTimes(time, m_AnchorTime);
    if (!elapsed.IsValid() || m_Rate == 0.0f)
        return;
    // Clip seconds per item second: the composition's scale.
    const double scale = GetMediaTimeSeconds(m_Item->ToSourceTime(MakeMediaTime(1 << 20, 1 << 20)));
    const double speed = double(m_Rate) * scale;
    const std::vector<PlayerItemTrack> itemTracks = m_Item->GetTracks();
    const std::vector<AudioMixInputParameters> mix = m_Item->GetAudioMix();
    for (Track& track : m_Tracks)
    {
        // Output frames are real time: item time over the rate.
        int64_t due = 0;
        if (m_Rate == 1.0f)
        {
            const MediaTime frames = ConvertMediaTimeScale(elapsed, track.sampleRate);
            due = frames.IsValid() ? frames.value : 0;
        }
        else
            due = int64_t(std::floor(GetMediaTimeSeconds(elapsed) / double(m_Rate) * double(track.sampleRate)));
        due -= track.produced;
        // A track the item has no entry for counts as enabled.
        const bool enabled = track.readerIndex >= itemTracks.size() || itemTracks[track.readerIndex].enabled;
        float volume = 1.0f;
        std::shared_ptr<AudioProcessingTap> tap;
        // With several entries for one track, the last one decides both volume and tap.
        for (const AudioMixInputParameters& entry : mix)
            if (entry.trackID == track.trackID)
            {
                volume = entry.volume;
                tap = entry.audioTapProcessor;
            }
        while (due > 0)
        {
            // Keeps to the size promised to a tap in Prepare: 2500 due frames go out as 1024, 1024
            // and 452.
            const int64_t frames = std::min(due, kMaxBufferFrames);
            RenderTrack(track, frames, speed, volume, tap, enabled);
            due -= frames;
            track.produced += frames;
        }
    }
}

// Fills destination with exactly the wanted frames, decoding until the queue holds enough; past
// the end of the track the rest is silence. It moves the track's clip position on, so each call
// continues where the last one stopped.
void PlayerAudioRenderer::PullTrack(Track& track, float* destination, int64_t frames)
{
    const size_t channels = size_t(track.channels);
    const size_t wanted = size_t(frames) * channels;
    while (track.queue.size() < wanted && !track.ended)
    {
        DecodedSample sample;
        std::string error;
        if (!m_Reader->ReadNext(track.readerIndex, sample, error))
        {
            // A failed read counts as the end, and the track stays silent until Resync clears the
            // flag.
            track.ended = true;
            break;
        }
        if (sample.channels != track.channels || sample.frameCount <= 0 ||
            sample.samples.size() < size_t(sample.frameCount) * channels)
            continue;
        // The clip frame that the next appended sample must stand for; a sample without a valid
        // time is taken to follow on directly.
        const int64_t expected = track.queueStart + int64_t(track.queue.size() / channels);
        const MediaTime startTime = ConvertMediaTimeScale(sample.presentationTime, track.sampleRate);
        int64_t start = startTime.IsValid() ? startTime.value : expected;
        // A gap of more than a second is a broken time stamp, not silence.
        if (start > expected + track.sampleRate)
            start = expected;
        if (start > expected)
            track.queue.insert(track.queue.end(), size_t(start - expected) * channels, 0.0f);
        // Samples before the position (after a seek) are skipped.
        const int64_t skip = std::max<int64_t>(0, expected - start);
        if (skip >= sample.frameCount)
            continue;
        const size_t from = track.queue.size();
        track.queue.insert(track.queue.end(), sample.samples.begin() + skip * int64_t(channels),
                           sample.samples.begin() + int64_t(sample.frameCount) * int64_t(channels));
        // A broken clip's float samples may be no numbers: one would poison
        // every mixer and filter after it, so it plays as silence.
        bool broken = false;
        for (size_t i = from; i < track.queue.size(); ++i)
            if (!std::isfinite(track.queue[i]))
            {
                track.queue[i] = 0.0f;
                broken = true;
            }
        if (broken && !track.reportedBrokenSamples)
        {
            std::fprintf(stderr, "Video audio: track %d has samples that are not numbers; they play as silence\n",
                         int(track.trackID));
            track.reportedBrokenSamples = true;
        }
    }
    const size_t take = std::min(wanted, track.queue.size());
    std::copy_n(track.queue.begin(), take, destination);
    std::fill(destination + take, destination + wanted, 0.0f);
    track.queue.erase(track.queue.begin(), track.queue.begin() + int64_t(take));
    track.queueStart += frames;
}

// Makes one chunk of a track and hands it through the tap to the output. A frame count of at most
// kMaxBufferFrames is expected.
void PlayerAudioRenderer::RenderTrack(Track& track, int64_t frames, double speed, float volume,
                                      const std::shared_ptr<AudioProcessingTap>& tap, bool enabled)
{
    const size_t channels = size_t(track.channels);
    track.chunk.resize(size_t(frames) * channels);
    float* chunk = track.chunk.data();
    // Done even for a disabled track: its audio is consumed and thrown away, so it comes back at
    // the right place when it is enabled again.
    if (speed == 1.0)
        PullTrack(track, chunk, frames);
    else if (speed > 0.0 && speed <= 4.0)
        track.stretcher.Produce(chunk, frames, speed,
                                [&](float* destination, int64_t count) { PullTrack(track, destination, count); });
    else
        std::fill(track.chunk.begin(), track.chunk.end(), 0.0f);
    if (!enabled)
        return;
    if (tap)
    {
        // Each tap is prepared once per opened item, before its first Process; OpenItem clears the
        // list.
        const bool prepared = std::find(m_PreparedTaps.begin(), m_PreparedTaps.end(), tap) != m_PreparedTaps.end();
        if (!prepared)
        {
            tap->Prepare(kMaxBufferFrames,
                         AudioStreamDescription{double(track.sampleRate), uint32_t(track.channels), 32});
            m_PreparedTaps.push_back(tap);
        }
        // The tap works on one buffer per channel while the chunk is interleaved. The list points
        // into the planes, so they must not be resized until the tap's result is copied back.
        track.planes.resize(channels);
        AudioBufferList list;
        for (size_t c = 0; c < channels; ++c)
        {
            track.planes[c].assign(size_t(frames), 0.0f);
            list.buffers.push_back(AudioBuffer{1, uint32_t(frames * int64_t(sizeof(float))), track.planes[c].data()});
        }
        int64_t framesOut = 0;
        tap->Process(frames, list, framesOut,
                     [&](int64_t count, AudioBufferList& target, int64_t& produced)
                     {
                         // Always copies from the start of this chunk: a tap that asks twice gets
                         // the same audio again, and never more than the chunk holds.
                         produced = std::min(count, frames);
                         for (size_t c = 0; c < target.buffers.size() && c < channels; ++c)
                             if (target.buffers[c].data != nullptr)
                                 for (int64_t k = 0; k < produced; ++k)
                                     target.buffers[c].data[k] = chunk[size_t(k) * channels + c];
                         return true;
                     });
        // A tap keeps the audio to itself by giving out no frames or by setting the byte size of
        // any buffer to 0.
        bool audible = framesOut > 0;
        for (const AudioBuffer& buffer : list.buffers)
            audible = audible && buffer.dataByteSize > 0;
        // The tap took the track's audio: the platform plays nothing of it.
        if (!audible)
            return;
        // The planes hold only the frames asked for, so a larger count from the tap is cut.
        frames = std::min(frames, framesOut);
        for (size_t c = 0; c < channels; ++c)
            for (int64_t k = 0; k < frames; ++k)
                chunk[size_t(k) * channels + c] = track.planes[c][size_t(k)];
    }
    // Made on the audio thread, and only when there is something to play: if taps take everything,
    // no device is opened.
    if (!m_Direct)
        m_Direct = std::make_unique<PlayerDirectAudioOutput>();
    m_Direct->Add(track.trackID, chunk, frames, track.channels, track.sampleRate, volume);
}
} // namespace media
