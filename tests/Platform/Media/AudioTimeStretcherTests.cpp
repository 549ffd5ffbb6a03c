#include "Platform/Media/AudioTimeStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// A source of interleaved frames from a function of (frame, channel), which
// counts what it was asked for.
struct StretchSource
{
    int channels = 2;
    double (*sample)(int64_t frame, int channel) = nullptr;
    int64_t pulled = 0;

    media::AudioTimeStretcher::Pull Pull()
    {
        return [this](float* destination, int64_t frames)
        {
            for (int64_t k = 0; k < frames; ++k)
                for (int c = 0; c < channels; ++c)
                    destination[k * channels + c] = float(sample(pulled + k, c));
            pulled += frames;
        };
    }
};

double SteadyStretchSample(int64_t, int channel)
{
    return channel == 0 ? 0.3 : -0.6;
}

// 750 Hz at 48 kHz: 64 frames a period, so that at these speeds every
// window is taken and laid at whole periods and the sum is the tone itself.
double SineStretchSample(int64_t frame, int)
{
    return 0.5 * std::sin(2.0 * std::acos(-1.0) * double(frame % 64) / 64.0);
}

const double kStretchSpeeds[] = {0.25, 0.5, 0.75, 1.5, 2.0, 3.0, 4.0};

TEST(AudioTimeStretcherTest, ASteadyInputKeepsItsLevelAtEverySpeed)
{
    for (double speed : kStretchSpeeds)
    {
        SCOPED_TRACE(speed);
        StretchSource source;
        source.sample = &SteadyStretchSample;
        media::AudioTimeStretcher stretcher;
        stretcher.Reset(2);
        std::vector<float> out(size_t(8192) * 2);
        // In uneven pieces: where a call ends must not show.
        int64_t done = 0;
        for (int64_t piece : {100, 1, 3000, 4091, 1000})
        {
            stretcher.Produce(out.data() + done * 2, piece, speed, source.Pull());
            done += piece;
        }
        ASSERT_EQ(done, 8192);
        // The first half window has only one window under it: it fades in.
        EXPECT_NEAR(out[0], 0.0f, 1e-6);
        for (int64_t k = media::AudioTimeStretcher::kHopFrames; k < done; ++k)
        {
            ASSERT_NEAR(out[size_t(k) * 2], 0.3f, 1e-5) << k;
            ASSERT_NEAR(out[size_t(k) * 2 + 1], -0.6f, 1e-5) << k;
        }
    }
}

TEST(AudioTimeStretcherTest, InputIsTakenAtTheSpeedAndThePitchIsKept)
{
    for (double speed : kStretchSpeeds)
    {
        SCOPED_TRACE(speed);
        StretchSource source;
        source.channels = 1;
        source.sample = &SineStretchSample;
        media::AudioTimeStretcher stretcher;
        stretcher.Reset(1);
        const int64_t frames = 48000;
        std::vector<float> out(static_cast<size_t>(frames));
        stretcher.Produce(out.data(), frames, speed, source.Pull());
        // Input moves on at the speed: at most a window ahead of it.
        const double expected = double(frames) * speed;
        EXPECT_GE(double(source.pulled), expected - double(media::AudioTimeStretcher::kWindowFrames));
        EXPECT_LE(double(source.pulled), expected + 2.0 * double(media::AudioTimeStretcher::kWindowFrames));
        // The same tone at the same level comes out: the pitch is kept.
        for (int64_t k = media::AudioTimeStretcher::kHopFrames; k < frames; ++k)
            ASSERT_NEAR(out[size_t(k)], SineStretchSample(k, 0), 1e-5) << k;
    }
}

TEST(AudioTimeStretcherTest, ResetForgetsTheOldInput)
{
    StretchSource source;
    source.sample = &SteadyStretchSample;
    media::AudioTimeStretcher stretcher;
    stretcher.Reset(2);
    std::vector<float> out(size_t(2000) * 2);
    stretcher.Produce(out.data(), 2000, 2.0, source.Pull());
    // A new input of another channel count starts from silence again.
    stretcher.Reset(1);
    StretchSource mono;
    mono.channels = 1;
    mono.sample = &SteadyStretchSample;
    std::vector<float> fresh(2000);
    stretcher.Produce(fresh.data(), 2000, 0.5, mono.Pull());
    EXPECT_NEAR(fresh[0], 0.0f, 1e-6);
    EXPECT_NEAR(fresh[1500], 0.3f, 1e-5);
    EXPECT_LE(mono.pulled, 2000);
}
} // namespace
