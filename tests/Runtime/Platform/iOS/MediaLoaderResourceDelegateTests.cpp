/*
 * Checks the delegate that feeds a media loader with a clip stored somewhere inside a larger data
 * file. A request names a URL, an offset and a length; the delegate reads those bytes through
 * VideoDataFileProvider into buffers from MediaLoaderBufferPool and hands them over as responses.
 * How much one call serves depends on the shared m_TracksReady flag. The first tests pass requests
 * in directly, and the last one decodes a real clip through the whole chain.
 */
#include "Runtime/Platform/iOS/MediaLoaderResourceDelegate.h"

#include "Platform/Media/ClipReader.h"
#include "Runtime/Platform/iOS/MediaLoaderBufferPool.h"
#include "Runtime/VirtualFileSystem/VideoDataFileProvider.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"
#include "tests/TestSupport/MediaClipWriter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Drops the sweep handler, so no buffer ages out and the pool counts in these tests depend on the
// requests alone. The stop function does nothing but can still be called.
MediaLoaderBufferPool::StartTimerFunction ResourceDelegateTestNoTimer()
{
    return [](std::function<void()>) { return std::function<void()>([] {}); };
}

// Holds what outlives a single request: the provider for the open clip, the pool and the flag. The
// delegate refers to them and is made anew for each request by Serve.
class MediaLoaderResourceDelegateTest : public FileSystemTest
{
protected:
    static constexpr uint64_t kClipOffset = 1000;

    void SetUp() override
    {
        FileSystemTest::SetUp();
        // A data file whose clip starts 1000 bytes in: 9 MiB of a pattern.
        m_Clip.resize(9 * 1024 * 1024);
        // The i / 7 term keeps the pattern from repeating every 256 bytes; it repeats every 896. A
        // chunk of 131072 bytes is not a multiple of that, so a chunk read from the place of
        // another does not match.
        for (size_t i = 0; i < m_Clip.size(); ++i)
            m_Clip[i] = static_cast<char>((i * 31 + i / 7) & 0xff);
        // Filler on both sides of the clip, so a read that ignores the clip's offset or its end
        // returns bytes that are not the clip's.
        m_Path = WriteFile("data.bundle", std::string(kClipOffset, 'x') + m_Clip + std::string(500, 'y'));
        m_Provider = std::make_unique<VideoDataFileProvider>();
        ASSERT_TRUE(m_Provider->Init(m_Path.c_str(), kClipOffset, m_Clip.size()));
    }

    // Files close before the file system goes.
    void TearDown() override
    {
        m_Provider.reset();
        FileSystemTest::TearDown();
    }

    // Serves one request as the media layer's queue would call it.
    bool Serve(const std::shared_ptr<media::AssetResourceLoadingRequest>& request)
    {
        // The delegate can go as soon as the call returns, since the responses stay with the
        // request.
        MediaLoaderResourceDelegate delegate(*m_Provider, m_Pool, m_TracksReady);
        return delegate.ShouldWaitForLoadingOfRequestedResource(m_Loader, request);
    }

    std::string m_Clip;
    std::string m_Path;
    std::unique_ptr<VideoDataFileProvider> m_Provider;
    MediaLoaderBufferPool m_Pool{ResourceDelegateTestNoTimer()};
    std::atomic<bool> m_TracksReady{false};
    media::AssetResourceLoader m_Loader;
};

TEST_F(MediaLoaderResourceDelegateTest, DataRequestsAreServedInPooledChunks)
{
    struct Case
    {
        const char* name;
        int64_t offset;
        int64_t length;
        bool tracksReady;
        // The expected size of each response, in order.
        std::vector<size_t> chunks;
    };
    // The most one call serves: 64 chunks * 131072 bytes = 8 MiB, however much was asked for.
    const std::vector<size_t> eightMiB(64, 131072);
    // 300000 bytes make two full chunks and a rest: 2 * 131072 + 37856. Once the tracks are known
    // a call serves a single chunk, and the request still counts as finished with fewer bytes than
    // it asked for.
    const Case cases[] = {
        {"before the tracks are known", 0, 300000, false, {131072, 131072, 37856}},
        {"after the tracks are known", 0, 300000, true, {131072}},
        {"at an offset, short", 5000, 100, false, {100}},
        {"capped per call", 0, 20 * 1024 * 1024, false, eightMiB},
        {"the clip's last bytes", 9 * 1024 * 1024 - 1000, 1000, false, {1000}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_TracksReady = c.tracksReady;
        auto request =
            std::make_shared<media::AssetResourceLoadingRequest>("corvavideo://data.bundle", false, c.offset, c.length);
        EXPECT_TRUE(Serve(request));
        EXPECT_TRUE(request->IsFinished());
        std::vector<std::shared_ptr<media::MediaData>> responses = request->TakeResponses();
        std::vector<size_t> sizes;
        std::string bytes;
        for (const std::shared_ptr<media::MediaData>& data : responses)
        {
            sizes.push_back(data->GetLength());
            bytes.append(reinterpret_cast<const char*>(data->GetBytes()), data->GetLength());
        }
        EXPECT_EQ(sizes, c.chunks);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes of data. Just the
        // bytes served are compared, as a capped request gets less than its length.
        EXPECT_TRUE(bytes == m_Clip.substr(static_cast<size_t>(c.offset), bytes.size())) << "bytes differ";
        // Each chunk went out in a buffer of the pool, which takes it back
        // when the data goes.
        const size_t before = m_Pool.GetCount();
        // Drops the last references to the data. After the first case the pool holds 3 buffers;
        // the second borrows one of them, so the count goes from 2 back to 3 here.
        responses.clear();
        EXPECT_EQ(m_Pool.GetCount(), before + c.chunks.size());
    }
}

TEST_F(MediaLoaderResourceDelegateTest, RefusalsLeaveTheRequestUnfinished)
{
    struct Case
    {
        const char* name;
        const char* url;
        int64_t offset;
        // How many responses the request has received by the time it is refused.
        size_t served;
    };
    // 4096 bytes are asked for each time. Starting 1000 before the end, one response can be filled
    // before the clip runs out; starting at the end, none. The scheme is compared with its case,
    // so capitals are refused.
    const Case cases[] = {
        {"past the clip's end", "corvavideo://data.bundle", 9 * 1024 * 1024, 0},
        // What was read stays given; the rest fails the request.
        {"running past the clip's end", "corvavideo://data.bundle", 9 * 1024 * 1024 - 1000, 1},
        {"another scheme", "file:///data.bundle", 0, 0},
        {"the scheme in capitals", "CORVAVIDEO://data.bundle", 0, 0},
        {"no scheme", "data.bundle", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto request = std::make_shared<media::AssetResourceLoadingRequest>(c.url, false, c.offset, 4096);
        EXPECT_FALSE(Serve(request));
        EXPECT_FALSE(request->IsFinished());
        EXPECT_EQ(request->TakeResponses().size(), c.served);
    }
}

TEST_F(MediaLoaderResourceDelegateTest, ContentInformationNamesTheTypeSizeAndRanges)
{
    auto alone = std::make_shared<media::AssetResourceLoadingRequest>("corvavideo://data.bundle", true, 0, 0);
    EXPECT_TRUE(Serve(alone));
    // With a length of 0 there are no bytes to serve, so accepting the request and finishing it
    // are separate answers.
    EXPECT_FALSE(alone->IsFinished()); // taken and left open
    media::ContentInformationRequest information = alone->GetContentInformation();
    EXPECT_EQ(information.contentType, "public.mpeg-4");
    // The length of the clip, not of the data file around it, which is 1000 + 500 bytes longer.
    EXPECT_EQ(information.contentLength, static_cast<int64_t>(m_Clip.size()));
    EXPECT_TRUE(information.byteRangeAccessSupported);

    // One request may ask for both the information and bytes; it gets both and is finished.
    auto withBytes = std::make_shared<media::AssetResourceLoadingRequest>("corvavideo://data.bundle", true, 0, 2);
    EXPECT_TRUE(Serve(withBytes));
    EXPECT_TRUE(withBytes->IsFinished());
    EXPECT_EQ(withBytes->GetContentInformation().contentLength, static_cast<int64_t>(m_Clip.size()));
}

TEST_F(MediaLoaderResourceDelegateTest, AClipInsideADataFileDecodesThroughTheResourceLoader)
{
    const std::string clipPath = PathTo("clip.mov");
    MediaClipRecipe recipe;
    recipe.colours = {{220, 20, 20}, {20, 20, 220}};
    recipe.audio = {MediaClipAudioTrack{2, 48000, nullptr}};
    std::string error;
    ASSERT_TRUE(WriteMediaClip(clipPath, recipe, error)) << error;
    const std::string clip = ReadWholeFile(clipPath);
    // The clip now starts at 4321, so the container's own offsets hold only if the provider adds
    // that start to each read.
    const std::string bundle = WriteFile("clips.bundle", std::string(4321, 'z') + clip + std::string(99, 'z'));
    // Replaces the provider from SetUp. The delegate below keeps a reference to the object, so the
    // exchange has to come first.
    m_Provider = std::make_unique<VideoDataFileProvider>();
    ASSERT_TRUE(m_Provider->Init(bundle.c_str(), 4321, clip.size()));
    MediaLoaderResourceDelegate delegate(*m_Provider, m_Pool, m_TracksReady);
    media::AssetResourceLoader loader;
    loader.SetDelegate(&delegate, &media::GetGlobalDispatchQueue(media::kDispatchQueuePriorityHigh));
    std::unique_ptr<media::ClipReader> reader =
        media::ClipReader::OpenSource(loader.CreateClipSource(MakeVideoDataURL(bundle.c_str()).c_str()), error);
    ASSERT_NE(reader, nullptr) << error;
    // The track count stands for "not found", as no index can reach it. The two ASSERT_LT checks
    // then catch a clip that lacks either track.
    size_t video = reader->GetTracks().size();
    size_t audio = video;
    for (size_t i = 0; i < reader->GetTracks().size(); ++i)
        (reader->GetTracks()[i].type == media::kMediaTypeVideo ? video : audio) = i;
    ASSERT_LT(video, reader->GetTracks().size());
    ASSERT_LT(audio, reader->GetTracks().size());
    m_TracksReady = true; // from here on one chunk a call
    ASSERT_TRUE(reader->EnableTrack(video, error)) << error;
    ASSERT_TRUE(reader->EnableTrack(audio, error)) << error;
    media::DecodedSample sample;
    ASSERT_TRUE(reader->SeekTo(media::MakeMediaTime(1, 1)));
    ASSERT_TRUE(reader->ReadNext(video, sample, error)) << error;
    const uint8_t* pixel = sample.pixelBuffer->GetBaseAddress();
    // Decoded colours are compared with some slack, since coding need not return the exact values.
    EXPECT_NEAR(pixel[0], 220, 6);
    EXPECT_NEAR(pixel[2], 20, 6);
    ASSERT_TRUE(reader->ReadNext(audio, sample, error)) << error;
    ASSERT_GT(sample.frameCount, 0);
    // A seek need not land on the exact sample, so the expected values are worked out from the
    // time the decoder reports, turned into a sample index at 48000 per second.
    const int64_t first = media::ConvertMediaTimeScale(sample.presentationTime, 48000).value;
    EXPECT_EQ(sample.samples[0], MediaClipAudioSample(0, 0, first));
    EXPECT_EQ(sample.samples[1], MediaClipAudioSample(0, 1, first));
    // The reader goes first, while the delegate can still answer its reads; then the loader lets
    // go of its raw pointer to the delegate.
    reader.reset();
    loader.SetDelegate(nullptr, nullptr);
}
} // namespace
