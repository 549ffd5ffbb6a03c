/*
 * Runs a media loader through opening, playback, seeking, audio routing, failure and shutdown,
 * using a short clip written afresh for each test. The fixture holds an owner record whose static
 * callbacks count or collect what the loader reports, and a hand-driven clock installed in the
 * main run loop. Loader work completes only as that loop is pumped, so tests open, then spin the
 * loop until a condition holds, then check. Playback time moves when a test advances the clock.
 * Shutdown has an order: output is stopped, the loader closed and destroyed, and the queues
 * drained before the clock goes away.
 */
#include "Runtime/Platform/iOS/AVFoundationMediaLoader.h"

#include "Platform/UIKit/Clock.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Platform/iOS/MediaLoaderAudioTap.h"
#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"
#include "tests/TestSupport/MediaClipWriter.h"
#include "tests/TestSupport/MediaQueues.h"
#include "tests/TestSupport/SpinUntil.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Each colour fills one second of the clip, so three give a duration of 3 s, and a frame taken at
// 1.5 s shows entry 1, with green 180.
constexpr MediaClipColour kLoaderColours[3] = {{200, 30, 40}, {30, 180, 60}, {40, 60, 210}};

// The loader's owner in these tests: its record, its audio tracks and what
// its callbacks saw.
struct LoaderTestOwner
{
    PlayerPriv priv;
    AVFoundationVideoPlayback playback;
    std::vector<std::string> errors;
    int ready = 0;
    int ends = 0;
    int seeks = 0;
    // Starts true and can only fall: one error delivered off the main thread leaves it false for
    // the rest of the test. Only OnError updates it, so it says nothing until an error has
    // arrived.
    bool callbacksOnMain = true;

    // The record points at its own sibling member, so an owner must stay where it was built; a
    // copy would still point into the original.
    LoaderTestOwner() { priv.playback = &playback; }

    // The target is the owner pointer handed over at registration, which is how a plain static
    // function reaches the test's state.
    static void OnError(void* target, const core::string& message)
    {
        LoaderTestOwner* owner = static_cast<LoaderTestOwner*>(target);
        owner->errors.push_back(message.c_str());
        owner->callbacksOnMain = owner->callbacksOnMain && uikit::RunLoop::Main().GetClock().Now() >= 0 && IsMain();
    }
    static void OnReady(void* target) { ++static_cast<LoaderTestOwner*>(target)->ready; }
    static void OnEnd(void* target) { ++static_cast<LoaderTestOwner*>(target)->ends; }
    static void OnSeek(void* target) { ++static_cast<LoaderTestOwner*>(target)->seeks; }
    static bool IsMain() { return std::this_thread::get_id() == s_Main; }
    // Taken during static initialisation, so it names the thread that starts the program. The
    // tests count on running, and pumping the loop, on that same thread.
    static inline std::thread::id s_Main = std::this_thread::get_id();
};

class AVFoundationMediaLoaderTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        RunRuntimeInitializations();
        ASSERT_NE(MediaLoaderBufferPool::GetShared(), nullptr);
        // The clock goes in before any loader exists, so that playback is timed by it from the
        // start.
        uikit::RunLoop::Main().SetClock(&m_Clock);
        m_Clip = PathTo("clip.mov");
        MediaClipRecipe recipe;
        recipe.colours.assign(std::begin(kLoaderColours), std::end(kLoaderColours));
        // The second track carries no language, which gives the property test a track whose
        // language code is empty.
        recipe.audio = {MediaClipAudioTrack{2, 48000, "eng"}, MediaClipAudioTrack{1, 8000, nullptr}};
        std::string error;
        ASSERT_TRUE(WriteMediaClip(m_Clip, recipe, error)) << error;
        // One entry for each audio track in the clip. Tests alter these before opening, since the
        // loader reads them while it configures the item.
        m_Owner.playback.audioTracks.resize(2, VideoAudioTrack());
        m_Loader = std::make_unique<AVFoundationMediaLoader>(&m_Owner.priv, false);
        m_Owner.priv.loader = m_Loader.get();
        SetCallbacks(*m_Loader);
    }
    void TearDown() override
    {
        // An assertion that fails in SetUp returns before the loader is made, and TearDown still
        // runs then.
        if (m_Loader)
        {
            m_Loader->StopOutput();
            m_Loader->Close();
        }
        m_Loader.reset();
        // Queued media work may still refer to the test's objects, so it is drained before the
        // fixture's members are destroyed. The loop pass after it runs whatever that work left for
        // the main thread.
        EXPECT_TRUE(DrainMediaQueues());
        uikit::RunLoop::Main().RunOnce();
        // The run loop outlives the fixture while the manual clock is a member of it, so the
        // pointer must be cleared here.
        uikit::RunLoop::Main().SetClock(nullptr);
        FileSystemTest::TearDown();
    }

    void SetCallbacks(AVFoundationMediaLoader& loader)
    {
        loader.SetErrorCallback(&LoaderTestOwner::OnError, &m_Owner);
        loader.SetReadyCallback(&LoaderTestOwner::OnReady, &m_Owner);
        loader.SetReachedEndCallback(&LoaderTestOwner::OnEnd, &m_Owner);
    }

    // Pumps the main loop once before each look at the condition, because readiness, errors and
    // seek completions arrive through that loop. Waiting without pumping would never see them.
    template <class Condition> bool RunMainUntil(Condition condition)
    {
        return SpinUntil(
            [&]
            {
                uikit::RunLoop::Main().RunOnce();
                return condition();
            });
    }

    // The wait ends on an error as well as on readiness, so a failed open is noticed at once.
    // Readiness is therefore asked again afterwards to tell the two apart.
    bool OpenReady()
    {
        if (!m_Loader->OpenWithURL(m_Clip.c_str()))
            return false;
        return RunMainUntil([&] { return m_Loader->IsReady() || !m_Owner.errors.empty(); }) && m_Loader->IsReady();
    }

    uikit::ManualClock m_Clock{10.0};
    std::string m_Clip;
    LoaderTestOwner m_Owner;
    std::unique_ptr<AVFoundationMediaLoader> m_Loader;
};

// Nearness is measured on the exponent, so the step between 2 and 4 lies at 2 to the power 1.5,
// about 2.83: 2.8 gives 2 and 2.9 gives 4. The sign is dropped, so -6 gives 8. Rates below 1, zero
// included, give 1, and huge ones stop at 2 to the power 30, which still fits an int32_t.
TEST(MediaLoaderRateTest, TheMultiplierIsThePowerOfTwoNearestTheRate)
{
    struct Case
    {
        float rate;
        int32_t multiplier;
    };
    const Case cases[] = {{3.0f, 4}, {1.5f, 2},  {0.4f, 1}, {2.9f, 4},
                          {2.8f, 2}, {-6.0f, 8}, {0.0f, 1}, {1e12f, 1 << 30}};
    for (const Case& c : cases)
        EXPECT_EQ(MediaLoaderRateMultiplierFor(c.rate, 1), c.multiplier) << c.rate;
}

// Alpha needs a format description, a subtype that can carry it and, for ProRes 4444, a depth of
// 32. Depth alone is not enough: the 'mp4v' case has 32 and is still opaque. A BGRA track without
// a description counts as opaque too.
TEST(MediaLoaderAlphaTest, TheFormatDescriptionTellsTheAlpha)
{
    struct Case
    {
        uint32_t subtype;
        int32_t depth;
        bool description;
        bool alpha;
    };
    const Case cases[] = {
        {media::kMediaSubtype32ARGB, 32, true, true},
        {media::kMediaSubtype32BGRA, 32, true, true},
        {media::kMediaSubtypeProRes4444, 32, true, true},
        {media::kMediaSubtypeProRes4444, 24, true, false},
        {media::MakeFourCC('m', 'p', '4', 'v'), 32, true, false},
        {media::kMediaSubtype32BGRA, 32, false, false},
    };
    for (const Case& c : cases)
    {
        media::TrackInfo track;
        track.mediaSubtype = c.subtype;
        track.depth = c.depth;
        track.hasFormatDescription = c.description;
        EXPECT_EQ(MediaLoaderSourceHasAlpha(track), c.alpha) << c.subtype << " " << c.depth;
    }
}

TEST_F(AVFoundationMediaLoaderTest, PropertiesBeforeAndAfterReadiness)
{
    // Until a clip is ready the getters answer with fixed defaults, so callers may ask at any
    // time. The time scale is the one default that isn't zero.
    EXPECT_EQ(m_Loader->GetTimeScale(), 1000000000);
    EXPECT_EQ(m_Loader->GetWidth(), 0u);
    EXPECT_EQ(m_Loader->GetHeight(), 0u);
    EXPECT_EQ(m_Loader->GetPixelFormat(), 0);
    EXPECT_EQ(m_Loader->GetDuration(), 0.0);
    EXPECT_EQ(m_Loader->GetCurrentTime(), media::ZeroMediaTime());
    EXPECT_FALSE(m_Loader->IsReady());
    ASSERT_TRUE(OpenReady()) << (m_Owner.errors.empty() ? "" : m_Owner.errors[0]);
    EXPECT_EQ(m_Owner.ready, 1);
    EXPECT_EQ(m_Loader->GetWidth(), 64u);
    EXPECT_EQ(m_Loader->GetHeight(), 48u);
    EXPECT_NEAR(m_Loader->GetDuration(), 3.0, 0.01);
    EXPECT_NEAR(m_Loader->GetFrameRate(), 10.0, 0.01);
    EXPECT_NE(m_Loader->GetTimeScale(), 1000000000);
    EXPECT_EQ(m_Loader->GetPixelFormat(), 0);
    EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), 1);
    EXPECT_EQ(m_Loader->GetAudioLanguageCode(0), "eng");
    EXPECT_EQ(m_Loader->GetAudioLanguageCode(1), "");
    // An index past the last track gives the same empty text as a track without a language, and
    // the channel count for such an index is 0.
    EXPECT_EQ(m_Loader->GetAudioLanguageCode(7), "");
    EXPECT_EQ(m_Loader->GetNumAudioChannels(0), 2);
    EXPECT_EQ(m_Loader->GetNumAudioChannels(1), 1);
    EXPECT_EQ(m_Loader->GetNumAudioChannels(2), 0);
    EXPECT_EQ(m_Loader->GetNumAudioTracks(), 2);
    EXPECT_NEAR(media::GetMediaTimeSeconds(m_Loader->GetPlayerItem()->GetDuration()), 3.0, 0.01)
        << "scaled back to the clip";

    // With the second argument true the picture is taken as colour and alpha side by side, so the
    // 64 pixel clip reports a width of 32. The pixel format is 1 from construction, before
    // anything is opened.
    AVFoundationMediaLoader split(&m_Owner.priv, true);
    EXPECT_EQ(split.GetPixelFormat(), 1);
    ASSERT_TRUE(split.OpenWithURL(m_Clip.c_str()));
    // This loader has no callbacks set, so an error would not show in the owner; only readiness
    // can end the wait.
    ASSERT_TRUE(RunMainUntil([&] { return split.IsReady(); }));
    EXPECT_EQ(split.GetWidth(), 32u);
    EXPECT_TRUE(split.HasSplitAlpha());
}

TEST_F(AVFoundationMediaLoaderTest, TheThreeOpenFormsAndASecondOpenRefused)
{
    struct Case
    {
        const char* name;
        std::function<bool(AVFoundationMediaLoader&)> open;
    };
    // Other bytes stand on both sides of the clip, 777 before it and 4 after. Reading it works
    // only if both the offset and the length are respected.
    const std::string bundle = WriteFile("clips.bundle", std::string(777, 'q') + ReadWholeFile(m_Clip) + "tail");
    const uint64_t clipSize = ReadWholeFile(m_Clip).size();
    // The relative case names just "clip.mov", which resolves against this directory.
    GetFileSystem()->SetCurrentDirectory(m_Folder.c_str());
    const Case cases[] = {
        {"an absolute path", [&](AVFoundationMediaLoader& l) { return l.OpenWithURL(m_Clip.c_str()); }},
        {"a file URL in capitals",
         [&](AVFoundationMediaLoader& l) { return l.OpenWithURL(("FILE://" + m_Clip).c_str()); }},
        {"a relative path", [&](AVFoundationMediaLoader& l) { return l.OpenWithURL("clip.mov"); }},
        {"a data file's range",
         [&](AVFoundationMediaLoader& l) { return l.OpenWithFile(bundle.c_str(), 777, clipSize); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AVFoundationMediaLoader loader(&m_Owner.priv, false);
        SetCallbacks(loader);
        // The owner is shared by all cases, so the count starts again for each loader.
        m_Owner.ready = 0;
        ASSERT_TRUE(c.open(loader));
        EXPECT_FALSE(loader.Open("file:///another.mov")) << "one clip at a time";
        ASSERT_TRUE(RunMainUntil([&] { return loader.IsReady() || !m_Owner.errors.empty(); }));
        EXPECT_TRUE(m_Owner.errors.empty()) << m_Owner.errors[0];
        EXPECT_EQ(m_Owner.ready, 1);
        EXPECT_EQ(loader.GetWidth(), 64u);
        // A frame comes out with its composition time written back.
        media::MediaTime at = media::MakeMediaTime(3, 2);
        // The time is passed by reference and may be changed by the call, so it is a fresh
        // variable in each case.
        std::shared_ptr<media::PixelBuffer> frame = loader.CopyPixelBufferForItemTime(at);
        ASSERT_NE(frame, nullptr);
        // Byte 1 of a pixel is green. The clip is at 1.5 s, inside the second colour, so the value
        // should be near 180; the margin of 6 allows for encoding loss.
        EXPECT_NEAR(frame->GetBaseAddress()[1], kLoaderColours[1].g, 6);
        loader.StopOutput();
        loader.Close();
    }
}

// These opens fail on the spot: the call returns false and the status is already 2, with no run
// loop pass needed. A clip that is merely unreachable behaves differently, its open succeeding and
// its failure coming later.
TEST_F(AVFoundationMediaLoaderTest, FailedOpensSetStatusTwo)
{
    struct Case
    {
        const char* name;
        std::function<bool(AVFoundationMediaLoader&)> open;
    };
    const Case cases[] = {
        {"empty text", [](AVFoundationMediaLoader& l) { return l.OpenWithURL(""); }},
        {"a missing data file",
         [](AVFoundationMediaLoader& l) { return l.OpenWithFile("/nonexistent/data.bundle", 0, 0); }},
        {"no path", [](AVFoundationMediaLoader& l) { return l.OpenWithFile("", 0, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AVFoundationMediaLoader loader(&m_Owner.priv, false);
        EXPECT_FALSE(c.open(loader));
        EXPECT_EQ(loader.GetStatus(), 2);
    }
}

TEST_F(AVFoundationMediaLoaderTest, TracksThatFailToLoadAreRetriedFourTimesThenReported)
{
    struct Case
    {
        std::string url;
        std::vector<std::string> keys;
    };
    // The layer reads no web clip: their keys fail to load, which is the
    // path a lost connection takes. Web schemes ask two keys in any case.
    const Case cases[] = {
        {"HTTPS://127.0.0.1:9/clip.mp4", {"tracks", "playable"}},
        {"http://127.0.0.1:9/clip.mp4", {"tracks", "playable"}},
        {"file:///nonexistent/clip.mov", {"tracks", "playable", "duration"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        // The wait below ends when the list is not empty, so an error left from the previous case
        // would end it too early.
        m_Owner.errors.clear();
        AVFoundationMediaLoader loader(&m_Owner.priv, false);
        SetCallbacks(loader);
        // The open itself succeeds even though the clip can't be loaded; the failure comes from
        // the keys, through the run loop.
        ASSERT_TRUE(loader.OpenWithURL(c.url.c_str()));
        ASSERT_TRUE(RunMainUntil([&] { return !m_Owner.errors.empty(); }));
        EXPECT_EQ(loader.GetStatus(), 2);
        // The address appears in the message as it was given, with the capitals of its scheme
        // kept.
        EXPECT_EQ(m_Owner.errors[0], "Player failed to load \"" + c.url + "\"");
        ASSERT_NE(loader.GetAsset(), nullptr);
        EXPECT_EQ(loader.GetAsset()->GetRequestedKeys(), c.keys);
        EXPECT_EQ(loader.GetFailedLoadTracksAttempts(), 5) << "the first open and four more";
        EXPECT_TRUE(m_Owner.callbacksOnMain);
        loader.StopOutput();
    }
}

// A clip is played through a composition that is shortened by the multiplier, and the player runs
// at the rate divided by it: 3 with multiplier 4 gives 0.75. Changing the multiplier needs a seek
// to the matching composition time, and the loader must keep reporting clip time throughout.
TEST_F(AVFoundationMediaLoaderTest, RatesPickTheCompositionMultiplierAndSeekTheirWay)
{
    ASSERT_TRUE(OpenReady());
    m_Loader->SetPlaybackRate(1.0f);
    m_Loader->Play();
    ASSERT_TRUE(RunMainUntil([&] { return m_Loader->GetPlayerRate() == 1.0f; }));
    struct Case
    {
        float rate;
        int32_t multiplier;
        float playerRate;
        bool toleranceBefore;
        bool toleranceAfter;
    };
    // The cases run in order and lean on each other, because the current multiplier is kept while
    // it still suits the rate. 1.5 alone would choose 2, but it follows 0.4, which left 1 in
    // force, so it stays at 1. Seek tolerance lies on the side playback is heading for: after the
    // target for positive rates, before it for negative ones.
    const Case cases[] = {
        {3.0f, 4, 0.75f, false, true},  {5.0f, 4, 1.25f, false, true}, // within the multiplier's band: kept
        {0.4f, 1, 0.4f, false, true},   {1.5f, 1, 1.5f, false, true},
        {-1.0f, 1, -1.0f, true, false}, {0.0f, 1, 0.0f, false, false}, // both sides, of |0| x 0.5
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const int32_t before = m_Loader->GetCompositionRateMultiplier();
        m_Loader->SetPlaybackRate(c.rate);
        EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), c.multiplier);
        if (c.multiplier != before)
        {
            // While the change waits for its seek, time is the pending seek's.
            const media::MediaTime waiting = m_Loader->GetCurrentTime();
            m_Clock.Advance(0.5);
            // Half a second passes on the clock, yet the reported time must not move until the
            // seek is done.
            EXPECT_EQ(m_Loader->GetCurrentTime(), waiting);
        }
        ASSERT_TRUE(RunMainUntil([&] { return m_Loader->GetCurrentTime() != media::InvalidMediaTime(); }));
        // One more pass lets work queued by the finished seek run before the player's rate is
        // read.
        uikit::RunLoop::Main().RunOnce();
        EXPECT_FLOAT_EQ(m_Loader->GetPlayerRate(), c.playerRate);
        const media::MediaTime zero = media::ZeroMediaTime();
        EXPECT_EQ(m_Loader->GetPlayer()->GetLastSeekToleranceBefore() != zero, c.toleranceBefore);
        EXPECT_EQ(m_Loader->GetPlayer()->GetLastSeekToleranceAfter() != zero, c.toleranceAfter);
        if (c.toleranceAfter && c.rate != 0.0f)
        {
            // The tolerance is half a second at the given rate, in composition time. For rate 3
            // and multiplier 4 that is 3 x 0.5 / 4 = 0.375 s, and for rate 5 it is 0.625 s.
            EXPECT_NEAR(media::GetMediaTimeSeconds(m_Loader->GetPlayer()->GetLastSeekToleranceAfter()),
                        std::fabs(c.rate) * 0.5 / c.multiplier, 1e-6);
        }
        // Clip time is composition time times the multiplier.
        EXPECT_EQ(m_Loader->GetCurrentTime(),
                  media::MultiplyMediaTime(m_Loader->GetPlayer()->GetCurrentTime(), c.multiplier));
    }
    // A frame asked for at a clip time learns the composition time (at
    // multiplier 4, a quarter of it).
    m_Loader->SetPlaybackRate(3.0f);
    // The last case left the multiplier at 1, so the conversion below is right only once the
    // change to 4 has taken effect.
    ASSERT_TRUE(RunMainUntil([&] { return m_Loader->GetPlayerRate() == 0.75f; }));
    media::MediaTime at = media::MakeMediaTime(2, 1);
    m_Loader->CopyPixelBufferForItemTime(at);
    EXPECT_EQ(at, media::MakeMediaTime(1, 2));

    // Neither a NaN nor an infinite rate can give a multiplier, so such calls leave the stored
    // rate as it was.
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()};
    LogCapture log;
    for (float rate : refused)
    {
        m_Loader->SetPlaybackRate(rate);
        EXPECT_EQ(m_Loader->GetPlaybackRate(), 3.0f) << "the rate is kept";
    }
}

TEST_F(AVFoundationMediaLoaderTest, PlayBeforeReadinessStartsOnceConfigured)
{
    EXPECT_TRUE(m_Loader->OpenWithURL(m_Clip.c_str()));
    // The request is remembered rather than acted on, so IsPlaying stays false until the item has
    // been configured.
    m_Loader->Play();
    EXPECT_FALSE(m_Loader->IsPlaying());
    m_Loader->SetLoop(true);
    ASSERT_TRUE(RunMainUntil([&] { return m_Loader->IsReady(); }));
    EXPECT_FALSE(m_Loader->GetLoop()) << "a loop asked before readiness has no effect";
    EXPECT_TRUE(m_Loader->IsPlaying());
    EXPECT_EQ(m_Loader->GetPlaybackRate(), 1.0f) << "0 becomes 1";
}

TEST_F(AVFoundationMediaLoaderTest, StopPausesAndSeeksToTheStart)
{
    ASSERT_TRUE(OpenReady());
    m_Loader->Play();
    // Zero tolerance on both sides makes the seek land exactly on 2 s, which the 2.25 s below
    // relies on.
    m_Loader->SeekTo(media::MakeMediaTime(2, 1), true, &LoaderTestOwner::OnSeek, &m_Owner, media::ZeroMediaTime(),
                     media::ZeroMediaTime());
    ASSERT_TRUE(RunMainUntil([&] { return m_Owner.seeks == 1; }));
    m_Clock.Advance(0.25);
    EXPECT_NEAR(media::GetMediaTimeSeconds(m_Loader->GetCurrentTime()), 2.25, 1e-4);
    m_Loader->Stop();
    EXPECT_FALSE(m_Loader->IsPlaying());
    // Stop's seek finishes through the run loop, so a few passes are made before the time is read.
    for (int i = 0; i < 3; ++i)
        uikit::RunLoop::Main().RunOnce();
    EXPECT_EQ(m_Loader->GetCurrentTime(), media::ZeroMediaTime());
    EXPECT_EQ(m_Owner.seeks, 1) << "Stop's seek clears the stored callback";
}

TEST_F(AVFoundationMediaLoaderTest, TheEndCallsBackAndALoopStartsAgain)
{
    struct Case
    {
        bool loop;
        bool playingAfter;
    };
    const Case cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loop);
        ASSERT_TRUE(OpenReady());
        m_Loader->SetLoop(c.loop);
        EXPECT_EQ(m_Loader->GetLoop(), c.loop);
        m_Owner.ends = 0;
        // The clip lasts 3 s, so from 2.5 s a step of 0.6 s goes past its end by 0.1 s.
        m_Loader->SeekTo(media::MakeMediaTime(5, 2));
        m_Loader->Play();
        // The player must be running before the clock moves, otherwise the step would not carry it
        // to the end.
        ASSERT_TRUE(RunMainUntil([&] { return m_Loader->GetPlayerRate() == 1.0f; }));
        m_Clock.Advance(0.6);
        ASSERT_TRUE(RunMainUntil([&] { return m_Owner.ends == 1; }));
        EXPECT_EQ(m_Loader->GetPlayerRate() != 0.0f, c.playingAfter);
        if (c.loop)
        {
            // A restarted clip is near its beginning again, well short of the 2.5 s it was sent
            // to.
            EXPECT_LT(media::GetMediaTimeSeconds(m_Loader->GetCurrentTime()), 0.5);
        }
        m_Loader->Close();
        // Close drops the callbacks, and the next case opens the same loader again, so they have
        // to be registered anew.
        SetCallbacks(*m_Loader);
    }
}

TEST_F(AVFoundationMediaLoaderTest, DirectTracksHaveVolumeAndMute)
{
    // Track 0 plays through the platform, track 1 is disabled.
    m_Owner.playback.audioTracks[0].enabled = true;
    m_Owner.playback.audioTracks[1].enabled = false;
    ASSERT_TRUE(OpenReady());
    ASSERT_EQ(m_Loader->GetNumAudioTracks(), 2);
    const std::vector<media::PlayerItemTrack> tracks = m_Loader->GetPlayerItem()->GetTracks();
    int enabledAudio = 0;
    for (const media::PlayerItemTrack& track : tracks)
        enabledAudio += track.assetTrack.type == media::kMediaTypeAudio && track.enabled ? 1 : 0;
    EXPECT_EQ(enabledAudio, 1) << "the disabled track is off in the item";
    // A direct track at full volume needs no mix entry; one appears once its volume or mute is
    // set.
    EXPECT_TRUE(m_Loader->GetPlayerItem()->GetAudioMix().empty()) << "no track goes to the engine";
    EXPECT_EQ(m_Loader->GetDirectAudioVolume(0), 1.0f);
    EXPECT_EQ(m_Loader->GetDirectAudioVolume(1), 1.0f);
    m_Loader->SetDirectAudioVolume(0.5f, 0);
    std::vector<media::AudioMixInputParameters> mix = m_Loader->GetPlayerItem()->GetAudioMix();
    ASSERT_EQ(mix.size(), 1u);
    EXPECT_EQ(mix[0].volume, 0.5f);
    // Muting puts 0 in the mix but keeps the stored volume apart from it. A volume set while
    // muted, 0.75 here, reaches the mix only when the mute is lifted.
    m_Loader->SetDirectAudioMute(true, 0);
    EXPECT_TRUE(m_Loader->GetDirectAudioMute(0));
    EXPECT_EQ(m_Loader->GetPlayerItem()->GetAudioMix()[0].volume, 0.0f);
    m_Loader->SetDirectAudioVolume(0.75f, 0);
    EXPECT_EQ(m_Loader->GetPlayerItem()->GetAudioMix()[0].volume, 0.0f) << "muted: only stored";
    m_Loader->SetDirectAudioMute(false, 0);
    EXPECT_EQ(m_Loader->GetPlayerItem()->GetAudioMix()[0].volume, 0.75f);
    // Beyond the list: ignored, 0 and NO.
    m_Loader->SetDirectAudioVolume(0.3f, 9);
    m_Loader->SetDirectAudioMute(true, 9);
    EXPECT_EQ(m_Loader->GetDirectAudioVolume(9), 0.0f);
    EXPECT_FALSE(m_Loader->GetDirectAudioMute(9));
}

TEST_F(AVFoundationMediaLoaderTest, AStallWarnsAndSeeksToTheCurrentTime)
{
    ASSERT_TRUE(OpenReady());
    m_Loader->SeekTo(media::MakeMediaTime(3, 2));
    // Capturing starts after the seek, so the single line counted below can only come from the
    // stall.
    LogCapture log;
    // The notification is handled before Post returns, so the log can be checked without pumping
    // the loop.
    uikit::NotificationCenter::Default().Post(media::kPlayerItemPlaybackStalledNotification, m_Loader->GetPlayerItem());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].text.find(
                  "Video playback stalled at 1.50s. Forcing resume.\n\nUnable to maintain real-time playback of clip."),
              std::string::npos)
        << log.lines[0].text;
    EXPECT_EQ(m_Loader->GetCurrentTime(), media::MakeMediaTime(3, 2));
}

TEST_F(AVFoundationMediaLoaderTest, CloseClearsEverything)
{
    ASSERT_TRUE(OpenReady());
    m_Loader->SetLoop(true);
    m_Loader->Play();
    // Any value other than 0 would do; it shows that Close resets the status.
    m_Loader->SetStatus(7);
    m_Loader->Close();
    EXPECT_FALSE(m_Loader->IsReady());
    EXPECT_FALSE(m_Loader->GetLoop());
    EXPECT_EQ(m_Loader->GetStatus(), 0);
    EXPECT_EQ(m_Loader->GetWidth(), 0u);
    EXPECT_EQ(m_Loader->GetNumAudioTracks(), 0);
    // Closed, the multiplier is 0, whereas a ready clip at normal speed has 1.
    EXPECT_EQ(m_Loader->GetCompositionRateMultiplier(), 0);
    EXPECT_EQ(m_Loader->GetPlayer(), nullptr);
    EXPECT_EQ(m_Loader->GetAsset(), nullptr);
    // The callbacks went too: a new open reports to nobody.
    ASSERT_TRUE(m_Loader->OpenWithURL(m_Clip.c_str()));
    ASSERT_TRUE(RunMainUntil([&] { return m_Loader->IsReady(); }));
    // Still the 1 from the first open, though the loader has become ready a second time.
    EXPECT_EQ(m_Owner.ready, 1);
}

TEST_F(AVFoundationMediaLoaderTest, NothingReachesATerminatedOwner)
{
    ASSERT_TRUE(m_Loader->OpenWithURL(m_Clip.c_str()));
    // Output stops before the loop has run once, so the open is still under way and its later
    // results must be discarded.
    m_Loader->StopOutput();
    EXPECT_TRUE(m_Loader->IsTerminated());
    for (int i = 0; i < 50; ++i)
        uikit::RunLoop::Main().RunOnce();
    EXPECT_EQ(m_Owner.ready, 0);
    EXPECT_FALSE(m_Loader->IsReady());
    // An error from another thread is dropped as well.
    std::thread([&] { m_Loader->ReportError("late %d", 1); }).join();
    uikit::RunLoop::Main().RunOnce();
    EXPECT_TRUE(m_Owner.errors.empty());
}

TEST_F(AVFoundationMediaLoaderTest, ErrorsReachTheOwnerOnTheMainThread)
{
    // On the main thread the callback runs inside ReportError. From another thread the message is
    // queued, and since the join ensures it has been, the single loop pass below must deliver it.
    m_Loader->ReportError("now %s", "here");
    ASSERT_EQ(m_Owner.errors.size(), 1u);
    EXPECT_EQ(m_Owner.errors[0], "now here");
    std::thread([&] { m_Loader->ReportError("from %s", "afar"); }).join();
    EXPECT_EQ(m_Owner.errors.size(), 1u) << "queued for the main thread";
    uikit::RunLoop::Main().RunOnce();
    ASSERT_EQ(m_Owner.errors.size(), 2u);
    EXPECT_EQ(m_Owner.errors[1], "from afar");
    EXPECT_TRUE(m_Owner.callbacksOnMain);
}

TEST_F(AVFoundationMediaLoaderTest, ACorruptClipReportsItsDecodingError)
{
    const std::string clip = ReadWholeFile(m_Clip);
    std::string broken = clip;
    // The sample data goes, the header stays.
    for (size_t i = clip.size() / 3; i < clip.size() - 2000 && i < broken.size(); ++i)
        broken[i] = char(0xff);
    const std::string path = WriteFile("broken.mov", broken);
    ASSERT_TRUE(m_Loader->OpenWithURL(path.c_str()));
    // Damage may surface while loading or while decoding, so the wait ends on either outcome and
    // the text is checked if an error came. Searching backwards from position 0 and finding 0
    // means the message starts with that prefix.
    ASSERT_TRUE(RunMainUntil([&] { return !m_Owner.errors.empty() || m_Loader->IsReady(); }));
    if (!m_Owner.errors.empty())
    {
        EXPECT_TRUE(m_Owner.errors[0].rfind("Error decoding file://", 0) == 0 ||
                    m_Owner.errors[0].rfind("Player failed to load", 0) == 0)
            << m_Owner.errors[0];
    }
}

// A track whose target is an audio source is sent to the engine through a tap, while target 0
// leaves it to the platform. The loader reads this routing when it opens, so each case sets it
// first.
TEST_F(AVFoundationMediaLoaderTest, RoutedTracksGetTapsAndDirectTracksTheirEntries)
{
    EnsureObjectModelStarted();
    AudioSource* source = NewTestObject<AudioSource>();
    struct Case
    {
        const char* name;
        bool secondEnabled;
        size_t directEntries;
        int enabledAudioItemTracks;
    };
    const Case cases[] = {
        // Track 0 into the engine, track 1 through the platform.
        {"routed and direct", true, 2, 2},
        // A disabled track gets neither a tap nor a direct entry.
        {"routed and disabled", false, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Owner.playback.audioTracks[0].enabled = true;
        m_Owner.playback.audioTracks[0].target = source->GetInstanceID();
        m_Owner.playback.audioTracks[1].enabled = c.secondEnabled;
        m_Owner.playback.audioTracks[1].target = 0;
        ASSERT_TRUE(OpenReady());
        ASSERT_EQ(m_Loader->GetNumAudioTracks(), 2);
        media::AudioProcessingTap* tap = m_Loader->GetAudioTap(0);
        ASSERT_NE(tap, nullptr);
        EXPECT_EQ(m_Loader->GetAudioTap(1), nullptr);
        MediaLoaderAudioTapStorage* storage = GetMediaLoaderAudioTapStorage(*tap);
        EXPECT_EQ(storage->trackIndex, 0);
        EXPECT_EQ(storage->playerPriv, &m_Owner.priv);
        EXPECT_EQ(m_Owner.playback.audioTracks[0].channels, 2) << "the owner's track configured";
        const std::vector<media::AudioMixInputParameters> mix = m_Loader->GetPlayerItem()->GetAudioMix();
        // Only the routed track is in the mix at this point, because the direct one is still at
        // full volume.
        ASSERT_EQ(mix.size(), 1u);
        EXPECT_EQ(mix[0].audioTapProcessor.get(), tap);
        EXPECT_EQ(mix[0].trackID, m_Loader->GetAsset()->GetTracksWithMediaType(media::kMediaTypeAudio)[0].trackID);
        // Once any track is direct, both indices answer with volume 1, the routed track's
        // included. With no direct track there are no entries, and every index gives 0.
        for (uint16_t t = 0; t < 2; ++t)
            EXPECT_EQ(m_Loader->GetDirectAudioVolume(t), c.directEntries > 0 ? 1.0f : 0.0f);
        int enabledAudio = 0;
        for (const media::PlayerItemTrack& track : m_Loader->GetPlayerItem()->GetTracks())
            enabledAudio += track.assetTrack.type == media::kMediaTypeAudio && track.enabled ? 1 : 0;
        EXPECT_EQ(enabledAudio, c.enabledAudioItemTracks);
        if (c.directEntries > 0)
        {
            // The direct track's volume leaves the routed track's tap in the mix.
            m_Loader->SetDirectAudioVolume(0.5f, 1);
            m_Loader->SetDirectAudioMute(true, 1);
            const std::vector<media::AudioMixInputParameters> both = m_Loader->GetPlayerItem()->GetAudioMix();
            // The routed track comes first with its tap intact, and the direct one follows without
            // a tap. Its volume is 0 although 0.5 was set, because the mute wins.
            ASSERT_EQ(both.size(), 2u);
            EXPECT_EQ(both[0].audioTapProcessor.get(), tap);
            EXPECT_EQ(both[1].trackID, m_Loader->GetAsset()->GetTracksWithMediaType(media::kMediaTypeAudio)[1].trackID);
            EXPECT_EQ(both[1].volume, 0.0f);
            EXPECT_EQ(both[1].audioTapProcessor, nullptr);
        }
        // Once the owner lets go, the taps feed nothing more.
        EXPECT_FALSE(storage->stopped.load());
        m_Loader->StopOutput();
        EXPECT_TRUE(storage->stopped.load());
        m_Loader->Close();
        m_Owner.priv.loader = m_Loader.get();
        m_Loader = std::make_unique<AVFoundationMediaLoader>(&m_Owner.priv, false);
        SetCallbacks(*m_Loader);
    }
    // The owner's track gives up the source's ID before the source is destroyed.
    m_Owner.playback.audioTracks[0].target = 0;
    DestroySingleObject(source);
}

TEST_F(AVFoundationMediaLoaderTest, OnlyTheFirstVideoTrackPlays)
{
    MediaClipRecipe recipe;
    recipe.colours = {{240, 20, 20}, {20, 240, 20}, {20, 20, 240}};
    // In its first second the second track is blue, with a red value of 20. The red of 240 found
    // at 0.5 s can therefore only come from the first track.
    recipe.secondVideoTrack = true; // the colours the other way round
    std::string error;
    const std::string path = PathTo("two-tracks.mov");
    ASSERT_TRUE(WriteMediaClip(path, recipe, error)) << error;
    ASSERT_TRUE(m_Loader->OpenWithURL(path.c_str()));
    ASSERT_TRUE(RunMainUntil([&] { return m_Loader->IsReady() || !m_Owner.errors.empty(); }));
    ASSERT_TRUE(m_Loader->IsReady());
    std::vector<bool> videoEnabled;
    for (const media::PlayerItemTrack& track : m_Loader->GetPlayerItem()->GetTracks())
        if (track.assetTrack.type == media::kMediaTypeVideo)
            videoEnabled.push_back(track.enabled);
    EXPECT_EQ(videoEnabled, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_Loader->GetNumAudioTracks(), 0) << "no audio tracks, no taps";
    media::MediaTime at = media::MakeMediaTime(1, 2);
    std::shared_ptr<media::PixelBuffer> frame = m_Loader->CopyPixelBufferForItemTime(at);
    ASSERT_NE(frame, nullptr);
    EXPECT_NEAR(frame->GetBaseAddress()[2], 240, 6) << "red: the first track's first second";
}
} // namespace
