/*
 * Writes one small clip with known colours and audio samples, reads it back through the clip
 * reader and compares the two. The fixture writes the file once for the whole suite, and each test
 * opens its own reader, looks up a track, enables it and then pulls decoded samples until the read
 * returns false. The same clip also goes through a byte source in memory, both whole and damaged,
 * to check that bad input ends in an error. Frame size limits are checked last.
 */
#include "Platform/Media/ClipReader.h"

#include "tests/TestSupport/MediaClipWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The clip shows one colour per second in this order, so the whole second of a frame's time is the
// index of its expected colour.
const MediaClipColour kClipReaderColours[] = {{200, 30, 40}, {30, 180, 60}, {40, 60, 210}};

// The process id in the name keeps test processes running at the same time from writing or
// deleting each other's clip.
std::string ClipReaderTestPath(const char* name)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("corva_clipreader_") + std::to_string(getpid()) + "_" + name))
        .string();
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ClipReaderReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MemoryClipSource : public media::ClipByteSource
{
public:
    explicit MemoryClipSource(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) {}
    int64_t GetSize() override { return static_cast<int64_t>(m_Bytes.size()); }
    // Reads may come back short near the end: with 100 bytes, 10 asked for at position 96 give 4.
    // A position at or past the end, or a negative one, gives 0, and that check also keeps the
    // subtraction below positive.
    int64_t ReadAt(int64_t position, uint8_t* buffer, int64_t size) override
    {
        if (position < 0 || position >= static_cast<int64_t>(m_Bytes.size()))
            return 0;
        const int64_t count = std::min<int64_t>(size, static_cast<int64_t>(m_Bytes.size()) - position);
        std::memcpy(buffer, m_Bytes.data() + position, static_cast<size_t>(count));
        return count;
    }

private:
    std::vector<uint8_t> m_Bytes;
};

// The clip of these tests: three seconds of colour at 10 frames a second,
// a stereo and a 4-channel float track.
class ClipReaderTests : public ::testing::Test
{
protected:
    // GoogleTest runs this once before the first test of the suite. The outcome is kept in statics
    // so that SetUp can stop every test with the writer's message if the clip was not made.
    static void SetUpTestSuite()
    {
        s_Path = ClipReaderTestPath("clip.mov");
        MediaClipRecipe recipe;
        recipe.colours.assign(std::begin(kClipReaderColours), std::end(kClipReaderColours));
        // The order here fixes the numbering the tests use: audio track 0 is stereo and audio
        // track 1 has 4 channels. The null language is expected to read back as an empty string.
        recipe.audio = {MediaClipAudioTrack{2, 48000, "eng"}, MediaClipAudioTrack{4, 44100, nullptr}};
        std::string error;
        s_Written = WriteMediaClip(s_Path, recipe, error);
        s_Error = error;
    }
    static void TearDownTestSuite() { std::remove(s_Path.c_str()); }
    void SetUp() override { ASSERT_TRUE(s_Written) << s_Error; }

    // Finds the track of this type that has nth others of the same type before it. If there is
    // none the result is the number of tracks, which is not a valid index.
    static size_t FindTrack(const media::ClipReader& reader, media::MediaType type, int nth = 0)
    {
        const std::vector<media::TrackInfo>& tracks = reader.GetTracks();
        // The type is tested first, so nth counts down only on matching tracks. With nth 1, the
        // first audio track lowers it to 0 and the second one is returned.
        for (size_t i = 0; i < tracks.size(); ++i)
            if (tracks[i].type == type && nth-- == 0)
                return i;
        return tracks.size();
    }

    static std::string s_Path;
    static std::string s_Error;
    static bool s_Written;
};
std::string ClipReaderTests::s_Path;
std::string ClipReaderTests::s_Error;
bool ClipReaderTests::s_Written = false;

// Compares a few pixels with a colour, allowing a difference of 6 per channel because the video
// codec is lossy. Alpha is not part of the coded picture and must be exactly 255.
void ExpectFlatColour(const media::PixelBuffer& buffer, MediaClipColour colour)
{
    // For the 64 by 48 clip these are the pixels (0, 0), (32, 24) and (63, 47), so a wrong row
    // stride or a cut-off picture shows up at the far corner.
    const int points[][2] = {
        {0, 0}, {buffer.GetWidth() / 2, buffer.GetHeight() / 2}, {buffer.GetWidth() - 1, buffer.GetHeight() - 1}};
    for (const auto& point : points)
    {
        // Rows are stepped by the buffer's own stride, since a row may be longer than its width
        // times 4. The bytes of a pixel are in the order blue, green, red, alpha.
        const uint8_t* pixel = buffer.GetBaseAddress() + point[1] * buffer.GetBytesPerRow() + point[0] * 4;
        EXPECT_NEAR(pixel[0], colour.b, 6);
        EXPECT_NEAR(pixel[1], colour.g, 6);
        EXPECT_NEAR(pixel[2], colour.r, 6);
        EXPECT_EQ(pixel[3], 255);
    }
}

TEST_F(ClipReaderTests, TracksDescribeTheClip)
{
    std::string error;
    std::unique_ptr<media::ClipReader> reader = media::ClipReader::OpenFile(s_Path, error);
    ASSERT_NE(reader, nullptr) << error;
    const size_t video = FindTrack(*reader, media::kMediaTypeVideo);
    const size_t stereo = FindTrack(*reader, media::kMediaTypeAudio, 0);
    const size_t quad = FindTrack(*reader, media::kMediaTypeAudio, 1);
    // One check covers both audio tracks: if a second one is found, the first one exists too.
    ASSERT_LT(quad, reader->GetTracks().size());
    const media::TrackInfo& v = reader->GetTracks()[video];
    EXPECT_EQ(v.naturalWidth, 64);
    EXPECT_EQ(v.naturalHeight, 48);
    EXPECT_NEAR(v.nominalFrameRate, 10.0, 0.01);
    EXPECT_EQ(v.mediaSubtype, media::MakeFourCC('m', 'p', '4', 'v'));
    EXPECT_NEAR(media::GetMediaTimeSeconds(v.timeRangeDuration), 3.0, 0.01);
    EXPECT_GT(v.naturalTimeScale, 0);
    EXPECT_EQ(reader->GetTracks()[stereo].channelsPerFrame, 2);
    EXPECT_EQ(reader->GetTracks()[stereo].sampleRate, 48000.0);
    EXPECT_EQ(reader->GetTracks()[stereo].languageCode, "eng");
    EXPECT_EQ(reader->GetTracks()[quad].channelsPerFrame, 4);
    EXPECT_EQ(reader->GetTracks()[quad].languageCode, "");
}

TEST_F(ClipReaderTests, FramesAreBGRAOfEachSecondsColourInOrder)
{
    std::string error;
    std::unique_ptr<media::ClipReader> reader = media::ClipReader::OpenFile(s_Path, error);
    ASSERT_NE(reader, nullptr) << error;
    const size_t video = FindTrack(*reader, media::kMediaTypeVideo);
    ASSERT_TRUE(reader->EnableTrack(video, error)) << error;
    media::DecodedSample sample;
    int frames = 0;
    // The first frame is compared with this invalid time, which has to sort before a real time for
    // the check in the loop to hold.
    media::MediaTime last = media::InvalidMediaTime();
    while (reader->ReadNext(video, sample, error))
    {
        ASSERT_NE(sample.pixelBuffer, nullptr);
        ASSERT_EQ(sample.pixelBuffer->GetWidth(), 64);
        // The cast drops the fraction, so a frame at 1.5 seconds belongs to second 1 and the
        // second colour.
        const int second = static_cast<int>(media::GetMediaTimeSeconds(sample.presentationTime));
        ASSERT_LT(second, 3);
        // Frames 5, 15 and 25 lie in the middle of their seconds, well away from the change of
        // colour.
        if (frames % 10 == 5)
            ExpectFlatColour(*sample.pixelBuffer, kClipReaderColours[second]);
        EXPECT_EQ(media::CompareMediaTimes(last, sample.presentationTime), -1);
        last = sample.presentationTime;
        ++frames;
    }
    // ReadNext returns false both at the end and on a failure; only the error text tells them
    // apart.
    EXPECT_EQ(error, "");
    // Three seconds at 10 frames a second.
    EXPECT_EQ(frames, 30);
}

TEST_F(ClipReaderTests, FramesKeptByTheirHoldersAreNeverOverwritten)
{
    // Frame memory is reused once let go: what a holder keeps must stay.
    std::string error;
    std::unique_ptr<media::ClipReader> reader = media::ClipReader::OpenFile(s_Path, error);
    ASSERT_NE(reader, nullptr) << error;
    const size_t video = FindTrack(*reader, media::kMediaTypeVideo);
    ASSERT_TRUE(reader->EnableTrack(video, error)) << error;
    // Holding the shared pointer is what keeps a frame's memory from being reused while the loop
    // goes on decoding into other buffers.
    std::vector<std::shared_ptr<media::PixelBuffer>> kept;
    media::DecodedSample sample;
    for (int frame = 0; reader->ReadNext(video, sample, error); ++frame)
        if (frame % 10 == 5)
            kept.push_back(sample.pixelBuffer);
    ASSERT_EQ(kept.size(), 3u);
    // The reader goes away before the pixels are checked, so the kept frames must not depend on
    // it.
    reader.reset();
    for (size_t second = 0; second < kept.size(); ++second)
        ExpectFlatColour(*kept[second], kClipReaderColours[second]);
}

TEST_F(ClipReaderTests, AudioComesBackExactlyAsWrittenForEveryTrack)
{
    struct Case
    {
        int nth;
        int channels;
        int rate;
    };
    const Case cases[] = {{0, 2, 48000}, {1, 4, 44100}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channels);
        std::string error;
        std::unique_ptr<media::ClipReader> reader = media::ClipReader::OpenFile(s_Path, error);
        ASSERT_NE(reader, nullptr) << error;
        // The video is enabled too, so packets of both interleave.
        ASSERT_TRUE(reader->EnableTrack(FindTrack(*reader, media::kMediaTypeVideo), error));
        const size_t track = FindTrack(*reader, media::kMediaTypeAudio, c.nth);
        ASSERT_TRUE(reader->EnableTrack(track, error)) << error;
        media::DecodedSample sample;
        // Counts the frames of the earlier samples. A decoded sample holds a run of frames, so
        // frame + k is the position in the whole track that the expected value is computed from.
        int64_t frame = 0;
        int mismatches = 0;
        while (reader->ReadNext(track, sample, error))
        {
            ASSERT_EQ(sample.channels, c.channels);
            // Samples are interleaved and compared for exact equality, with no tolerance.
            // Mismatches are counted and checked once after the loop, so a broken track gives one
            // failure instead of thousands.
            for (int k = 0; k < sample.frameCount; ++k)
                for (int ch = 0; ch < c.channels; ++ch)
                    mismatches +=
                        sample.samples[k * c.channels + ch] != MediaClipAudioSample(c.nth, ch, frame + k) ? 1 : 0;
            frame += sample.frameCount;
        }
        EXPECT_EQ(error, "");
        EXPECT_EQ(mismatches, 0);
        // Nothing may be missing or added at the ends: three seconds are 144000 frames at 48000 Hz
        // and 132300 at 44100 Hz.
        EXPECT_EQ(frame, 3 * c.rate);
    }
}

TEST_F(ClipReaderTests, SeekStartsAtTheKeyFrameBeforeTheTime)
{
    std::string error;
    std::unique_ptr<media::ClipReader> reader = media::ClipReader::OpenFile(s_Path, error);
    ASSERT_NE(reader, nullptr) << error;
    const size_t video = FindTrack(*reader, media::kMediaTypeVideo);
    ASSERT_TRUE(reader->EnableTrack(video, error));
    media::DecodedSample sample;
    // One frame is read first, so the seek has to move a reader that is already decoding.
    ASSERT_TRUE(reader->ReadNext(video, sample, error));
    // The target is 25/10, or 2.5 seconds. The next frame is the key frame at 2.0 and not the one
    // at 2.5, so a caller that wants the exact time has to read on from there.
    ASSERT_TRUE(reader->SeekTo(media::MakeMediaTime(25, 10)));
    ASSERT_TRUE(reader->ReadNext(video, sample, error)) << error;
    EXPECT_NEAR(media::GetMediaTimeSeconds(sample.presentationTime), 2.0, 0.001);
    ExpectFlatColour(*sample.pixelBuffer, kClipReaderColours[2]);
}

TEST_F(ClipReaderTests, AByteSourceReadsTheSameClip)
{
    std::string error;
    std::unique_ptr<media::ClipReader> reader =
        media::ClipReader::OpenSource(std::make_unique<MemoryClipSource>(ClipReaderReadAll(s_Path)), error);
    ASSERT_NE(reader, nullptr) << error;
    const size_t video = FindTrack(*reader, media::kMediaTypeVideo);
    ASSERT_TRUE(reader->EnableTrack(video, error));
    media::DecodedSample sample;
    ASSERT_TRUE(reader->ReadNext(video, sample, error)) << error;
    ExpectFlatColour(*sample.pixelBuffer, kClipReaderColours[0]);
}

// Passing means that every damaged clip either fails to open with a reason or can be read until it
// stops. How many samples come out is not checked, as that depends on where the damage lies.
TEST_F(ClipReaderTests, BadBytesFailWithAReasonAndNeverCrash)
{
    const std::vector<uint8_t> whole = ClipReaderReadAll(s_Path);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> flipped = whole;
    // The first 64 bytes stay intact and then every 97th byte is changed, at 64, 161, 258 and so
    // on. The damage is thus spread over the whole file, while its beginning can still be
    // recognized.
    for (size_t i = 64; i < flipped.size(); i += 97)
        flipped[i] ^= 0x5a;
    const Case cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
        {"half", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
        {"noise", std::vector<uint8_t>(4096, 0xa7)},
        {"flipped bytes", flipped},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        std::unique_ptr<media::ClipReader> reader =
            media::ClipReader::OpenSource(std::make_unique<MemoryClipSource>(c.bytes), error);
        if (!reader)
        {
            EXPECT_NE(error, "");
            continue;
        }
        // What opens is read to its end or to an error.
        for (size_t t = 0; t < reader->GetTracks().size(); ++t)
        {
            // A track that cannot be enabled is skipped, and the remaining ones are still tried.
            if (!reader->EnableTrack(t, error))
                continue;
            media::DecodedSample sample;
            // Stops the loop at the 1000th sample, so damaged data that keeps producing samples
            // cannot hang the test.
            int guard = 0;
            while (reader->ReadNext(t, sample, error) && ++guard < 1000)
            {
            }
        }
    }
}

TEST_F(ClipReaderTests, FramesBeyondTheLargestTextureAreRefused)
{
    const int32_t previous = media::GetMaxMediaFrameDimension();
    // Both sides of the 64 by 48 video are over this limit.
    media::SetMaxMediaFrameDimension(32);
    std::string error;
    std::unique_ptr<media::ClipReader> reader = media::ClipReader::OpenFile(s_Path, error);
    ASSERT_NE(reader, nullptr) << error;
    // The size is refused when the track is enabled; opening the same clip above still succeeds.
    EXPECT_FALSE(reader->EnableTrack(FindTrack(*reader, media::kMediaTypeVideo), error));
    EXPECT_NE(error.find("larger than the largest texture"), std::string::npos) << error;
    // The limit does not belong to one reader, so the old value is put back for the tests that
    // open the clip after this one.
    media::SetMaxMediaFrameDimension(previous);
    // At 4 bytes a pixel this would be 17179869184 bytes, and the answer is 0 instead of a count
    // cut to fewer bits. The small case below gives 3 * 2 * 4 = 24, with no padding in the rows.
    EXPECT_EQ(media::PixelBuffer::ByteCountFor(65536, 65536), 0u);
    EXPECT_EQ(media::PixelBuffer::Create(40000, 40000), nullptr);
    EXPECT_EQ(media::PixelBuffer::ByteCountFor(3, 2), 24u);
}
} // namespace
