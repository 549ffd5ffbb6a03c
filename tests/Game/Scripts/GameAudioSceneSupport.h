#pragma once

// The echo scene fixture with sound and tweens (none left over between
// tests): an audio manager whose kit mixes to the
// loopback output only what a test renders, a listener, clips of generated
// samples in files of the test's own folder, and frames that end with the
// audio manager's update.

#include "Managed/CorvaEngine/AudioClip.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

class AudioClip;
class AudioManager;

namespace GameScriptsTests
{
class GameAudioSceneTest : public EchoSceneTest
{
protected:
    GameAudioSceneTest();
    ~GameAudioSceneTest() override;

    // A mono 48 kHz clip of a sine of the amplitude (one cycle per 48
    // samples), or of silence.
    CorvaEngine::AudioClip* MakeClip(float seconds, float amplitude = 0.5f);
    // Destroys a clip of MakeClip before the fixture would.
    void DestroyClip(CorvaEngine::AudioClip* clip);
    // Game frames of real and game time, then the audio manager's update.
    void AudioFrame(float seconds = kFrame);
    void AudioFrames(int32_t count, float seconds = kFrame);
    // The peak of the next frames mixed on the loopback output.
    float RenderPeak(unsigned int frames);
    // Fresh audio manager script state: the previous test's manager is gone.
    void ForgetGameAudio();
    // No tween left running, and no tween manager.
    static void ForgetTweens();

    AudioManager* audio = nullptr;

private:
    std::filesystem::path m_Folder;
    std::vector<AudioClip*> m_Clips;
    std::vector<int32_t> m_Objects;
};
} // namespace GameScriptsTests
