/*
 * Converts distances to volume and sideways offsets to stereo pan from one pair of radii, near and
 * far. Pan is built on Volume, so both follow the same linear curve, and DrawGizmos shows the two
 * radii as spheres.
 */
#include "Game/Scripts/Levels/AudioFalloff.h"

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Gizmos.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

#include <cmath>

namespace Game
{
constinit Nakri::ClassInfo AudioFalloff::s_Class{Nakri::DescribeClass<AudioFalloff>("", "AudioFalloff")};

AudioFalloff* AudioFalloff::New()
{
    auto* falloff = static_cast<AudioFalloff*>(s_Class.New());
    // A failed allocation raises here, so callers of either New get a usable object and need no
    // null check.
    if (falloff == nullptr)
        Nakri::Raise(nullptr);
    return falloff;
}

AudioFalloff* AudioFalloff::New(float nearValue, float farValue)
{
    AudioFalloff* falloff = New();
    falloff->Construct(nearValue, farValue);
    return falloff;
}

void AudioFalloff::Construct(float nearValue, float farValue)
{
    near = nearValue;
    far = farValue;
}

float AudioFalloff::Volume(float distance) const
{
    // far comes first, so the result falls as distance grows. With near 2 and far 10, distance 4
    // gives (4 - 10) / (2 - 10) = 0.75.
    return CorvaEngine::Mathf::InverseLerp(far, near, distance);
}

float AudioFalloff::Pan(float dx, float& remainder) const
{
    // With the same radii, dx = -4 gives remainder 0.25 and pan -0.25: the pan widens as the
    // volume drops.
    remainder = 1.0f - Volume(std::fabs(dx));
    return remainder * CorvaEngine::Mathf::Sign(dx);
}

float AudioFalloff::Pan(float dx) const
{
    float remainder = 0.0f;
    return Pan(dx, remainder);
}

void AudioFalloff::DrawGizmos(CorvaEngine::Vector3 centre) const
{
    CorvaEngine::Gizmos::set_color(CorvaEngine::Color::magenta());
    CorvaEngine::Gizmos::DrawWireSphere(centre, near);
    CorvaEngine::Gizmos::DrawWireSphere(centre, far);
}

void AudioFalloff::Register(Nakri::ImageBuilder& image)
{
    using PanOne = float (AudioFalloff::*)(float) const;
    // The cast picks the one-argument Pan; the overload with the reference parameter is not
    // registered.
    image.Class<AudioFalloff>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("near", &AudioFalloff::near)
        .Field("far", &AudioFalloff::far)
        .Method<&AudioFalloff::Volume>("Volume")
        .Method<static_cast<PanOne>(&AudioFalloff::Pan)>("Pan")
        .Method<&AudioFalloff::DrawGizmos>("DrawGizmos");
}
} // namespace Game
