#pragma once

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Rect.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

namespace Game
{
class LevelManager;

// A second layer of step sounds inside an area, faded in from the outer
// rectangle's edge to the inner rectangle.
class FootstepZone : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(FootstepZone, CorvaEngine::MonoBehaviour)

public:
    using ClipList = System::Collections::Generic::List<CorvaEngine::AudioClip*>;

    void Update();
    // 0 on the outer border, 1 inside the inner rectangle, bilinear between.
    float Weight(CorvaEngine::Vector2 point) const;
    void OnDrawGizmos();

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<LevelManager> levelManager;
    CorvaEngine::Rect innerRect;
    CorvaEngine::Rect outerRect;
    float multiplier = 1.0f;
    ClipList* firstClips = ClipList::New();
    ClipList* secondClips = ClipList::New();
    bool inside = false;
};
} // namespace Game
