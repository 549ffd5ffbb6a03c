#pragma once

#include "Managed/CorvaEngine/Object.h"

#include <cstdint>

namespace Game
{
// Plays the clip of its game object's AudioSource once, as a one-shot, when
// the scene starts, and keeps what the audio API answered: the clip's length
// at the start, and each frame whether the source still plays.
class PlayClipOnce : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PlayClipOnce, CorvaEngine::MonoBehaviour)

public:
    void Start();
    void Update();

    // -1 until Start found a source with a clip.
    float GetClipLength() const { return m_ClipLength; }
    bool GetIsPlaying() const { return m_IsPlaying; }
    int32_t GetUpdateCount() const { return m_UpdateCount; }

    static void Register(Nakri::ImageBuilder& image);

private:
    float m_ClipLength = -1.0f;
    bool m_IsPlaying = false;
    int32_t m_UpdateCount = 0;
};
} // namespace Game
