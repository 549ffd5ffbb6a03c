/*
 * Starts a single tween on the object's own transform when the scene starts and leaves the motion
 * to the tween manager, keeping no state here.
 */
#include "Game/Scripts/Levels/SlideOnStart.h"

#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo SlideOnStart::s_Class{Nakri::DescribeClass<SlideOnStart>("", "SlideOnStart")};

void SlideOnStart::Start()
{
    // The true argument makes the vector an offset from the current position: an object at x 10
    // ends at 14, not at 4.
    TweenEngine::TweenManager::To(get_transform(), kDuration,
                                  TweenEngine::TweenConfig::New()
                                      ->Position(CorvaEngine::Vector3(kDistance, 0.0f, 0.0f), true)
                                      ->SetEaseType(TweenEngine::EaseType::QuadInOut));
}

void SlideOnStart::Register(Nakri::ImageBuilder& image)
{
    image.Class<SlideOnStart>().TypeAttributes(Nakri::kTypePublic).Method<&SlideOnStart::Start>("Start");
}
} // namespace Game
