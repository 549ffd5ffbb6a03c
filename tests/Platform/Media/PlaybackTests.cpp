/*
 * Plays a generated clip through the asset, reader, player, composition and video output classes
 * and checks what each hands on. An asset loads its keys first or leaves that to the item; a
 * reader or a player item is built on it, and the item is given to a player before it is expected
 * to become ready. Playback time follows the manual clock of the main run loop, so a test advances
 * the clock and turns the loop to bring about ends and completed seeks. Loading goes on without
 * that loop, which is why those waits only poll.
 */
#include "Platform/Media/AssetReader.h"
#include "Platform/Media/DispatchQueue.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItemVideoOutput.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "tests/Platform/Media/PlaybackTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Gives an asset whose three keys have finished loading, well or badly: the wait ends on the
// completion, not on success, so callers check the status themselves. Null when the URL makes no
// asset, as with an empty one.
std::shared_ptr<media::URLAsset> LoadedAsset(const std::string& url)
{
    std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create(url);
    if (!asset)
        return nullptr;
    std::atomic<bool> done{false};
    asset->LoadValuesAsynchronously({"tracks", "playable", "duration"}, [&] { done = true; });
    EXPECT_TRUE(SpinUntil([&] { return done.load(); }));
    return asset;
}

TEST_F(PlaybackTest, AssetKeysLoadOnTheLayersQueue)
{
    struct Case
    {
        const char* name;
        std::string url;
        media::KeyValueStatus status;
        int32_t errorCode;
    };
    // A raw and a percent-escaped path must both open. The error code separates a file that is
    // gone from a scheme nobody serves: "corvavideo" fails here because no delegate is set, while
    // a later test serves the same scheme through one.
    const Case cases[] = {
        {"a file", FileURL(), media::kKeyValueStatusLoaded, 0},
        {"a file escaped", "file://" + media::PercentEscapePath(s_Path), media::kKeyValueStatusLoaded, 0},
        {"a missing file", "file:///nonexistent/clip.mov", media::kKeyValueStatusFailed, media::kMediaErrorUnknown},
        {"a scheme without a loader", "corvavideo://clip", media::kKeyValueStatusFailed,
         media::kMediaErrorUnsupportedURL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::shared_ptr<media::URLAsset> asset = LoadedAsset(c.url);
        ASSERT_NE(asset, nullptr);
        media::MediaError error;
        EXPECT_EQ(asset->StatusOfValue("tracks", &error), c.status);
        EXPECT_EQ(asset->StatusOfValue("playable"), c.status);
        if (c.status == media::kKeyValueStatusLoaded)
        {
            EXPECT_TRUE(asset->IsPlayable());
            EXPECT_NEAR(media::GetMediaTimeSeconds(asset->GetDuration()), 3.0, 0.05);
            EXPECT_EQ(asset->GetTracksWithMediaType(media::kMediaTypeVideo).size(), 1u);
            EXPECT_EQ(asset->GetTracksWithMediaType(media::kMediaTypeAudio).size(), 1u);
        }
        else
        {
            EXPECT_EQ(error.code, c.errorCode);
            EXPECT_FALSE(error.localizedFailureReason.empty());
        }
    }
    EXPECT_EQ(media::URLAsset::Create(""), nullptr);
}

TEST_F(PlaybackTest, AReaderGivesTheFramesOfItsTimeRange)
{
    std::shared_ptr<media::URLAsset> asset = LoadedAsset(FileURL());
    media::MediaError error;
    std::unique_ptr<media::AssetReader> reader = media::AssetReader::Create(asset, error);
    ASSERT_NE(reader, nullptr) << error.localizedFailureReason;
    // The arguments are a start and a length, not a start and an end: the range runs from 1 s up
    // to but not including 2 s, which is the green second of the clip.
    reader->SetTimeRange(media::MakeMediaTime(1, 1), media::MakeMediaTime(1, 1));
    const media::TrackInfo video = asset->GetTracksWithMediaType(media::kMediaTypeVideo)[0];
    media::AssetReaderTrackOutput wrongFormat(video, media::MakeFourCC('y', '4', '2', '0'));
    EXPECT_FALSE(reader->CanAddOutput(wrongFormat));
    media::AssetReaderTrackOutput output(video, media::kPixelFormat32BGRA);
    ASSERT_TRUE(reader->CanAddOutput(output));
    reader->AddOutput(&output);
    EXPECT_FALSE(reader->CanAddOutput(output)) << "a track once";
    ASSERT_TRUE(reader->StartReading());
    int frames = 0;
    while (std::shared_ptr<media::SampleBuffer> sample = output.CopyNextSampleBuffer())
    {
        const double seconds = media::GetMediaTimeSeconds(sample->presentationTime);
        EXPECT_GE(seconds, 1.0 - 1e-9);
        EXPECT_LT(seconds, 2.0);
        ASSERT_NE(sample->imageBuffer, nullptr);
        const uint8_t* pixel = sample->imageBuffer->GetBaseAddress();
        EXPECT_NEAR(pixel[1], kColours[1].g, 6);
        ++frames;
    }
    // One second at 10 frames a second; letting in the frame at 2.0 would make eleven. The end
    // shows both as null from the output and as the reader's status, and asking again stays null.
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(reader->GetStatus(), media::kAssetReaderStatusCompleted);
    EXPECT_EQ(output.CopyNextSampleBuffer(), nullptr);
}

// An output may go before its reader: the reader forgets it, so that its
// own end and a new output of the same track touch nothing that is gone.
TEST_F(PlaybackTest, AnOutputThatGoesBeforeItsReaderLeavesTheReader)
{
    std::shared_ptr<media::URLAsset> asset = LoadedAsset(FileURL());
    media::MediaError error;
    std::unique_ptr<media::AssetReader> reader = media::AssetReader::Create(asset, error);
    ASSERT_NE(reader, nullptr) << error.localizedFailureReason;
    const media::TrackInfo video = asset->GetTracksWithMediaType(media::kMediaTypeVideo)[0];
    {
        media::AssetReaderTrackOutput gone(video, media::kPixelFormat32BGRA);
        // AddOutput takes a plain pointer and no ownership: the output still ends with this block.
        reader->AddOutput(&gone);
        EXPECT_FALSE(reader->CanAddOutput(gone)) << "a track once";
    }
    media::AssetReaderTrackOutput output(video, media::kPixelFormat32BGRA);
    ASSERT_TRUE(reader->CanAddOutput(output)) << "the track is free again";
    reader->AddOutput(&output);
    ASSERT_TRUE(reader->StartReading());
    EXPECT_NE(output.CopyNextSampleBuffer(), nullptr);
    // The other order: the reader goes first, and the output it fed must still answer.
    reader.reset();
    EXPECT_EQ(output.CopyNextSampleBuffer(), nullptr) << "an output whose reader went gives nothing";
}

// A reading output that goes while every other output has ended completes
// the reader: no end of its own will come.
TEST_F(PlaybackTest, AReadingOutputThatGoesAfterTheOthersEndedCompletesTheReader)
{
    std::shared_ptr<media::URLAsset> asset = LoadedAsset(FileURL());
    media::MediaError error;
    std::unique_ptr<media::AssetReader> reader = media::AssetReader::Create(asset, error);
    ASSERT_NE(reader, nullptr) << error.localizedFailureReason;
    // Half a second from 1 s on holds about five frames, so the single picture read below leaves
    // that output unfinished while the sound is drained to its end.
    reader->SetTimeRange(media::MakeMediaTime(1, 1), media::MakeMediaTime(1, 2));
    const media::TrackInfo audio = asset->GetTracksWithMediaType(media::kMediaTypeAudio)[0];
    const media::TrackInfo video = asset->GetTracksWithMediaType(media::kMediaTypeVideo)[0];
    media::AssetReaderTrackOutput sound(audio, 0);
    reader->AddOutput(&sound);
    {
        media::AssetReaderTrackOutput pictures(video, media::kPixelFormat32BGRA);
        ASSERT_TRUE(reader->CanAddOutput(pictures));
        reader->AddOutput(&pictures);
        ASSERT_TRUE(reader->StartReading());
        EXPECT_NE(pictures.CopyNextSampleBuffer(), nullptr);
        while (sound.CopyNextSampleBuffer() != nullptr)
        {
        }
        EXPECT_EQ(reader->GetStatus(), media::kAssetReaderStatusReading) << "the pictures still read";
    }
    EXPECT_EQ(reader->GetStatus(), media::kAssetReaderStatusCompleted);
}

TEST_F(PlaybackTest, TheItemBecomesReadyOnceAPlayerTakesItWithInitialValues)
{
    std::shared_ptr<media::URLAsset> asset = LoadedAsset(FileURL());
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(asset);
    std::vector<media::PlayerItemStatus> statuses;
    std::mutex statusMutex;
    // The closing true asks for the present value at once, so Unknown is recorded before a player
    // exists. The lock is there because the later status may be reported on another thread while
    // this one polls.
    item->AddStatusObserver(
        [&](media::PlayerItemStatus status)
        {
            std::lock_guard<std::mutex> lock(statusMutex);
            statuses.push_back(status);
        },
        true);
    std::vector<std::shared_ptr<media::PlayerItem>> currentItems;
    std::shared_ptr<media::Player> player = media::Player::Create(item);
    // Unlike the status, a change of the current item is reported before the call that causes it
    // returns, so the counts below are checked without a wait.
    player->AddCurrentItemObserver(
        [&](const std::shared_ptr<media::PlayerItem>& current) { currentItems.push_back(current); }, true);
    ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() != media::kPlayerItemStatusUnknown; }));
    EXPECT_EQ(item->GetStatus(), media::kPlayerItemStatusReadyToPlay);
    // The status may read ready before its observer has been told.
    ASSERT_TRUE(SpinUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(statusMutex);
            return statuses.size() >= 2;
        }));
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        EXPECT_EQ(statuses, (std::vector<media::PlayerItemStatus>{media::kPlayerItemStatusUnknown,
                                                                  media::kPlayerItemStatusReadyToPlay}));
    }
    ASSERT_EQ(currentItems.size(), 1u);
    EXPECT_EQ(currentItems[0], item);
    player->ReplaceCurrentItem(nullptr);
    ASSERT_EQ(currentItems.size(), 2u);
    EXPECT_EQ(currentItems[1], nullptr);
}

TEST_F(PlaybackTest, ACorruptClipFailsItsItem)
{
    const std::string broken = s_Path + ".broken";
    {
        std::FILE* file = std::fopen(broken.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // The literal is split because a hex escape takes in all hex digits that follow: joined
        // up, the f of "ftyp" would become part of \x18.
        const char junk[] = "\0\0\0\x18"
                            "ftypqt  \0\0\0\0not a clip at all";
        std::fwrite(junk, 1, sizeof(junk), file);
        std::fclose(file);
    }
    // The asset goes in without its keys loaded, so the bad data is met while the item gets ready.
    // It shows as a decode error, where a missing file gives the unknown error.
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(media::URLAsset::Create("file://" + broken));
    std::shared_ptr<media::Player> player = media::Player::Create(item);
    ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() != media::kPlayerItemStatusUnknown; }));
    EXPECT_EQ(item->GetStatus(), media::kPlayerItemStatusFailed);
    EXPECT_EQ(item->GetError().code, media::kMediaErrorDecodeFailed);
    std::remove(broken.c_str());
}

TEST_F(PlaybackTest, TimeMovesAtTheRateOnTheRunLoopsClock)
{
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(LoadedAsset(FileURL()));
    std::shared_ptr<media::Player> player = media::Player::Create(item);
    ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
    struct Step
    {
        float rate;
        double advance;
        double expected;
    };
    // Each step adds rate times advance to the time so far: 1 * 0.5 gives 0.5, 2 * 0.25 more gives
    // 1.0, rate 0 adds nothing in 5 s, and -1 * 0.25 gives 0.75. The last step would reach -4.25
    // and stops at 0.
    const Step steps[] = {
        {1.0f, 0.5, 0.5}, {2.0f, 0.25, 1.0}, {0.0f, 5.0, 1.0}, {-1.0f, 0.25, 0.75}, {-1.0f, 5.0, 0.0}};
    for (const Step& step : steps)
    {
        player->SetRate(step.rate);
        m_Clock.Advance(step.advance);
        EXPECT_NEAR(media::GetMediaTimeSeconds(player->GetCurrentTime()), step.expected, 1e-4) << step.rate;
    }
    // A rate that is not finite is refused, and the one before it stays: -1 from the last step,
    // even though the time already stands at the start.
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float rate : refused)
    {
        player->SetRate(rate);
        EXPECT_EQ(player->GetRate(), -1.0f);
    }
    EXPECT_EQ(item->GetCurrentTime(), player->GetCurrentTime());
}

TEST_F(PlaybackTest, SeeksCompleteOnTheMainQueueAndALaterOneInterrupts)
{
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(LoadedAsset(FileURL()));
    std::shared_ptr<media::Player> player = media::Player::Create(item);
    ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
    std::vector<int> results;
    // Zero tolerance on both sides asks for the exact time. The callbacks write different numbers,
    // so the results show which seek ended how and in what order: 0 is the first one cut short, 11
    // the second one finished.
    player->Seek(media::MakeMediaTime(1, 1), media::ZeroMediaTime(), media::ZeroMediaTime(),
                 [&](bool finished) { results.push_back(finished ? 1 : 0); });
    player->Seek(media::MakeMediaTime(2, 1), media::ZeroMediaTime(), media::ZeroMediaTime(),
                 [&](bool finished) { results.push_back(finished ? 11 : 10); });
    // Neither callback runs inside Seek, not even that of the interrupted one; both wait for a
    // turn of the main run loop.
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(RunMainUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<int>{0, 11}));
    EXPECT_EQ(player->GetCurrentTime(), media::MakeMediaTime(2, 1));
}

TEST_F(PlaybackTest, TheEndIsPostedWhenDueAndTheActionApplies)
{
    struct Case
    {
        media::PlayerActionAtItemEnd action;
        float rateAfter;
    };
    // With None the rate stays 1 although the time stands still at the end; only Pause sets it to
    // 0.
    const Case cases[] = {{media::kPlayerActionAtItemEndPause, 0.0f}, {media::kPlayerActionAtItemEndNone, 1.0f}};
    for (const Case& c : cases)
    {
        std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(LoadedAsset(FileURL()));
        std::shared_ptr<media::Player> player = media::Player::Create(item);
        player->SetActionAtItemEnd(c.action);
        ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
        int ends = 0;
        // The address of ends is the key that RemoveObserver takes below. The centre is shared and
        // the callback writes to this local, so the observer must be gone before the pass ends.
        uikit::NotificationCenter::Default().AddObserver(&ends, media::kPlayerItemDidPlayToEndTimeNotification,
                                                         item.get(), [&](const uikit::Notification&) { ++ends; });
        player->Seek(media::MakeMediaTime(2, 1));
        player->Play();
        // From 2 s the end near 3 s is one second away: 0.9 falls short of it, and 0.2 more would
        // reach 3.1. The current time must then equal the duration, not run past it.
        m_Clock.Advance(0.9);
        uikit::RunLoop::Main().RunOnce();
        EXPECT_EQ(ends, 0);
        m_Clock.Advance(0.2);
        uikit::RunLoop::Main().RunOnce();
        uikit::RunLoop::Main().RunOnce();
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(player->GetRate(), c.rateAfter);
        EXPECT_EQ(media::CompareMediaTimes(player->GetCurrentTime(), item->GetDuration()), 0);
        uikit::NotificationCenter::Default().RemoveObserver(&ends);
    }
}
} // namespace

namespace
{
TEST_F(PlaybackTest, ACompositionMapsItsTimeToTheClipsExactly)
{
    std::shared_ptr<media::URLAsset> asset = LoadedAsset(FileURL());
    std::shared_ptr<media::MutableComposition> composition = media::MutableComposition::Create();
    // A refused range leaves the composition as it was, ready for the valid one that follows.
    EXPECT_FALSE(composition->InsertTimeRange(asset, media::ZeroMediaTime(), media::InvalidMediaTime()));
    ASSERT_TRUE(composition->InsertTimeRange(asset, media::ZeroMediaTime(), media::MakeMediaTime(3, 1)));
    struct Case
    {
        media::MediaTime scaledTo;
        media::MediaTime compositionTime;
        media::MediaTime clipTime;
    };
    // The clip's time is the composition's time * 3 / the scaled length: 1/2 * 4 = 2 for 3/4, 1/3
    // * 2 = 2/3 for 3/2, and 3 / 2 for 6. Thirds have no exact binary fraction, so the way there
    // and back has to stay in integers.
    const Case cases[] = {
        {media::MakeMediaTime(3, 1), media::MakeMediaTime(1, 2), media::MakeMediaTime(1, 2)},
        {media::MakeMediaTime(3, 4), media::MakeMediaTime(1, 2), media::MakeMediaTime(2, 1)}, // four times faster
        {media::MakeMediaTime(3, 2), media::MakeMediaTime(1, 3), media::MakeMediaTime(2, 3)},
        {media::MakeMediaTime(6, 1), media::MakeMediaTime(3, 1), media::MakeMediaTime(3, 2)},
    };
    for (const Case& c : cases)
    {
        // The same composition is scaled again on each pass. A new length replaces the last one
        // instead of multiplying with it, since the source range stays 3 s.
        composition->ScaleTimeRange(c.scaledTo);
        EXPECT_EQ(composition->GetDuration(), c.scaledTo);
        EXPECT_EQ(composition->ToSourceTime(c.compositionTime), c.clipTime);
        EXPECT_EQ(composition->ToCompositionTime(c.clipTime), c.compositionTime);
    }
}

TEST_F(PlaybackTest, AVideoOutputCopiesTheFrameShowingAtAnItemTimeOnce)
{
    std::shared_ptr<media::URLAsset> asset = LoadedAsset(FileURL());
    std::shared_ptr<media::MutableComposition> composition = media::MutableComposition::Create();
    ASSERT_TRUE(composition->InsertTimeRange(asset, media::ZeroMediaTime(), asset->GetDuration()));
    composition->ScaleTimeRange(media::DivideMediaTime(asset->GetDuration(), 2)); // twice as fast
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(composition);
    std::shared_ptr<media::PlayerItemVideoOutput> output = std::make_shared<media::PlayerItemVideoOutput>();
    item->AddOutput(output);
    EXPECT_EQ(output->CopyPixelBufferForItemTime(*item, media::ZeroMediaTime()), nullptr) << "not ready";
    std::shared_ptr<media::Player> player = media::Player::Create(item);
    ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() == media::kPlayerItemStatusReadyToPlay; }));
    EXPECT_NEAR(media::GetMediaTimeSeconds(item->GetDuration()), 1.5, 0.03);
    struct Case
    {
        double itemSeconds;
        int colour; // -1: nothing new
    };
    // Item seconds count double in the clip: 0.6 is 1.2, in the green second, and 1.2 is 2.4, in
    // the blue one. 0.01 still falls in the frame copied at 0.0, so nothing new comes. Going back
    // to 0.1 gives a frame again, and asking for the same time once more gives none.
    const Case cases[] = {{0.0, 0}, {0.01, -1}, {0.6, 1}, {1.2, 2}, {0.1, 0}, {0.1, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.itemSeconds);
        std::shared_ptr<media::PixelBuffer> frame =
            output->CopyPixelBufferForItemTime(*item, media::MakeMediaTimeWithSeconds(c.itemSeconds, 600));
        if (c.colour < 0)
        {
            EXPECT_EQ(frame, nullptr);
            continue;
        }
        ASSERT_NE(frame, nullptr);
        // Green alone tells the three colours apart: 30, 180 and 60, with a tolerance of 6.
        EXPECT_NEAR(frame->GetBaseAddress()[1], kColours[c.colour].g, 6);
    }
    EXPECT_FALSE(output->HasFailed());
}
} // namespace

namespace
{
// Serves the playback clip under "corvavideo" and fails every request
// while it is down, as a lost connection does.
class FlakyClipDelegate : public media::AssetResourceLoaderDelegate
{
public:
    explicit FlakyClipDelegate(std::string bytes) : m_Bytes(std::move(bytes)) {}
    bool
    ShouldWaitForLoadingOfRequestedResource(media::AssetResourceLoader&,
                                            const std::shared_ptr<media::AssetResourceLoadingRequest>& request) override
    {
        // The flag is atomic because the test flips it while requests are answered on the
        // delegate's queue. Returning false refuses the request, and that is how the loss reaches
        // the reader.
        if (down.load())
            return false;
        if (media::ContentInformationRequest* information = request->GetContentInformationRequest())
        {
            information->contentType = "public.mpeg-4";
            information->contentLength = int64_t(m_Bytes.size());
        }
        const int64_t offset = request->GetRequestedOffset();
        // Cuts the answer at the end of the clip: of 1000 bytes, 300 asked for at offset 900 give
        // 100. At or past the end the length is zero or negative and the request is refused.
        const int64_t length = std::min<int64_t>(request->GetRequestedLength(), int64_t(m_Bytes.size()) - offset);
        if (length <= 0)
            return false;
        char* copy = new char[size_t(length)];
        std::memcpy(copy, m_Bytes.data() + offset, size_t(length));
        // The data object takes the buffer as it is and gets the function that frees it, which
        // must match the new[] above; nothing here may delete the copy as well.
        request->RespondWithData(media::MediaData::WithBytesNoCopy(
            copy, size_t(length), [](void* bytes, size_t) { delete[] static_cast<char*>(bytes); }));
        request->FinishLoading();
        return true;
    }
    void DidCancelLoadingRequest(media::AssetResourceLoader&,
                                 const std::shared_ptr<media::AssetResourceLoadingRequest>&) override
    {
    }

    std::atomic<bool> down{false};

private:
    std::string m_Bytes;
};

TEST_F(PlaybackTest, ALostSourceStallsTheItemAndItsReturnResumesAtTheTime)
{
    std::string bytes;
    {
        std::ifstream in(s_Path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A clip the reader could hold whole would go on giving frames with the source down, and no
    // stall would come.
    ASSERT_GT(bytes.size(), 512u * 1024) << "larger than what the reader holds";
    FlakyClipDelegate delegate(bytes);
    media::DispatchQueue queue("MediaTestFlaky");
    std::shared_ptr<media::URLAsset> asset = media::URLAsset::Create("corvavideo://clip.mov");
    // The delegate is set before the item is made, because without it a request for this scheme
    // has nobody to answer it.
    asset->GetResourceLoader().SetDelegate(&delegate, &queue);
    std::shared_ptr<media::PlayerItem> item = media::PlayerItem::Create(asset);
    std::shared_ptr<media::Player> player = media::Player::Create(item);
    ASSERT_TRUE(SpinUntil([&] { return item->GetStatus() != media::kPlayerItemStatusUnknown; }));
    ASSERT_EQ(item->GetStatus(), media::kPlayerItemStatusReadyToPlay);
    std::shared_ptr<media::PlayerItemVideoOutput> output = std::make_shared<media::PlayerItemVideoOutput>();
    // This output was not added to the item; the copy works from the item passed in.
    ASSERT_NE(output->CopyPixelBufferForItemTime(*item, media::ZeroMediaTime()), nullptr);
    int stalls = 0;
    uikit::NotificationCenter::Default().AddObserver(&stalls, media::kPlayerItemPlaybackStalledNotification, item.get(),
                                                     [&](const uikit::Notification&) { ++stalls; });

    delegate.down = true;
    // 5/2 is 2.5 s, in the blue second, away from what was read at zero. The stall is counted
    // after a turn of the main run loop.
    EXPECT_EQ(output->CopyPixelBufferForItemTime(*item, media::MakeMediaTime(5, 2)), nullptr);
    uikit::RunLoop::Main().RunOnce();
    EXPECT_EQ(stalls, 1);
    delegate.down = false;
    std::shared_ptr<media::PixelBuffer> frame = output->CopyPixelBufferForItemTime(*item, media::MakeMediaTime(5, 2));
    ASSERT_NE(frame, nullptr) << "back at the time asked for";
    // Byte 0 of a BGRA pixel is blue: 210 in the third colour against 40 and 60 in the others.
    EXPECT_NEAR(frame->GetBaseAddress()[0], kColours[2].b, 6);
    EXPECT_EQ(item->GetStatus(), media::kPlayerItemStatusReadyToPlay);

    // A source that stays away fails the item after three stalls in a row.
    delegate.down = true;
    for (int i = 0; i < media::PlayerItemVideoOutput::kMaxStallsWithoutFrame; ++i)
        EXPECT_EQ(output->CopyPixelBufferForItemTime(*item, media::MakeMediaTime(1, 2)), nullptr);
    uikit::RunLoop::Main().RunOnce();
    // One stall is left from before. The last failure of the row fails the item instead of
    // stalling it once more, hence the - 1: with a limit of three, 1 + 3 - 1 = 3. The frame copied
    // in between started the row anew, or the item would have failed one try earlier.
    EXPECT_EQ(stalls, 1 + media::PlayerItemVideoOutput::kMaxStallsWithoutFrame - 1);
    EXPECT_EQ(item->GetStatus(), media::kPlayerItemStatusFailed);
    EXPECT_EQ(item->GetError().code, media::kMediaErrorDecodeFailed);
    EXPECT_TRUE(output->HasFailed());
    uikit::NotificationCenter::Default().RemoveObserver(&stalls);
    // The loader was given the addresses of two locals, so it is told to let go of them before the
    // test ends.
    asset->GetResourceLoader().SetDelegate(nullptr, nullptr);
}
} // namespace
