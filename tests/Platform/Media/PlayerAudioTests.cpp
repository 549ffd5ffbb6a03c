/*
 * Plays generated clips through a media::Player on a clock the test moves by hand, and checks the
 * audio that comes out. Four of the five tests hang a tap on the item's audio mix; it copies what
 * it is given into a TapRecord, then empties the buffers. The last test uses no tap and reads the
 * file SDL's disk driver wrote. The order is asset, item, mix, player, wait until ready, set the
 * rate, advance the clock, then spin until the due frames have arrived.
 */
#include "Platform/Media/AudioProcessingTap.h"
#include "Platform/Media/MutableComposition.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/URLAsset.h"
#include "tests/Platform/Media/PlaybackTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// What a tap saw: its preparation and every channel's samples in order.
// Silencing, it leaves nothing for the platform to play.
struct TapRecord
{
    // Shared by the tap callbacks and the test. Frames() locks it too and std::mutex is not
    // recursive, so Frames() must not be called while holding it. A mutex can't be moved either,
    // so the record vectors are built at full size and can't grow.
    std::mutex mutex;
    std::vector<std::vector<float>> channels;
    int prepares = 0;
    int64_t maxFrames = 0;
    media::AudioStreamDescription format;
    // Starts true and is and-ed in each recorded pass, so a single pass on the main thread turns
    // it false for good. It is also true before any pass has run, so it means something only once
    // frames have arrived.
    bool offMainThread = true;
    bool silence = true;

    int64_t Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return channels.empty() ? 0 : int64_t(channels[0].size());
    }
};

std::thread::id s_PlayerAudioMainThread = std::this_thread::get_id();

// Passes the TapRecord pointer on as the tap's storage, where prepare and process fetch it with
// GetStorage().
void RecordingTapInit(media::AudioProcessingTap*, void* clientInfo, void** storage)
{
    *storage = clientInfo;
}

void RecordingTapPrepare(media::AudioProcessingTap* tap, int64_t maxFrames, const media::AudioStreamDescription& format)
{
    TapRecord& record = *static_cast<TapRecord*>(tap->GetStorage());
    std::lock_guard<std::mutex> lock(record.mutex);
    ++record.prepares;
    record.maxFrames = maxFrames;
    record.format = format;
}

// Pulls the source audio into the list, copies it to the record and then silences the output. The
// copy has to come first, as silencing marks the buffers empty. A failed pull leaves the record as
// it was.
void RecordingTapProcess(media::AudioProcessingTap* tap, int64_t frames, uint32_t, media::AudioBufferList& list,
                         int64_t* framesOut, uint32_t*)
{
    TapRecord& record = *static_cast<TapRecord*>(tap->GetStorage());
    if (!tap->GetSourceAudio(frames, list, framesOut))
        return;
    std::lock_guard<std::mutex> lock(record.mutex);
    record.offMainThread = record.offMainThread && std::this_thread::get_id() != s_PlayerAudioMainThread;
    record.channels.resize(list.buffers.size());
    for (size_t c = 0; c < list.buffers.size(); ++c)
    {
        // The length comes from framesOut, the frames delivered, and not from the number asked
        // for.
        record.channels[c].insert(record.channels[c].end(), list.buffers[c].data, list.buffers[c].data + *framesOut);
        if (record.silence)
            list.buffers[c].dataByteSize = 0;
    }
    if (record.silence)
        *framesOut = 0;
}

// The tap is given the bare address of the record, so the record must stay alive for as long as
// the tap can be called.
std::shared_ptr<media::AudioProcessingTap> MakeRecordingTap(TapRecord& record)
{
    media::AudioProcessingTapCallbacks callbacks;
    callbacks.clientInfo = &record;
    callbacks.init = &RecordingTapInit;
    callbacks.prepare = &RecordingTapPrepare;
    callbacks.process = &RecordingTapProcess;
    return media::AudioProcessingTap::Create(callbacks);
}

// Blocks until the load completes, because TapEveryAudioTrack reads the track list straight away.
// Gives back null if the asset can't be created.
std::shared_ptr<media::URLAsset> LoadedAudioAsset(const std::string& url)
{
    std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create(url);
    if (!asset)
        return nullptr;
    std::atomic<bool> done{false};
    asset->LoadValuesAsynchronously({"tracks", "playable", "duration"}, [&] { done = true; });
    // EXPECT rather than ASSERT: a fatal assertion returns void, which won't compile in a function
    // with a result.
    EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
    return asset;
}

// The item's audio tracks, each through a recording tap of its own.
std::vector<std::shared_ptr<media::AudioProcessingTap>> TapEveryAudioTrack(media::PlayerItem& item,
                                                                           std::vector<TapRecord>& records)
{
    const std::vector<media::TrackInfo> audio = item.GetAsset()->GetTracksWithMediaType(media::kMediaTypeAudio);
    std::vector<std::shared_ptr<media::AudioProcessingTap>> taps;
    std::vector<media::AudioMixInputParameters> mix;
    // Stops at the shorter list: a track beyond the last record gets neither a tap nor a mix
    // entry.
    for (size_t i = 0; i < audio.size() && i < records.size(); ++i)
    {
        taps.push_back(MakeRecordingTap(records[i]));
        mix.push_back(media::AudioMixInputParameters{audio[i].trackID, 1.0f, media::ZeroMediaTime(), taps.back()});
    }
    item.SetAudioMix(mix);
    return taps;
}

class PlayerAudioTest : public PlaybackTest
{
};

// Compares the newly recorded stretch with the clip's own samples after each step, so a dropped,
// repeated or shifted frame fails at its index.
TEST_F(PlayerAudioTest, ATapGetsTheTracksSamplesAsThePlayersTimeMoves)
{
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(LoadedAudioAsset(FileURL()));
    std::vector<TapRecord> records(1);
    const auto taps = TapEveryAudioTrack(*item, records);
    std::shared_ptr<media::Player> player = media::Player::Create(item);
    ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
    TapRecord& record = records[0];

    struct Step
    {
        const char* name;
        double seekTo; // negative: no seek
        double advance;
        // Clip frame that the step's first recorded sample must match. At 48000 frames a second
        // the seek to 1.5 s gives 72000; that step plays 0.25 s, or 12000 frames, so the next one
        // starts at 84000.
        int64_t firstClipFrame;
    };
    const Step steps[] = {
        {"from the start", -1.0, 0.5, 0},
        {"after a seek", 1.5, 0.25, 72000},
        {"on from there", -1.0, 0.125, 84000},
    };
    player->SetRate(1.0f);
    // Frames recorded before the current step. It keeps growing across the seek, because the
    // record is a log and not a position in the clip.
    int64_t had = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        if (step.seekTo >= 0.0)
            player->Seek(media::MakeMediaTime(int64_t(step.seekTo * 1000.0), 1000));
        m_Clock.Advance(step.advance);
        // The advances are binary fractions, so the product is exact and the cast drops nothing.
        // The totals run 24000, 36000, 42000.
        const int64_t due = had + int64_t(step.advance * 48000.0);
        ASSERT_TRUE(SpinUntil([&] { return record.Frames() >= due; }));
        // Released at the end of the step: held longer, it would block the tap while the next step
        // waits for frames.
        std::lock_guard<std::mutex> lock(record.mutex);
        // Exactly what fell due: real time at the clip's own rate.
        ASSERT_EQ(int64_t(record.channels[0].size()), due);
        ASSERT_EQ(record.channels.size(), 2u);
        for (int c = 0; c < 2; ++c)
            for (int64_t k = had; k < due; ++k)
                ASSERT_EQ(record.channels[c][size_t(k)], MediaClipAudioSample(0, c, step.firstClipFrame + k - had))
                    << "channel " << c << " frame " << k;
        had = due;
    }
    // Declared last, so it is released before the player and the taps are destroyed.
    std::lock_guard<std::mutex> lock(record.mutex);
    EXPECT_EQ(record.prepares, 1);
    EXPECT_EQ(record.maxFrames, 1024);
    EXPECT_EQ(record.format.sampleRate, 48000.0);
    EXPECT_EQ(record.format.channelsPerFrame, 2u);
    EXPECT_TRUE(record.offMainThread);
}

// What counts is the player's rate times the composition's speed: 1 x 4 is still heard, 4 x 2 = 8
// is not. The silent cases must deliver just as many frames, filled with zeros.
TEST_F(PlayerAudioTest, OtherSpeedsAreStretchedInRealTimeAndSilentBeyondFourTimes)
{
    struct Case
    {
        const char* name;
        float rate;
        // The composition runs the clip this many times faster (0: none).
        int compositionSpeed;
        bool audible;
    };
    const Case cases[] = {
        {"twice as fast", 2.0f, 0, true},
        {"half speed", 0.5f, 0, true},
        {"a composition four times as fast", 1.0f, 4, true},
        {"eight times", 8.0f, 0, false},
        {"backwards", -1.0f, 0, false},
        {"four times on a composition twice as fast", 4.0f, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<media::URLAsset> asset = LoadedAudioAsset(FileURL());
        std::shared_ptr<media::PlayerItem> item;
        if (c.compositionSpeed > 0)
        {
            std::shared_ptr<media::MutableComposition> composition = media::MutableComposition::Create();
            ASSERT_TRUE(composition->InsertTimeRange(asset, media::ZeroMediaTime(), media::MakeMediaTime(3, 1)));
            // Squeezes three seconds into 3 / speed: at four times the composition lasts 0.75 s
            // and the seek below goes to 3/8 s. Without a composition that seek goes to 1.5 s.
            composition->ScaleTimeRange(media::MakeMediaTime(3, c.compositionSpeed));
            item = media::PlayerItem::Create(composition);
        }
        else
            item = media::PlayerItem::Create(asset);
        std::vector<TapRecord> records(1);
        const auto taps = TapEveryAudioTrack(*item, records);
        std::shared_ptr<media::Player> player = media::Player::Create(item);
        ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
        // From the middle, so that backwards has room.
        player->Seek(media::MakeMediaTime(3, 2 * std::max(c.compositionSpeed, 1)));
        player->SetRate(c.rate);
        m_Clock.Advance(0.1);
        // A tenth of a second of output, whatever the speed.
        ASSERT_TRUE(SpinUntil([&] { return records[0].Frames() >= 4800; }));
        std::lock_guard<std::mutex> lock(records[0].mutex);
        // The spin ends at 4800 or more, so this catches a surplus. At twice the speed, 9600 clip
        // frames have to fit into these 4800.
        EXPECT_EQ(records[0].channels[0].size(), 4800u);
        float peak = 0.0f;
        for (const std::vector<float>& channel : records[0].channels)
            for (float sample : channel)
                peak = std::max(peak, std::fabs(sample));
        if (c.audible)
        {
            // The lower bound shows that sound came through, the upper that stretching didn't push
            // it past 0.5, with a little room for rounding.
            EXPECT_GT(peak, 0.1f);
            EXPECT_LE(peak, 0.5f + 1e-5f);
        }
        else
            EXPECT_EQ(peak, 0.0f);
        player->SetRate(0.0f);
    }
}

// Silence can't be waited for, so both halves wait for a tap that does run and then check that the
// other tap's count hasn't moved.
TEST_F(PlayerAudioTest, DisabledTracksAndReplacedItemsReachNoTap)
{
    const std::string path = s_Path + ".two.mov";
    MediaClipRecipe recipe;
    recipe.colours = {{10, 20, 30}, {40, 50, 60}};
    recipe.audio = {MediaClipAudioTrack{2, 48000, nullptr}, MediaClipAudioTrack{1, 16000, nullptr}};
    std::string error;
    ASSERT_TRUE(WriteMediaClip(path, recipe, error)) << error;

    std::shared_ptr<media::PlayerItem> first = media::PlayerItem::Create(LoadedAudioAsset("file://" + path));
    std::vector<TapRecord> firstRecords(2);
    const auto firstTaps = TapEveryAudioTrack(*first, firstRecords);
    std::shared_ptr<media::Player> player = media::Player::Create(first);
    ASSERT_TRUE(SpinUntil([&] { return first->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
    // The second audio track is disabled.
    const std::vector<media::PlayerItemTrack> tracks = first->GetTracks();
    size_t secondAudio = tracks.size();
    // Walks from the back to the last audio track; size() stands for none found. Testing i before
    // the decrement stops the unsigned index at 0 without wrapping.
    for (size_t i = tracks.size(); i-- > 0;)
        if (tracks[i].assetTrack.type == media::kMediaTypeAudio)
        {
            secondAudio = i;
            break;
        }
    ASSERT_LT(secondAudio, tracks.size());
    // The index counts the item's tracks of every type, not just audio, hence the search above.
    first->SetTrackEnabled(secondAudio, false);
    player->SetRate(1.0f);
    m_Clock.Advance(0.25);
    ASSERT_TRUE(SpinUntil([&] { return firstRecords[0].Frames() >= 12000; }));
    // Both tracks are rendered in the same pass: the disabled one's tap
    // would have run by now.
    EXPECT_EQ(firstRecords[1].Frames(), 0);

    // Once the item is replaced, its taps are done with.
    std::shared_ptr<media::PlayerItem> second = media::PlayerItem::Create(LoadedAudioAsset(FileURL()));
    std::vector<TapRecord> secondRecords(1);
    const auto secondTaps = TapEveryAudioTrack(*second, secondRecords);
    player->ReplaceCurrentItem(second);
    // Read after the replacement, as the baseline for the last check.
    const int64_t firstFrames = firstRecords[0].Frames();
    EXPECT_EQ(firstFrames, 12000);
    ASSERT_TRUE(SpinUntil([&] { return second->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
    // The rate set for the first item still holds, so moving the clock is enough to play the
    // second.
    m_Clock.Advance(0.25);
    ASSERT_TRUE(SpinUntil([&] { return secondRecords[0].Frames() >= 12000; }));
    EXPECT_EQ(firstRecords[0].Frames(), firstFrames);
    player.reset();
    std::remove(path.c_str());
}
} // namespace

namespace
{
// The frame count must be that of an intact clip, 2.5 s x 48000 = 120000, with finite values
// throughout. What stands in for the damaged samples is left open.
TEST_F(PlayerAudioTest, AClipWithBrokenSamplesPlaysInTimeAndOnlyNumbersReachTheTap)
{
    // The middle third of the clip's bytes overwritten with ones: float
    // samples there read as NaN, video packets there are garbage.
    const std::string path = s_Path + ".broken.mov";
    {
        std::ifstream in(s_Path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 3u);
        // Both bounds round down: of 3000 bytes, 1000 up to but not including 2000 are
        // overwritten.
        std::fill(bytes.begin() + std::ptrdiff_t(bytes.size() / 3),
                  bytes.begin() + std::ptrdiff_t(bytes.size() * 2 / 3), char(0xFF));
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(LoadedAudioAsset("file://" + path));
    std::vector<TapRecord> records(1);
    const auto taps = TapEveryAudioTrack(*item, records);
    std::shared_ptr<media::Player> player = media::Player::Create(item);
    ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
    player->SetRate(1.0f);
    m_Clock.Advance(2.5);
    ASSERT_TRUE(SpinUntil([&] { return records[0].Frames() >= 120000; }));
    {
        // The inner scope releases the lock before the player is destroyed.
        std::lock_guard<std::mutex> lock(records[0].mutex);
        EXPECT_EQ(records[0].channels[0].size(), 120000u);
        EXPECT_EQ(records[0].channels[0][0], MediaClipAudioSample(0, 0, 0));
        size_t broken = 0;
        for (const std::vector<float>& channel : records[0].channels)
            for (float sample : channel)
                broken += std::isfinite(sample) ? 0 : 1;
        EXPECT_EQ(broken, 0u);
    }
    player.reset();
    std::remove(path.c_str());
}
} // namespace

namespace
{
// SDL's disk driver writes what the device plays into a file, in real time.
TEST_F(PlayerAudioTest, AnUntappedTrackPlaysThroughTheDeviceAtItsMixVolume)
{
    const std::string output = s_Path + ".device.raw";
    // A file left by an earlier run could satisfy the wait below with old samples.
    std::remove(output.c_str());
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // Copied, because the setenv below may invalidate the pointer from getenv. Unset and empty
    // both become an empty string, and both end as unset.
    const std::string before = driver != nullptr ? driver : "";
    // SDL reads these when it starts audio, so they must be in place before the player plays.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    {
        std::shared_ptr<media::URLAsset> asset = LoadedAudioAsset(FileURL());
        std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(asset);
        const std::vector<media::TrackInfo> audio = asset->GetTracksWithMediaType(media::kMediaTypeAudio);
        ASSERT_EQ(audio.size(), 1u);
        item->SetAudioMix({media::AudioMixInputParameters{audio[0].trackID, 0.5f, media::ZeroMediaTime(), nullptr}});
        std::shared_ptr<media::Player> player = media::Player::Create(item);
        ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
        player->SetRate(1.0f);
        m_Clock.Advance(0.25);
        // The device starts with silence before the queue fills, as long as
        // the machine takes to fill it: wait for the quarter second to come
        // out after it.
        uintmax_t scanned = 0;
        ASSERT_TRUE(SpinUntil(
            [&]
            {
                // The error_code form doesn't throw while the file has yet to appear.
                std::error_code missing;
                const uintmax_t size = std::filesystem::file_size(output, missing);
                if (missing || size == scanned)
                    return false;
                scanned = size;
                std::ifstream written(output, std::ios::binary);
                std::vector<float> samples(size_t(size / sizeof(float)));
                written.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
                samples.resize(size_t(written.gcount()) / sizeof(float));
                size_t start = 0;
                while (start < samples.size() && samples[start] == 0.0f)
                    ++start;
                // 12000 frames of two interleaved channels make 24000 floats, counted from the
                // first sound.
                return start < samples.size() && samples.size() - start >= 12000u * 2u;
            }));
        player.reset();
    }
    if (before.empty())
        unsetenv("SDL_AUDIODRIVER");
    else
        setenv("SDL_AUDIODRIVER", before.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");

    std::ifstream in(output, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(output.c_str());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    // Takes the first nonzero float as channel 0 of clip frame 0, which works as long as that clip
    // sample isn't zero itself.
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0.0f)
        ++first;
    // An odd offset would mean that the sound began in channel 1, with the channels swapped from
    // there on.
    ASSERT_EQ(first % 2, 0u) << "frames keep their channels";
    ASSERT_GE(samples.size(), first + 12000 * 2);
    // Halving an ordinary float is exact, so the comparison needs no tolerance.
    for (int64_t k = 0; k < 12000; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(samples[first + size_t(k) * 2 + size_t(c)], 0.5f * MediaClipAudioSample(0, c, k))
                << "frame " << k << " channel " << c;
}
} // namespace
