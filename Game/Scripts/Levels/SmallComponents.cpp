/*
 * Moves objects a little each frame and draws debug boxes from plain lines. Mover and
 * FollowPosition look their transforms up once in Start and reuse them, so Start must run before
 * their frame methods. SmoothFollow looks up its own transform on each call and keeps only its two
 * damping speeds between frames. Both followers work in LateUpdate, so they read a target after
 * the Update methods of that frame have moved it.
 */
#include "Game/Scripts/Levels/SmallComponents.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Vector3;

constinit Nakri::ClassInfo Mover::s_Class{Nakri::DescribeClass<Mover>("", "Mover")};
constinit Nakri::ClassInfo FollowPosition::s_Class{Nakri::DescribeClass<FollowPosition>("", "FollowPosition")};
constinit Nakri::ClassInfo SmoothFollow::s_Class{Nakri::DescribeClass<SmoothFollow>("", "SmoothFollow")};
constinit Nakri::ClassInfo DebugDraw::s_Class{Nakri::DescribeClass<DebugDraw>("", "DebugDraw")};

void Mover::Start()
{
    cachedTransform = get_transform();
}

void Mover::Update()
{
    // Velocity is in units per second: with an x of 2 and a frame of 0.02 s the object moves 0.04.
    cachedTransform->set_position(cachedTransform->get_position() + velocity * CorvaEngine::Time::get_deltaTime());
}

void FollowPosition::Start()
{
    cachedTransform = get_transform();
    // The target must be assigned before Start runs. LateUpdate reads only the transform taken
    // here, so a target changed later is not followed.
    targetTransform = target->get_transform();
}

void FollowPosition::LateUpdate()
{
    cachedTransform->set_position(targetTransform->get_position());
}

void SmoothFollow::LateUpdate()
{
    // Without a target the object stays where it is and the damping speeds keep their values.
    if (!target)
        return;
    CorvaEngine::Transform* own = get_transform();
    const Vector3 at = own->get_position();
    const Vector3 goal = target->get_position();
    // SmoothDamp carries its current speed in velocityX from frame to frame, so each axis needs a
    // field of its own; a local variable would restart the motion from rest every frame.
    const float x = CorvaEngine::Mathf::SmoothDamp(at.x, goal.x, velocityX, smoothTime);
    const float y = CorvaEngine::Mathf::SmoothDamp(at.y, goal.y, velocityY, smoothTime);
    own->set_position(Vector3(x, y, at.z));
}

void DebugDraw::DrawBox(float x, float y, float d, CorvaEngine::Color colour, float duration)
{
    const Vector3 lowLeft(x - d, y - d, 0.0f);
    const Vector3 lowRight(x + d, y - d, 0.0f);
    const Vector3 highLeft(x - d, y + d, 0.0f);
    const Vector3 highRight(x + d, y + d, 0.0f);
    // Four sides, then the two diagonals. For x = 1, y = 2 and d = 0.5 the corners run from (0.5,
    // 1.5) to (1.5, 2.5).
    const Vector3 lines[][2] = {{lowLeft, lowRight}, {lowRight, highRight}, {highRight, highLeft},
                                {highLeft, lowLeft}, {lowLeft, highRight},  {lowRight, highLeft}};
    for (const auto& line : lines)
        CorvaEngine::Debug::DrawLine(line[0], line[1], colour, duration);
}

void Mover::Register(Nakri::ImageBuilder& image)
{
    // The engine calls Start and Update by these names, private or not. The cached transform is
    // not serialized because Start fills it again.
    image.Class<Mover>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("velocity", &Mover::velocity)
        .Field("cachedTransform", &Mover::cachedTransform, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&Mover::Start>("Start", Nakri::kMethodPrivate)
        .Method<&Mover::Update>("Update", Nakri::kMethodPrivate);
}

void FollowPosition::Register(Nakri::ImageBuilder& image)
{
    image.Class<FollowPosition>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("cachedTransform", &FollowPosition::cachedTransform, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("targetTransform", &FollowPosition::targetTransform, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("target", &FollowPosition::target)
        .Method<&FollowPosition::Start>("Start", Nakri::kMethodPrivate)
        .Method<&FollowPosition::LateUpdate>("LateUpdate", Nakri::kMethodPrivate);
}

void SmoothFollow::Register(Nakri::ImageBuilder& image)
{
    image.Class<SmoothFollow>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("target", &SmoothFollow::target)
        .Field("smoothTime", &SmoothFollow::smoothTime)
        .Field("velocityX", &SmoothFollow::velocityX, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("velocityY", &SmoothFollow::velocityY, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Method<&SmoothFollow::LateUpdate>("LateUpdate", Nakri::kMethodPrivate);
}

void DebugDraw::Register(Nakri::ImageBuilder& image)
{
    // Abstract and sealed together mark a static class in managed metadata: it has no instances
    // and no subclasses.
    image.Class<DebugDraw>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&DebugDraw::DrawBox>("DrawBox");
}
} // namespace Game
