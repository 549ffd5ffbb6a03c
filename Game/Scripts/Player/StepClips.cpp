#include "Game/Scripts/Player/StepClips.h"

#include "Managed/CorvaEngine/Random.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game
{
namespace
{
constexpr int kMaxDraws = 10;
}

CorvaEngine::AudioClip* DrawStepClip(StepClipList* clips, CorvaEngine::AudioClip* previous)
{
    if (clips == nullptr)
        Nakri::RaiseNullReferenceException();
    const int32_t count = clips->Count();
    // An empty list would be indexed out of range: it plays nothing, as a
    // null clip does.
    if (count == 0)
        return nullptr;
    CorvaEngine::AudioClip* clip = nullptr;
    for (int draw = 0; draw < kMaxDraws; ++draw)
    {
        clip = (*clips)[CorvaEngine::Random::Range(0, count)];
        if (clip != previous)
            break;
    }
    return clip;
}
} // namespace Game
