#pragma once

// The playable that runs an animator controller in a graph.

#include "Managed/CorvaEngine/PlayableHandle.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
namespace Animations
{
struct AnimatorControllerPlayable
{
    Playables::PlayableHandle m_Handle;

    static void Register(Nakri::ImageBuilder& image);
};
static_assert(sizeof(AnimatorControllerPlayable) == sizeof(Playables::PlayableHandle), "a playable is its handle");
} // namespace Animations
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::Animations::AnimatorControllerPlayable);
