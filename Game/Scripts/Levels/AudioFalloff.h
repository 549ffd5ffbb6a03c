#pragma once

#include "Platform/ManagedRuntime/Object.h"

namespace CorvaEngine
{
struct Vector3;
}

namespace Nakri
{
class ImageBuilder;
}

namespace Game
{
// Turns a distance into a volume and a horizontal offset into a stereo pan:
// full volume within near, silence at far and beyond, linear between.
class AudioFalloff : public System::Object
{
    NAKRI_CLASS(AudioFalloff, System::Object)

public:
    static AudioFalloff* New();
    static AudioFalloff* New(float near, float far);
    // The managed (near, far) constructor.
    void Construct(float nearValue, float farValue);

    // 0 when near equals far.
    float Volume(float distance) const;
    // (1 - Volume (|dx|)) towards the side of dx, 0 counting as the right;
    // remainder receives that same 1 - volume.
    float Pan(float dx, float& remainder) const;
    float Pan(float dx) const;
    void DrawGizmos(CorvaEngine::Vector3 centre) const;

    static void Register(Nakri::ImageBuilder& image);

    float near = 0.0f;
    float far = 0.0f;
};
} // namespace Game
