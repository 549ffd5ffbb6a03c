#include "Game/SpriteToolkit/UI/PixUITime.h"

#include "Managed/CorvaEngine/Time.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <algorithm>

namespace PixToolkit
{
constinit Nakri::ClassInfo PixUITime::s_Class{Nakri::DescribeClass<PixUITime>("", "PixUITime")};
constinit Nakri::ClassInfo PixUISpriteAnimator::s_Class{
    Nakri::DescribeClass<PixUISpriteAnimator>("", "PixUISpriteAnimator")};

double PixUITime::lastRealtime = 0.0;
float PixUITime::deltaTime = PixUITime::kInitialDelta;

void PixUITime::Init()
{
    lastRealtime = CorvaEngine::Time::get_realtimeSinceStartup();
    deltaTime = CorvaEngine::Time::get_maximumDeltaTime();
}

void PixUITime::Tick()
{
    const double now = CorvaEngine::Time::get_realtimeSinceStartup();
    const float timeScale = CorvaEngine::Time::get_timeScale();
    if (timeScale < kPausedTimeScale)
        deltaTime = std::min(kMaximumPausedDelta, float(now - lastRealtime));
    else
        deltaTime = CorvaEngine::Time::get_deltaTime() / timeScale;
    lastRealtime = now;
}

void PixUITime::ResetStatics()
{
    lastRealtime = 0.0;
    deltaTime = kInitialDelta;
}

void PixUISpriteAnimator::Update()
{
    UpdateAnimation(PixUITime::get_DeltaTime());
}

void PixUITime::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUITime>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .StaticField("lastRealtime", &PixUITime::lastRealtime, Nakri::kFieldPrivate)
        .StaticField("deltaTime", &PixUITime::deltaTime, Nakri::kFieldPrivate)
        .Method<&PixUITime::get_DeltaTime>("get_DeltaTime")
        .Method<&PixUITime::Init>("Init")
        .Method<&PixUITime::Tick>("Tick");
}

void PixUISpriteAnimator::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUISpriteAnimator>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&PixUISpriteAnimator::Update>("Update");
}
} // namespace PixToolkit
